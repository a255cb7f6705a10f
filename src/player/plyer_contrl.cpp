#include "player/plyer_contrl.h"

#include "core/prefs.h"
#include "core/shared_state.h"
#include "core/tags.h"
#include "platform/game.h"
#include "player/ship_motion.h"

namespace sv {

namespace {

void show(const ObjRef& o, bool on) {
  if (o) o->setActive(on);
}

bool hidden(const ObjRef& o) { return o && !o->activeSelf(); }

}  // namespace

void Plyer_Contrl::start() {
  scrBnd_Left = game().findWithTag(tags::L_Bnd);
  scrBnd_Right = game().findWithTag(tags::R_Bnd);

  // Every new ship, respawns included, starts with plain shots and ready to fire.
  auto& p = shared(game()).Plyer_Contrl;
  p.SW_SH_Trigger = p.SW_MF_Trigger = p.SW_PB_Trigger = p.SW_QF_Trigger = p.SW_UF_Trigger = false;
  p.MF_Actve = p.PB_Actve = p.QF_Actve = p.UF_Actve = false;
  p.cnFre = true;

  for (const ObjRef* m :
       {&dply_MF_45, &dply_MF_315, &dply_QF0, &dply_QF1, &dply_QF2, &dply_QF3, &dply_PB})
    show(*m, false);

  if (object().body) rigBody = &object();
}

void Plyer_Contrl::update() {
  auto& input = game().input();
  const auto& buttons = shared(game()).CtrlButtons;

  if (input.held(gameKeys::A)) StepLeft();
  if (input.held(gameKeys::D)) StepRight();
  // Fire takes a press; with hold to fire on, a held fire key fires again as soon as it may.
  const bool fire = input.pressed(gameKeys::Space) ||
                    (game().runChoices().holdToFire && input.held(gameKeys::Space));
  if (fire && shared(game()).Plyer_Contrl.cnFre) Volley(false);
  if (buttons.MveLft) StepLeft();
  if (buttons.MveRght) StepRight();
  // A fire button press keeps waiting until the ship may fire again.
  if (buttons.Fre && shared(game()).Plyer_Contrl.cnFre) Volley(true);
  ReArm();

  auto& p = shared(game()).Plyer_Contrl;
  if (p.SW_MF_Trigger || p.SW_QF_Trigger || p.SW_UF_Trigger) {
    p.SW_MF_Trigger = p.SW_QF_Trigger = p.SW_UF_Trigger = false;
    invoke("TnOffSW", 2.5f);
  }
}

// The test looks at where the ship stands before the step, so a step may end a little inside
// the margin. The step is per frame on purpose: it follows the frame rate, also while paused.
void Plyer_Contrl::StepLeft() {
  if (!scrBnd_Left) return;
  if (scrBnd_Left->position().x + ship::kMargin < object().position().x)
    object().translate({-ship::kStep, 0, 0});
}

void Plyer_Contrl::StepRight() {
  if (!scrBnd_Right) return;
  if (scrBnd_Right->position().x - ship::kMargin > object().position().x)
    object().translate({ship::kStep, 0, 0});
}

void Plyer_Contrl::onCollision(Object& other) {
  // Fall from the spawn point, then stay at the floor's height for good.
  if (other.tag == tags::Floor && rigBody) rigBody->setGravityScale(0);
}

void Plyer_Contrl::Volley(bool fromButton) {
  auto& p = shared(game()).Plyer_Contrl;
  auto& fre = shared(game()).CtrlButtons.Fre;

  if (p.MF_Actve) {
    if (fromButton) fre = false;
    MFShot();
  } else if (!p.PB_Actve && !p.QF_Actve) {
    if (fromButton) fre = false;
    // The on-screen button always fires the single middle shot, whichever ship is flown.
    NormalShot(fromButton ? 0 : prefs(game()).get(keys::ShipSlec));
  }
  if (p.QF_Actve) {
    if (fromButton) fre = false;
    QFShot();
  }
  if (p.UF_Actve) {
    if (fromButton) fre = false;
    p.cnFre = true;
    show(dply_NrmlFre, true);
  }
  if (p.PB_Actve) {
    if (fromButton) fre = false;
    PBShot();
  }
}

void Plyer_Contrl::NormalShot(int ship) {
  switch (ship) {
    case 0:
    case 1:
      Fire(prf_NrmlFre, dply_NrmlFre);
      Play(SFX_NrmlFre);
      break;
    case 2:
    case 3:
      Fire(prf_NrmlFre, dply_MF_45);
      Fire(prf_NrmlFre, dply_MF_315);
      Play(SFX_NrmlFre);
      break;
    case 4:
      Fire(prf_NrmlFre, dply_NrmlFre);
      Fire(prf_NrmlFre, dply_MF_45);
      Fire(prf_NrmlFre, dply_MF_315);
      Play(SFX_NrmlFre);
      break;
    default:
      break;  // an unknown ship fires nothing, but the shot is still spent
  }
  show(dply_NrmlFre, false);
  shared(game()).Plyer_Contrl.cnFre = false;
}

void Plyer_Contrl::MFShot() {
  Fire(prf_NrmlFre, dply_NrmlFre);
  Fire(MF_Bull45, dply_MF_45, 25);
  Fire(MF_Bull315, dply_MF_315, 335);
  Play(SFX_MF);
  show(dply_NrmlFre, false);
  show(dply_MF_45, false);
  show(dply_MF_315, false);
  shared(game()).Plyer_Contrl.cnFre = false;
}

void Plyer_Contrl::QFShot() {
  Fire(QF_Bull0, dply_QF0);
  Fire(QF_Bull1, dply_QF1);
  Fire(QF_Bull2, dply_QF2);
  Fire(QF_Bull3, dply_QF3);
  Play(SFX_QF);
  for (const ObjRef* m : {&dply_QF0, &dply_QF1, &dply_QF2, &dply_QF3}) show(*m, false);
  shared(game()).Plyer_Contrl.cnFre = false;
}

void Plyer_Contrl::PBShot() {
  auto& st = shared(game());
  st.Plyer_Contrl.PB_Actve = false;
  Fire(PB_Bull, dply_NrmlFre);
  Play(SFX_PB);
  show(dply_PB, false);
  st.Plyer_Contrl.cnFre = false;
  st.SpecialWeaponManager.tnOffIcns = true;
}

// Markers show which shots are loaded: bring back those of the modes that are on.
void Plyer_Contrl::ReArm() {
  const auto& p = shared(game()).Plyer_Contrl;
  if (!p.cnFre) return;
  if (hidden(dply_NrmlFre) && !p.MF_Actve && !p.PB_Actve && !p.QF_Actve) show(dply_NrmlFre, true);
  if (p.MF_Actve && hidden(dply_MF_45)) {
    show(dply_NrmlFre, true);
    show(dply_MF_45, true);
    show(dply_MF_315, true);
  }
  if (p.QF_Actve && hidden(dply_QF0))
    for (const ObjRef* m : {&dply_QF0, &dply_QF1, &dply_QF2, &dply_QF3}) show(*m, true);
  if (p.PB_Actve && hidden(dply_PB)) show(dply_PB, true);
}

// The first special-weapon time to run out ends every mode, also those picked up later.
void Plyer_Contrl::TnOffSW() {
  auto& st = shared(game());
  auto& p = st.Plyer_Contrl;
  p.SW_SH_Trigger = p.SW_MF_Trigger = p.SW_PB_Trigger = p.SW_QF_Trigger = p.SW_UF_Trigger = false;
  p.MF_Actve = p.PB_Actve = p.QF_Actve = p.UF_Actve = false;
  // A power shot still loaded is unloaded with the rest, so its marker goes too.
  for (const ObjRef* m :
       {&dply_MF_45, &dply_MF_315, &dply_QF0, &dply_QF1, &dply_QF2, &dply_QF3, &dply_PB})
    show(*m, false);
  p.cnFre = false;
  invoke("AlowFreAftSW", 1);
  st.SpecialWeaponManager.tnOffIcns = true;
}

void Plyer_Contrl::AlowFreAftSW() { shared(game()).Plyer_Contrl.cnFre = true; }

void Plyer_Contrl::Fire(const TemplateRef& bullet, const ObjRef& muzzle, float rotationZ) {
  if (!bullet || !muzzle) return;
  game().instantiate(bullet, muzzle->position(), rotationZ);
}

void Plyer_Contrl::Play(const TemplateRef& sound) {
  // A sound object plays where its template stands and removes itself.
  if (sound) game().instantiate(sound, sound->root.position, sound->root.rotation.z);
}

}  // namespace sv
