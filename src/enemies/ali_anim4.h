#pragma once
// An alien with four animation frames, shown in its authored colour. Its first fire delay is
// only drawn 3.5 s after set-up, so until then it fires on its first active frame.
#include "enemies/alien_unit.h"

namespace sv {

class AliAnim4 : public AlienUnit {
 public:
  Picture Img_0, Img_1, Img_2, Img_3;

  void start() override;
  void chgSprit() override;

  static void describe(Describer<AliAnim4>& d) {
    d.field("Img_0", &AliAnim4::Img_0)
        .field("Img_1", &AliAnim4::Img_1)
        .field("Img_2", &AliAnim4::Img_2)
        .field("Img_3", &AliAnim4::Img_3);
    describeCommon(d);
  }

 protected:
  // Its bullets start 2 behind it in depth, so they slide out from under its picture.
  float bulletDepthOffset() const override { return -2; }
};

}  // namespace sv
