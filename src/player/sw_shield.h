#pragma once
// The ship's shield bubble. On a ship template it runs a short shield at every spawn: full size
// for a second, then shrinking away over two. A request (the shield pickup) starts a longer one
// the same way whenever no shield is running. While either runs the stage knows a shield is up.
#include "platform/scene/behaviour.h"

namespace sv {

class SW_Shield : public Behaviour {
 public:
  bool isRspnChpr = false;  // run the short shield when created; else start hidden and idle
  TemplateRef SFX_ShldAve;

  // The short shield shrinks after 1 s and ends at 3 s; the long one after 4 s and at 6 s.
  static constexpr float kShortShrinkAfter = 1, kShortEnd = 3;
  static constexpr float kLongShrinkAfter = 4, kLongEnd = 6;

  void start() override;
  void update() override;
  void TnOfShld();

  static void describe(Describer<SW_Shield>& d) {
    d.field("isRspnChpr", &SW_Shield::isRspnChpr)
        .field("SFX_ShldAve", &SW_Shield::SFX_ShldAve)
        .op("TnOfShld", &SW_Shield::TnOfShld);
  }

 private:
  void RunShield(float shrinkAfter, float endAfter);
};

}  // namespace sv
