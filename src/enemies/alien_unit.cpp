#include "enemies/alien_unit.h"

#include "core/shared_state.h"
#include "core/tags.h"
#include "platform/game.h"

namespace sv {

namespace {

void endRun(SharedState& st) {
  st.AppManager.inPly = false;
  st.AlnWveMan.HitBasPlyr = true;
}

}  // namespace

void AlienUnit::setUpCommon() {
  sptren = object().sprite ? &*object().sprite : nullptr;
  invoke("FstFreSetup", 3.5f);
  tmr_AlnFre = 0;
}

void AlienUnit::update() {
  auto& st = shared(game());
  const float dt = game().time().deltaTime;

  if (isTitAln) {
    sptCge_Tmr += dt;
    if (sptCge_Tmr >= 1) {
      sptCge_Tmr = 0;
      chgSprit();
    }
    return;
  }

  // Before play starts and after it stops, a stage alien stands still, timers included.
  if (!st.AppManager.inPly) return;

  sptCge_Tmr += dt;
  if (sptCge_Tmr >= 15 / st.AlnWveMan.St_WveSpd) {
    sptCge_Tmr = 0;
    chgSprit();
  }

  tmr_AlnFre += dt;
  if (tmr_AlnFre > nxtFreTme) {
    tmr_AlnFre = 0;
    nxtFreTme = game().random().range(0.f, st.AlnWveMan.St_FreSped);
    FreNow();
  }
}

void AlienUnit::FstFreSetup() {
  nxtFreTme = game().random().range(0.f, shared(game()).AlnWveMan.St_FreSped);
}

void AlienUnit::FreNow() {
  const Vec3 p = object().position();
  Object* bullet = game().instantiate(prf_AlnFre, {p.x, p.y - 0.25f, p.z + bulletDepthOffset()});
  thisAlnFre = bullet;
  // Without a bullet template there is nothing to push.
  if (!bullet) return;
  // A push for one physics step, not an impulse: the bullet's mass decides its speed.
  const float r = game().random().range(0.003f, 0.009f);
  bullet->addForce(object().up() * -1.0f * r);
}

void AlienUnit::onTrigger(Object& other) {
  auto& st = shared(game());
  auto& wave = st.AlnWveMan;
  // Only the right bound is guarded, so a whole column reaching it turns the wave once; the
  // left bound asks again even while the wave is already stepping down.
  if (other.tag == tags::L_Bnd || (other.tag == tags::R_Bnd && !wave.cgeDirec && !wave.isMveDn)) {
    wave.isMveDn = true;
    wave.cgeDirec = true;
  }
  if (other.tag == tags::Bse) endRun(st);
}

void AlienUnit::onCollision(Object& other) {
  if (other.tag == tags::Player) endRun(shared(game()));
}

}  // namespace sv
