#pragma once
// The saucer spawner: every 15 s of play it sends one saucer across the playfield from the left
// or the right spawn marker, with one push along the spawner's own right (or left).
#include "platform/scene/behaviour.h"

namespace sv {

class FlyingSaucer : public Behaviour {
 public:
  ObjRef spn_L, spn_R;
  int rndomSpn = 0;  // 0: from the left, 1: from the right
  float tmr = 0;
  ObjRef thisFlyingSaucer;
  TemplateRef prf_FlyingSaucer;
  ObjRef rb;
  float sped = 0;

  static constexpr float kEvery = 15;
  static constexpr float kDepth = 600;

  void update() override;
  void SpnFlyingSaucer();

  static void describe(Describer<FlyingSaucer>& d) {
    d.field("spn_L", &FlyingSaucer::spn_L)
        .field("spn_R", &FlyingSaucer::spn_R)
        .field("prf_FlyingSaucer", &FlyingSaucer::prf_FlyingSaucer)
        .field("sped", &FlyingSaucer::sped)
        .op("SpnFlyingSaucer", &FlyingSaucer::SpnFlyingSaucer);
  }
};

}  // namespace sv
