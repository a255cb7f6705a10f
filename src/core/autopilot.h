#pragma once
// The autopilot plays through the same inputs a player has: it lines the ship up under an
// alien, fires, and steps away from alien shots.
#include "platform/game.h"

namespace sv {

class Autopilot {
 public:
  void drive(Game& game);  // sets this frame's keys; call before stepping
 private:
  int heldDir_ = 0;
};

}  // namespace sv
