#pragma once
// Bonus point objects: targets worth 10 to 100 points to the bullet that hits them (scored by
// the bullet through the object's tag). These behaviours put them into play and take them out.
#include "platform/scene/behaviour.h"

namespace sv {

// The stage's timed spawner: while play runs with more than five aliens alive, one of two bonus
// templates at one of five spawn points, first after 25 to 27 s, then every 20 s.
class BnsPtsMang : public Behaviour {
 public:
  TemplateRef thsBns;
  TemplateRef Prf_Bns0, Prf_Bns1;
  int rndomBns = 0;
  int rndomSpn = 0;
  float tmr = 0;
  float nxtSpn = 0;
  ObjRef thsSpnPs;
  ObjRef SpnPs0, SpnPs1, SpnPs2, SpnPs3, SpnPs4;

  static constexpr int kMinAliens = 5;

  void start() override;
  void update() override;
  void SpnBns();

  static void describe(Describer<BnsPtsMang>& d) {
    d.field("Prf_Bns0", &BnsPtsMang::Prf_Bns0)
        .field("Prf_Bns1", &BnsPtsMang::Prf_Bns1)
        .field("SpnPs0", &BnsPtsMang::SpnPs0)
        .field("SpnPs1", &BnsPtsMang::SpnPs1)
        .field("SpnPs2", &BnsPtsMang::SpnPs2)
        .field("SpnPs3", &BnsPtsMang::SpnPs3)
        .field("SpnPs4", &BnsPtsMang::SpnPs4)
        .op("SpnBns", &BnsPtsMang::SpnBns);
  }
};

// Lays bonus objects out once, when the stage begins: on half of the markers tagged
// "BnsPtPosi" (rounded down), chosen at random without repeats, each of a random value. The
// markers used are removed.
class BnsPtsMagr : public Behaviour {
 public:
  ObjList BnsPtPosi;
  ObjList BnsPtPosiList;
  int BnsObjecAmont = 0;
  int rndSelec = 0;
  int BnsObjecCntr = 0;
  ObjRef thsBnsObjPosi;
  TemplateRef thsBnsPtObjec;
  TemplateRef Prf_BnsPtObjec_5, Prf_BnsPtObjec_10, Prf_BnsPtObjec_20, Prf_BnsPtObjec_30;

  void start() override;

  static void describe(Describer<BnsPtsMagr>& d) {
    d.field("Prf_BnsPtObjec_5", &BnsPtsMagr::Prf_BnsPtObjec_5)
        .field("Prf_BnsPtObjec_10", &BnsPtsMagr::Prf_BnsPtObjec_10)
        .field("Prf_BnsPtObjec_20", &BnsPtsMagr::Prf_BnsPtObjec_20)
        .field("Prf_BnsPtObjec_30", &BnsPtsMagr::Prf_BnsPtObjec_30);
  }
};

// Puts one bonus object of a random value where its own object stands, once.
class BnsPtSelec : public Behaviour {
 public:
  TemplateRef thsBnsPtObjec;
  TemplateRef Prf_BnsPtObjec_5, Prf_BnsPtObjec_10, Prf_BnsPtObjec_20, Prf_BnsPtObjec_30;
  int rndSelec = 0;

  void start() override;

  static void describe(Describer<BnsPtSelec>& d) {
    d.field("Prf_BnsPtObjec_5", &BnsPtSelec::Prf_BnsPtObjec_5)
        .field("Prf_BnsPtObjec_10", &BnsPtSelec::Prf_BnsPtObjec_10)
        .field("Prf_BnsPtObjec_20", &BnsPtSelec::Prf_BnsPtObjec_20)
        .field("Prf_BnsPtObjec_30", &BnsPtSelec::Prf_BnsPtObjec_30);
  }
};

// On a bonus object: it vanishes in an explosion when it reaches the floor or a base, and leaves
// the base alone.
class PntBnsControler : public Behaviour {
 public:
  TemplateRef explo_PtBnsDis;

  void onTrigger(Object& other) override;

  static void describe(Describer<PntBnsControler>& d) {
    d.field("explo_PtBnsDis", &PntBnsControler::explo_PtBnsDis);
  }
};

}  // namespace sv
