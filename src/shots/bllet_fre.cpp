#include "shots/bllet_fre.h"

#include "core/prefs.h"
#include "core/shared_state.h"
#include "core/tags.h"
#include "platform/game.h"

namespace sv {

void BlletFre::start() {
  if (object().body) rb = &object();
  const int ship = prefs(game()).get(keys::ShipSlec);
  if (ship < 0 || ship > 4 || !rb) return;  // an unknown ship gives no push at all
  // One push along the bullet's own up, never repeated: the body keeps the speed it gives.
  rb->addForce(object().up() * kPush[ship]);
}

void BlletFre::onTrigger(Object& other) {
  const std::string& t = other.tag;
  if (t == tags::Alien0) {
    HitAlien(other, 1, TEXT_Mlt_5);
  } else if (t == tags::Alien1) {
    HitAlien(other, 2, TEXT_Mlt_10);
  } else if (t == tags::Alien2) {
    HitAlien(other, 3, TEXT_Mlt_15);
  } else if (t == tags::Bse) {
    HitBase(other);
  } else if (t == tags::UFO) {
    HitSaucer(other);
  } else if (t == tags::PtsBns10) {
    HitBonus(other, 10, TEXT_Mlt_50, SFX_PtsBnsHit_Medium);
  } else if (t == tags::PtsBns25) {
    HitBonus(other, 25, TEXT_Mlt_125, SFX_PtsBnsHit_Medium);
  } else if (t == tags::PtsBns50) {
    HitBonus(other, 50, TEXT_Mlt_250, SFX_PtsBnsHit_Medium);
  } else if (t == tags::PtsBns75) {
    HitBonus(other, 75, TEXT_Mlt_375, SFX_PtsBnsHit_Big);
  } else if (t == tags::PtsBns100) {
    HitBonus(other, 100, TEXT_Mlt_500, SFX_PtsBnsHit_Big);
  } else if (tags::isPickup(t)) {
    HitPickup(other, t);
  } else if (t == tags::T_Bnd) {
    // Leaves a moment to fly on, so something just under the top can still be hit.
    shared(game()).Plyer_Contrl.cnFre = true;
    game().destroy(object(), 0.2f);
  } else if (t == tags::L_Bnd || t == tags::R_Bnd) {
    shared(game()).Plyer_Contrl.cnFre = true;
    game().destroy(object());
  } else if (t == tags::AlnFre) {
    HitAlienBullet(other);
  }
  // Anything else (the ship, the floor, shields, other bullets, ...) is flown through.
}

void BlletFre::onCollision(Object& other) {
  if (other.tag != tags::AlnFre) return;
  const Vec3 at = other.position();
  Spawn(Explo_PlyBlletHtBse, at);
  Spawn(explo_AlnFreHitGrd, at);
  shared(game()).Plyer_Contrl.cnFre = true;
  game().destroy(other);
  game().destroy(object());
}

void BlletFre::HitAlien(Object& alien, int points, const TemplateRef& text) {
  auto& st = shared(game());
  const Vec3 at = alien.position();
  Spawn(Explo_AlnDth_Green, {at.x, at.y, kAlienExploDepth});
  st.AlnWveMan.cntAlNow = true;
  game().destroy(alien);
  st.MultiScoreManager.plsMulti = true;
  st.Plyer_Contrl.cnFre = true;
  st.ShpUnlckManager.chkShipUnlcked = true;
  Award(alien, points, text, SFX_PtsBnsHit_Small);
  st.LifeRefillMgr.ChkLifeRefillVal = true;
  st.UI_TextManager.chckScreDisplay = true;
  EndUnlessPower();
}

void BlletFre::HitBase(Object& base) {
  shared(game()).Plyer_Contrl.cnFre = true;
  game().destroy(base);
  EndUnlessPower();
}

void BlletFre::HitSaucer(Object& saucer) {
  auto& st = shared(game());
  const Vec3 at = saucer.position();
  Spawn(explo_FlyingSaucerHit, at);
  // Only the multiplied award asks for the unlock check; the plain one waits for the next hit.
  if (Award(saucer, 15, TEXT_Mlt_75, SFX_PtsBnsHit_Medium))
    st.ShpUnlckManager.chkShipUnlcked = true;
  st.LifeRefillMgr.ChkLifeRefillVal = true;
  st.Plyer_Contrl.cnFre = true;
  st.MultiScoreManager.plsMulti = true;
  st.UI_TextManager.chckScreDisplay = true;
  Spawn(explo_FlyingSaucerHit, at);  // a saucer goes up in two bursts
  game().destroy(saucer);
  EndUnlessPower();
}

void BlletFre::HitBonus(Object& bonus, int points, const TemplateRef& text,
                        const TemplateRef& sound) {
  auto& st = shared(game());
  Spawn(Explo_BnsHit, bonus.position());
  st.Plyer_Contrl.cnFre = true;
  Award(bonus, points, text, sound);
  st.ShpUnlckManager.chkShipUnlcked = true;
  st.LifeRefillMgr.ChkLifeRefillVal = true;
  st.MultiScoreManager.plsMulti = true;
  st.UI_TextManager.chckScreDisplay = true;
  game().destroy(bonus);
  EndUnlessPower();
}

void BlletFre::HitPickup(Object& pickup, std::string_view tag) {
  auto& st = shared(game());
  auto& p = st.Plyer_Contrl;
  auto& icons = st.SpecialWeaponManager;
  const Vec3 at = pickup.position();
  Spawn(Explo_AlnDth_Green, at);
  Spawn(Explo_SW, at);
  p.cnFre = true;
  // The ship picks the mode up from these flags; the shield pickup has no icon and no mode.
  if (tag == tags::SW_SH) {
    p.SW_SH_Trigger = true;
    Spawn(Text_SW_SH, at);
  } else if (tag == tags::SW_MF) {
    icons.tnOn_MFicn = true;
    p.SW_MF_Trigger = true;
    Spawn(Text_SW_MF, at);
    p.MF_Actve = true;
  } else if (tag == tags::SW_PB) {
    icons.tnOn_PBicn = true;
    p.SW_PB_Trigger = true;
    Spawn(Text_SW_PB, at);
    p.PB_Actve = true;
  } else if (tag == tags::SW_QF) {
    icons.tnOn_QFicn = true;
    p.SW_QF_Trigger = true;
    Spawn(Text_SW_QF, at);
    p.QF_Actve = true;
  } else if (tag == tags::SW_UF) {
    icons.tnOn_UFicn = true;
    p.SW_UF_Trigger = true;
    Spawn(Text_SW_UF, at);
    p.UF_Actve = true;
  }
  // A pickup ends every bullet, the power shot too.
  game().destroy(pickup);
  game().destroy(object());
}

void BlletFre::HitAlienBullet(Object& shot) {
  shared(game()).Plyer_Contrl.cnFre = true;
  const Vec3 at = shot.position();
  game().destroy(shot);
  Spawn(explo_AlnFreHitGrd, at);
  game().destroy(object());
}

bool BlletFre::Award(Object& struck, int points, const TemplateRef& text,
                     const TemplateRef& sound) {
  auto& st = shared(game());
  const bool multiplied = st.MultiScoreManager.multiIsAlve;
  const int award = multiplied ? 5 * points : points;
  st.UI_TextManager.presScre += award;
  // The extra-life meter only fills while the player is not already at full lives.
  if (st.AppManager.STA_lfeCnt <= 3) st.LifeRefillMgr.LfeRefillVal += award;
  if (multiplied) {
    Spawn(text, struck.position());
    Play(sound);
  }
  return multiplied;
}

void BlletFre::Spawn(const TemplateRef& t, Vec3 at) {
  if (t) game().instantiate(t, at);
}

void BlletFre::Play(const TemplateRef& sound) {
  if (sound) game().instantiate(sound, sound->root.position, sound->root.rotation.z);
}

void BlletFre::EndUnlessPower() {
  if (!PBull) game().destroy(object());
}

}  // namespace sv
