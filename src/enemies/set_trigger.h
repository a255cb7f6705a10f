#pragma once
// Turns its object's collision area into a trigger area 2 s after the object appears.
#include "platform/scene/behaviour.h"

namespace sv {

class setTrigger : public Behaviour {
 public:
  static constexpr float kAfter = 2;

  void start() override { invoke("TnOnTrig", kAfter); }
  void TnOnTrig() { object().setTrigger(true); }
  void TnOffTrig() { object().setTrigger(false); }

  static void describe(Describer<setTrigger>& d) {
    d.op("TnOnTrig", &setTrigger::TnOnTrig).op("TnOffTrig", &setTrigger::TnOffTrig);
  }
};

}  // namespace sv
