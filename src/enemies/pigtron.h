#pragma once
// The boss. It glides in to its entry position, then hops between eight positions in random
// order and fires bursts of ten volleys that alternate between one and two muzzles. Each hit by
// the player's normal bullet flashes it white, scores 5 and may show more damage; the hit that
// reaches its kill count blows it up for 250 more and clears the stage.
#include "platform/scene/behaviour.h"

namespace sv {

class Pigtron : public Behaviour {
 public:
  ObjRef Posit0, Posit1, Posit2, Posit3, Posit4, Posit5, Posit6, Posit7;
  ObjRef initPosit;
  int rndMvePositSelec = 0;
  ObjRef mvePosit;
  ObjRef lstPosit;
  float mveTme = 0;
  bool isEOZuk = false;  // every volley from both muzzles
  ObjRef frePosit0;
  ObjRef frePosit1, frePosit2;
  ObjRef thisAlnFre;
  TemplateRef prf_AlnFre;
  ObjRef rb_AlnFre;
  float tmr_AlnFre = 0;
  float nxtFreTme = 0;
  int freBstCntr = 0;
  bool isDoubleFre = false;
  float freFrce = 0;
  ObjRef WhitePigtr;
  TemplateRef Explo_Hit;
  TemplateRef Explo_BossDeth;
  int damagCnt = 0;
  ObjRef damag0, damag1, damag2, damag3, damag4;
  int damagPnt0 = 0, damagPnt1 = 0, damagPnt2 = 0, damagPnt3 = 0, damagPnt4 = 0;
  int damagKillPnt = 0;
  TemplateRef Txt_5pt, Txt_250pt;
  ObjRef hitsMeter;  // a slider above the stage: the hits the boss has left

  static constexpr float kEntryGlide = 3;
  static constexpr float kFightAfter = 3.5f;
  static constexpr float kRestAtPosition = 0.5f;
  static constexpr int kVolleysPerBurst = 10;
  static constexpr float kVolleyGap = 0.8f, kBurstGap = 2;
  static constexpr int kHitPoints = 5, kKillPoints = 250;

  void start() override;
  void onTrigger(Object& other) override;
  void MveNw();
  void FreNow();
  void FstFreSetup();
  void showHitsLeft();
  int hitsLeft() const { return damagKillPnt > damagCnt ? damagKillPnt - damagCnt : 0; }

  static void describe(Describer<Pigtron>& d) {
    d.field("hitsMeter", &Pigtron::hitsMeter)
        .field("Posit0", &Pigtron::Posit0)
        .field("Posit1", &Pigtron::Posit1)
        .field("Posit2", &Pigtron::Posit2)
        .field("Posit3", &Pigtron::Posit3)
        .field("Posit4", &Pigtron::Posit4)
        .field("Posit5", &Pigtron::Posit5)
        .field("Posit6", &Pigtron::Posit6)
        .field("Posit7", &Pigtron::Posit7)
        .field("initPosit", &Pigtron::initPosit)
        .field("isEOZuk", &Pigtron::isEOZuk)
        .field("frePosit0", &Pigtron::frePosit0)
        .field("frePosit1", &Pigtron::frePosit1)
        .field("frePosit2", &Pigtron::frePosit2)
        .field("prf_AlnFre", &Pigtron::prf_AlnFre)
        .field("isDoubleFre", &Pigtron::isDoubleFre)
        .field("freFrce", &Pigtron::freFrce)
        .field("WhitePigtr", &Pigtron::WhitePigtr)
        .field("Explo_Hit", &Pigtron::Explo_Hit)
        .field("Explo_BossDeth", &Pigtron::Explo_BossDeth)
        .field("damag0", &Pigtron::damag0)
        .field("damag1", &Pigtron::damag1)
        .field("damag2", &Pigtron::damag2)
        .field("damag3", &Pigtron::damag3)
        .field("damag4", &Pigtron::damag4)
        .field("damagPnt0", &Pigtron::damagPnt0)
        .field("damagPnt1", &Pigtron::damagPnt1)
        .field("damagPnt2", &Pigtron::damagPnt2)
        .field("damagPnt3", &Pigtron::damagPnt3)
        .field("damagPnt4", &Pigtron::damagPnt4)
        .field("damagKillPnt", &Pigtron::damagKillPnt)
        .field("Txt_5pt", &Pigtron::Txt_5pt)
        .field("Txt_250pt", &Pigtron::Txt_250pt)
        .op("MveNw", &Pigtron::MveNw)
        .op("FreNow", &Pigtron::FreNow)
        .op("FstFreSetup", &Pigtron::FstFreSetup);
  }

 private:
  void Fire(const ObjRef& muzzle);
  void Spawn(const TemplateRef& t, Vec3 at);
  void AddPoints(int points);
};

}  // namespace sv
