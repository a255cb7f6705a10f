#pragma once
// The player's bullet. Pushed upward once when it appears, it then only reacts to what it
// touches: this is where a hit is turned into points, weapons, explosions and the flags the
// score panel, the meters, the unlock check and the alien wave are waiting for.
#include <string_view>

#include "platform/scene/behaviour.h"

namespace sv {

class BlletFre : public Behaviour {
 public:
  bool PBull = false;  // the power shot: flies on through aliens, bases, saucers and bonuses
  TemplateRef Explo_AlnDth_Green;
  TemplateRef Explo_PlyBlletHtBse;
  TemplateRef explo_AlnFreHitGrd;
  TemplateRef explo_FlyingSaucerHit;
  TemplateRef Explo_SW;
  TemplateRef Explo_BnsHit;
  TemplateRef SFX_PtsBnsHit_Small, SFX_PtsBnsHit_Medium, SFX_PtsBnsHit_Big;
  TemplateRef TEXT_Mlt_5, TEXT_Mlt_10, TEXT_Mlt_15, TEXT_Mlt_50, TEXT_Mlt_75, TEXT_Mlt_125,
      TEXT_Mlt_250, TEXT_Mlt_375, TEXT_Mlt_500;
  TemplateRef Text_SW_SH, Text_SW_MF, Text_SW_PB, Text_SW_QF, Text_SW_UF;

  // Launch push per chosen ship 0 to 4 (a force acting for one physics step).
  static constexpr float kPush[5] = {0.04f, 0.06f, 0.05f, 0.06f, 0.07f};
  // Alien death explosions are drawn at this depth, whatever the alien's own.
  static constexpr float kAlienExploDepth = 613;

  void start() override;
  void onTrigger(Object& other) override;
  void onCollision(Object& other) override;

  static void describe(Describer<BlletFre>& d) {
    d.field("PBull", &BlletFre::PBull)
        .field("Explo_AlnDth_Green", &BlletFre::Explo_AlnDth_Green)
        .field("Explo_PlyBlletHtBse", &BlletFre::Explo_PlyBlletHtBse)
        .field("explo_AlnFreHitGrd", &BlletFre::explo_AlnFreHitGrd)
        .field("explo_FlyingSaucerHit", &BlletFre::explo_FlyingSaucerHit)
        .field("Explo_SW", &BlletFre::Explo_SW)
        .field("Explo_BnsHit", &BlletFre::Explo_BnsHit)
        .field("SFX_PtsBnsHit_Small", &BlletFre::SFX_PtsBnsHit_Small)
        .field("SFX_PtsBnsHit_Medium", &BlletFre::SFX_PtsBnsHit_Medium)
        .field("SFX_PtsBnsHit_Big", &BlletFre::SFX_PtsBnsHit_Big)
        .field("TEXT_Mlt_5", &BlletFre::TEXT_Mlt_5)
        .field("TEXT_Mlt_10", &BlletFre::TEXT_Mlt_10)
        .field("TEXT_Mlt_15", &BlletFre::TEXT_Mlt_15)
        .field("TEXT_Mlt_50", &BlletFre::TEXT_Mlt_50)
        .field("TEXT_Mlt_75", &BlletFre::TEXT_Mlt_75)
        .field("TEXT_Mlt_125", &BlletFre::TEXT_Mlt_125)
        .field("TEXT_Mlt_250", &BlletFre::TEXT_Mlt_250)
        .field("TEXT_Mlt_375", &BlletFre::TEXT_Mlt_375)
        .field("TEXT_Mlt_500", &BlletFre::TEXT_Mlt_500)
        .field("Text_SW_SH", &BlletFre::Text_SW_SH)
        .field("Text_SW_MF", &BlletFre::Text_SW_MF)
        .field("Text_SW_PB", &BlletFre::Text_SW_PB)
        .field("Text_SW_QF", &BlletFre::Text_SW_QF)
        .field("Text_SW_UF", &BlletFre::Text_SW_UF);
  }

 private:
  void HitAlien(Object& alien, int points, const TemplateRef& text);
  void HitBase(Object& base);
  void HitSaucer(Object& saucer);
  void HitBonus(Object& bonus, int points, const TemplateRef& text, const TemplateRef& sound);
  void HitPickup(Object& pickup, std::string_view tag);
  void HitAlienBullet(Object& shot);
  // Adds the points of one hit: five times the base while the multiplier runs. Returns
  // whether the multiplied award was given.
  bool Award(Object& struck, int points, const TemplateRef& text, const TemplateRef& sound);
  void Spawn(const TemplateRef& t, Vec3 at);
  void Play(const TemplateRef& sound);
  void EndUnlessPower();

  ObjRef rb;  // the bullet itself when it carries a rigid body
};

}  // namespace sv
