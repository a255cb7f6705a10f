/*
 * Adds the player's four behaviour types to the registry it is given, each under its class name.
 */
#include "core/register_all.h"
#include "player/ctrl_buttons.h"
#include "player/plyer_contrl.h"
#include "player/sheld.h"
#include "player/sw_shield.h"

namespace sv {

void registerPlayer(Registry& reg) {
  reg.add<Plyer_Contrl>("Plyer_Contrl");
  reg.add<CtrlButtons>("CtrlButtons");
  reg.add<SW_Shield>("SW_Shield");
  reg.add<Sheld>("Sheld");
}

}  // namespace sv
