#pragma once
// Lays the four bases out in a row between the side bounds when a stage begins: one quarter
// of the bound-to-bound distance apart, all at one height.
#include "platform/scene/behaviour.h"

namespace sv {

class bseCtrl : public Behaviour {
 public:
  ObjRef bse0, bse1, bse2, bse3;  // left to right
  ObjRef posit0;                  // its y, plus yOffst, is the bases' height
  ObjRef posit1, posit2, posit3;  // kept for the scenes; nothing reads them
  float xOffst = 0;               // kept for the scenes; nothing reads it
  float yOffst = 0;
  ObjRef L_Bnd, R_Bnd;
  float bndDiff = 0;

  void start() override;

  static void describe(Describer<bseCtrl>& d) {
    d.field("bse0", &bseCtrl::bse0)
        .field("bse1", &bseCtrl::bse1)
        .field("bse2", &bseCtrl::bse2)
        .field("bse3", &bseCtrl::bse3)
        .field("posit0", &bseCtrl::posit0)
        .field("posit1", &bseCtrl::posit1)
        .field("posit2", &bseCtrl::posit2)
        .field("posit3", &bseCtrl::posit3)
        .field("xOffst", &bseCtrl::xOffst)
        .field("yOffst", &bseCtrl::yOffst);
  }
};

}  // namespace sv
