#pragma once
// An alien with two animation frames, tinted yellow when it takes part in a stage.
#include "enemies/alien_unit.h"

namespace sv {

class AlienAnimate : public AlienUnit {
 public:
  Picture st_Img;  // first frame
  Picture Al_Img;  // second frame
  ObjRef shad;     // kept for the scenes; nothing reads it

  void start() override;
  void chgSprit() override;

  static void describe(Describer<AlienAnimate>& d) {
    d.field("st_Img", &AlienAnimate::st_Img)
        .field("Al_Img", &AlienAnimate::Al_Img)
        .field("shad", &AlienAnimate::shad);
    describeCommon(d);
  }

 protected:
  float bulletDepthOffset() const override { return 0; }
};

}  // namespace sv
