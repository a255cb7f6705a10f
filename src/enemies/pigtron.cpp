/*
 * Runs two timer chains, one for movement and one for fire; start begins both, and MveNw and
 * FreNow each schedule their own next call. Hits come in through onTrigger, which counts them in
 * damagCnt, refreshes the meter and damage overlays, and adds score through the shared state. The
 * hit that brings damagCnt to damagKillPnt raises the stage clear and destroys the boss.
 */
#include "enemies/pigtron.h"

#include "core/shared_state.h"
#include "core/tags.h"
#include "platform/game.h"

namespace sv {

void Pigtron::showHitsLeft() {
  if (Object* m = hitsMeter.get(); m && m->slider) {
    // The maximum is kept at 1 or more, so a kill count of 0 still leaves the slider a range.
    m->slider->max = static_cast<float>(damagKillPnt > 0 ? damagKillPnt : 1);
    m->slider->value = static_cast<float>(hitsLeft());
  }
}

void Pigtron::start() {
  showHitsLeft();
  TweenSet& tw = game().tweens();
  if (initPosit) {
    const Vec3 at = initPosit->position();
    tw.moveTo(object(), {at.x, at.y, {}}, {.duration = kEntryGlide, .ease = Ease::Linear});
  }
  // The first hop waits until 3.5 s, half a second after the 3 s entry glide ends, so the two
  // moves do not overlap.
  invoke("MveNw", kFightAfter);
  nxtFreTme = kFightAfter;
  invoke("FreNow", kFightAfter);
  if (WhitePigtr) tw.fadeTo(*WhitePigtr.get(), 0, {.duration = 0, .ease = Ease::Linear});
  for (const ObjRef* d : {&damag0, &damag1, &damag2, &damag3, &damag4})
    if (*d) (*d)->setActive(false);
}

void Pigtron::MveNw() {
  const ObjRef* positions[] = {&Posit0, &Posit1, &Posit2, &Posit3,
                               &Posit4, &Posit5, &Posit6, &Posit7};
  // Never the position it is at. A scene whose positions are all that one (or missing) would
  // keep it picking for ever, so it gives up after a fair number of tries and waits a rest.
  for (int tries = 0; tries < 256; ++tries) {
    rndMvePositSelec = game().random().range(0, 8);
    mvePosit = *positions[rndMvePositSelec];
    if (!mvePosit || mvePosit.get() == lstPosit.get()) {
      // Puts the current position back, so mvePosit stays valid if every try fails.
      mvePosit = lstPosit;
      continue;
    }
    mveTme = static_cast<float>(game().random().range(1, 3));
    const Vec3 at = mvePosit->position();
    game().tweens().moveTo(object(), {at.x, at.y, {}}, {.duration = mveTme, .ease = Ease::Linear});
    // The glide takes 1 or 2 s, so the next hop comes after 1.5 or 2.5 s.
    invoke("MveNw", mveTme + kRestAtPosition);
    lstPosit = mvePosit;
    return;
  }
  invoke("MveNw", kRestAtPosition);
}

void Pigtron::FreNow() {
  if (!isDoubleFre && !isEOZuk) {
    Fire(frePosit0);
  } else {
    Fire(frePosit1);
    Fire(frePosit2);
  }
  ++freBstCntr;
  // Volleys 1 to 9 are followed by the 0.8 s gap. The tenth resets the counter, waits 2 s and
  // switches between one and two muzzles.
  if (freBstCntr <= kVolleysPerBurst - 1) {
    invoke("FreNow", kVolleyGap);
  } else if (freBstCntr == kVolleysPerBurst) {
    freBstCntr = 0;
    invoke("FreNow", kBurstGap);
    isDoubleFre = !isDoubleFre;
  }
}

void Pigtron::FstFreSetup() {
  nxtFreTme = game().random().range(0.0f, shared(game()).AlnWveMan.St_FreSped);
}

void Pigtron::Fire(const ObjRef& muzzle) {
  if (!muzzle || !prf_AlnFre) return;
  const Vec3 m = muzzle->position();
  thisAlnFre = game().instantiate(prf_AlnFre, {m.x, m.y - 0.25f, object().position().z - 2});
  rb_AlnFre = thisAlnFre;
  if (rb_AlnFre) rb_AlnFre->addForce(object().up() * -freFrce);
}

void Pigtron::Spawn(const TemplateRef& t, Vec3 at) {
  if (t) game().instantiate(t, at);
}

void Pigtron::AddPoints(int points) {
  auto& s = shared(game());
  s.UI_TextManager.presScre += points;
  s.UI_TextManager.chckScreDisplay = true;
  if (s.AppManager.STA_lfeCnt <= 3) {
    s.LifeRefillMgr.LfeRefillVal += points;
    s.LifeRefillMgr.ChkLifeRefillVal = true;
  }
}

void Pigtron::onTrigger(Object& other) {
  if (other.tag != tags::NormalBllt) return;
  auto& s = shared(game());
  if (WhitePigtr && !game().settings().reduceFlashing) {
    TweenSet& tw = game().tweens();
    tw.fadeTo(*WhitePigtr.get(), 1, {.duration = 0, .ease = Ease::Linear});
    tw.fadeTo(*WhitePigtr.get(), 0, {.duration = 0.2f, .delay = 0.01f, .ease = Ease::Linear});
  }
  game().destroy(other);
  // A destroyed object lasts until the end of the frame, so the bullet's position can still be
  // read.
  const Vec3 at = other.position();
  Spawn(Explo_Hit, at);
  s.Plyer_Contrl.cnFre = true;
  Spawn(Txt_5pt, at);
  AddPoints(kHitPoints);
  s.ShpUnlckManager.chkShipUnlcked = true;

  ++damagCnt;
  showHitsLeft();
  const ObjRef* overlays[] = {&damag0, &damag1, &damag2, &damag3, &damag4};
  const int thresholds[] = {damagPnt0, damagPnt1, damagPnt2, damagPnt3, damagPnt4};
  // Matches the exact hit number, so each overlay is switched on once and then stays on.
  for (int i = 0; i < 5; ++i)
    if (thresholds[i] == damagCnt && *overlays[i]) (*overlays[i])->setActive(true);

  // Testing for equality pays the kill out once: with a kill count of 30, a 31st hit in the same
  // frame returns here. The killing hit earns 5 + 250 = 255 points.
  if (damagCnt != damagKillPnt) return;
  Spawn(Txt_250pt, at);
  s.UI_TextManager.presScre += kKillPoints;
  s.UI_TextManager.chckScreDisplay = true;
  Spawn(Explo_BossDeth, object().position());
  s.AppManager.STA_StgClr = true;
  if (s.AppManager.STA_lfeCnt <= 3) {
    s.LifeRefillMgr.LfeRefillVal += kKillPoints;
    s.LifeRefillMgr.ChkLifeRefillVal = true;
  }
  game().destroy(object());
}

}  // namespace sv
