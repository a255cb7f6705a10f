#pragma once
// The one list of the game's behaviours: each subsystem registers its own classes.
#include "platform/scene/behaviour.h"

namespace sv {

void registerCore(Registry& reg);
void registerPlayer(Registry& reg);
void registerShots(Registry& reg);
void registerEnemies(Registry& reg);
void registerFrontend(Registry& reg);
void registerEffects(Registry& reg);

inline void registerAll(Registry& reg) {
  registerCore(reg);
  registerPlayer(reg);
  registerShots(reg);
  registerEnemies(reg);
  registerFrontend(reg);
  registerEffects(reg);
}

}  // namespace sv
