#pragma once
// On a saucer: its collision area is off for its first 0.5 s, so it can start inside a side
// bound and fly clear; after that a side bound removes it.
#include "platform/scene/behaviour.h"

namespace sv {

class UFO_Kill : public Behaviour {
 public:
  static constexpr float kCollisionAfter = 0.5f;

  void start() override;
  void onTrigger(Object& other) override;
  void TnOnColl();

  static void describe(Describer<UFO_Kill>& d) { d.op("TnOnColl", &UFO_Kill::TnOnColl); }
};

}  // namespace sv
