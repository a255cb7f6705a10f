/*
 * Drops weapon pickups on a timer and switches the firing-mode icons. Other code does not touch
 * the icons directly: it raises flags in the shared state, and update() answers and lowers them
 * once a frame. The icon part runs even when play is stopped or few aliens remain.
 */
#include "shots/special_weapon_manager.h"

#include "core/shared_state.h"
#include "platform/game.h"

namespace sv {

void SpecialWeaponManager::start() {
  nxtSpn = static_cast<float>(game().random().range(15, 21));
  auto& st = shared(game()).SpecialWeaponManager;
  // Requests left in the shared state are cleared, or an old one would show an icon on the first
  // frame.
  st.tnOffIcns = false;
  st.tnOn_MFicn = false;
  st.tnOn_PBicn = false;
  st.tnOn_QFicn = false;
  st.tnOn_UFicn = false;
  Show(MF_Icn, false);
  Show(QF_Icn, false);
  Show(UF_Icn, false);
  Show(PB_Icn, false);
}

void SpecialWeaponManager::update() {
  auto& s = shared(game());
  // Only running play with a good crowd of aliens counts toward the next pickup.
  if (s.AppManager.inPly && s.AlnWveMan.AlnCnt > kMinAliens) {
    tmr += game().time().deltaTime;
    if (tmr >= nxtSpn) {
      tmr = 0;
      nxtSpn = static_cast<float>(game().random().range(20, 21));
      SpnBns();
    }
  }
  auto& st = s.SpecialWeaponManager;
  // Reads and lowers a flag in one step, so each request acts once.
  auto consume = [](bool& flag) {
    if (!flag) return false;
    flag = false;
    return true;
  };
  if (consume(st.tnOn_MFicn)) Show(MF_Icn, true);
  if (consume(st.tnOn_QFicn)) Show(QF_Icn, true);
  if (consume(st.tnOn_UFicn)) Show(UF_Icn, true);
  if (consume(st.tnOn_PBicn)) Show(PB_Icn, true);
  // Handled last: if a show and a hide request arrive in the same frame, the icons end up hidden.
  if (consume(st.tnOffIcns)) {
    Show(UF_Icn, false);
    Show(MF_Icn, false);
    Show(QF_Icn, false);
    Show(PB_Icn, false);
  }
}

void SpecialWeaponManager::SpnBns() {
  rndomSpn = game().random().range(0, 5);
  rndomsw = game().random().range(0, 5);
  const TemplateRef* kinds[] = {&Prf_SW0, &Prf_SW1, &Prf_SW2, &Prf_SW3, &Prf_SW4};
  const ObjRef* points[] = {&SpnPs0, &SpnPs1, &SpnPs2, &SpnPs3, &SpnPs4};
  thsSW = *kinds[rndomsw];
  thsSpnPs = *points[rndomSpn];
  if (!thsSpnPs) return;
  const Vec3 at = thsSpnPs->position();
  if (explo_SW) game().instantiate(explo_SW, at);
  // An unset kind still leaves the explosion.
  if (thsSW) game().instantiate(thsSW, at);
}

void SpecialWeaponManager::Show(const ObjRef& icon, bool on) {
  if (icon) icon->setActive(on);
}

}  // namespace sv
