#pragma once
// Special-weapon pickups: one per stage. While play runs with more than ten aliens alive it
// drops a pickup of a random kind at one of five spawn points, first after 15 to 20 s, then every
// 20 s. It also shows the icon of each firing mode the bullet grants and hides them all when
// the ship's special weapons end.
#include "platform/scene/behaviour.h"

namespace sv {

class SpecialWeaponManager : public Behaviour {
 public:
  TemplateRef thsSW;
  TemplateRef Prf_SW0, Prf_SW1, Prf_SW2, Prf_SW3, Prf_SW4;
  int rndomsw = 0;
  int rndomSpn = 0;
  float tmr = 0;
  float nxtSpn = 0;
  ObjRef thsSpnPs;
  ObjRef SpnPs0, SpnPs1, SpnPs2, SpnPs3, SpnPs4;
  TemplateRef explo_SW;
  ObjRef MF_Icn, QF_Icn, UF_Icn, PB_Icn;

  static constexpr int kMinAliens = 10;  // pickups come only while more than this are alive

  void start() override;
  void update() override;
  void SpnBns();

  static void describe(Describer<SpecialWeaponManager>& d) {
    d.field("Prf_SW0", &SpecialWeaponManager::Prf_SW0)
        .field("Prf_SW1", &SpecialWeaponManager::Prf_SW1)
        .field("Prf_SW2", &SpecialWeaponManager::Prf_SW2)
        .field("Prf_SW3", &SpecialWeaponManager::Prf_SW3)
        .field("Prf_SW4", &SpecialWeaponManager::Prf_SW4)
        .field("SpnPs0", &SpecialWeaponManager::SpnPs0)
        .field("SpnPs1", &SpecialWeaponManager::SpnPs1)
        .field("SpnPs2", &SpecialWeaponManager::SpnPs2)
        .field("SpnPs3", &SpecialWeaponManager::SpnPs3)
        .field("SpnPs4", &SpecialWeaponManager::SpnPs4)
        .field("explo_SW", &SpecialWeaponManager::explo_SW)
        .field("MF_Icn", &SpecialWeaponManager::MF_Icn)
        .field("QF_Icn", &SpecialWeaponManager::QF_Icn)
        .field("UF_Icn", &SpecialWeaponManager::UF_Icn)
        .field("PB_Icn", &SpecialWeaponManager::PB_Icn)
        .op("SpnBns", &SpecialWeaponManager::SpnBns);
  }

 private:
  static void Show(const ObjRef& icon, bool on);
};

}  // namespace sv
