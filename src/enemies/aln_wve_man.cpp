#include "enemies/aln_wve_man.h"

#include <string_view>
#include <vector>

#include "core/shared_state.h"
#include "core/tags.h"
#include "platform/game.h"

namespace sv {

namespace {

// The scratch list and the kept lists keep their capacity, so a recount allocates nothing.
void collect(Game& g, std::string_view tag, std::vector<Object*>& found, ObjList& into) {
  g.findAllWithTag(tag, found);
  into.assign(found.begin(), found.end());
}

}  // namespace

void AlnWveMan::start() {
  auto& wave = shared(game()).AlnWveMan;

  wave.cgeDirec = false;
  // A marker left out of the scene leaves its value at 0 (no sweep, no step down) rather than
  // stopping the whole stage.
  if (l_Bnd && r_Bnd) dection = r_Bnd->position().x - l_Bnd->position().x;
  if (t_Bnd && b_Bnd) vertIncrement = (t_Bnd->position().y - b_Bnd->position().y) / 40;

  CntWav();
  wave.St_WveSpd = spd;
  wave.St_FreSped = freSpd;

  // The wave waits above the playfield, then slides down while the stage title shows.
  if (fstWvePos)
    game().tweens().moveTo(object(), {.x = object().position().x, .y = fstWvePos->position().y},
                           {.duration = 1, .delay = 2, .ease = Ease::Linear});
  invoke("WveEnterSFX", 2);
  invoke("ShkTxtSFX", 1);

  wave.HitBasPlyr = false;
  wave.isMveDn = false;
}

void AlnWveMan::update() {
  auto& st = shared(game());
  auto& wave = st.AlnWveMan;
  const bool inPly = st.AppManager.inPly;
  const float dt = game().time().deltaTime;

  if (!wave.isMveDn && inPly) {
    Vec3 p = object().position();
    p.x += dection / 240 * spd * dt;
    object().setPosition(p);
  }

  // The killed alien's object is only gone at the end of its frame: count a little later.
  if (wave.cntAlNow) {
    wave.cntAlNow = false;
    invoke("CntWav", 0.1f);
  }

  if (wave.AlnCnt >= 1 && inPly) WaveSfxTmr += dt;
  // A speed of 0 makes the interval infinite: the march stays silent.
  if (WaveSfxTmr >= 20 / wave.St_WveSpd) {
    playSound(plyWhiAlnWveSFX ? SFX_AlnWve1 : SFX_AlnWve0);
    WaveSfxTmr = 0;
    plyWhiAlnWveSFX = !plyWhiAlnWveSFX;
  }

  if (wave.cgeDirec) {
    wave.cgeDirec = false;
    dection = -dection;
    wave.isMveDn = true;
    moveWveDn();
  }
}

void AlnWveMan::CntWav() {
  auto& st = shared(game());
  auto& wave = st.AlnWveMan;

  collect(game(), tags::Alien0, found_, Al1_Amount);
  collect(game(), tags::Alien1, found_, Al2_Amount);
  collect(game(), tags::Alien2, found_, Al3_Amount);
  wave.AlnCnt = static_cast<int32_t>(Al1_Amount.size() + Al2_Amount.size() + Al3_Amount.size());

  // Each threshold is taken once per stage; when one count passes several at once, the last
  // of them wins.
  struct Threshold {
    int count;
    bool& taken;
    float speed, fire;
  };
  const Threshold thresholds[] = {
      {Chk_1, Chk1_Comp, spd_1, freSpd_1}, {Chk_2, Chk2_Comp, spd_2, freSpd_2},
      {Chk_3, Chk3_Comp, spd_3, freSpd_3}, {Chk_4, Chk4_Comp, spd_4, freSpd_4},
      {Chk_5, Chk5_Comp, spd_5, freSpd_5},
  };
  for (const Threshold& t : thresholds) {
    if (t.count >= wave.AlnCnt && !t.taken) {
      t.taken = true;
      spd = t.speed;
      freSpd = t.fire;
    }
  }

  if (wave.AlnCnt <= 0) st.AppManager.STA_StgClr = true;

  wave.St_WveSpd = spd;
  wave.St_FreSped = freSpd;
}

void AlnWveMan::moveWveDn() {
  game().tweens().moveBy(object(), {.x = 0.f, .y = -vertIncrement},
                         {.duration = 0.2f, .delay = 0.2f, .ease = Ease::Linear});
  invoke("rstMvement", 0.5f);
}

void AlnWveMan::rstMvement() { shared(game()).AlnWveMan.isMveDn = false; }

void AlnWveMan::WveEnterSFX() { playSound(SFX_WveEnt); }

void AlnWveMan::ShkTxtSFX() { playSound(SFX_StgIdntShke); }

void AlnWveMan::playSound(const TemplateRef& sfx) {
  // A sound object plays where its template puts it and removes itself.
  if (!sfx) return;
  game().instantiate(sfx, sfx->root.position, sfx->root.rotation.z);
}

}  // namespace sv
