#include "core/register_all.h"
#include "player/ctrl_buttons.h"
#include "player/plyer_contrl.h"
#include "player/sheld.h"
#include "player/sw_shield.h"

namespace sv {

void registerPlayer(Registry& reg) {
  reg.add<Plyer_Contrl>("Plyer_Contrl");  // the player's ship: moves and fires
  reg.add<CtrlButtons>("CtrlButtons");    // the on-screen move and fire buttons
  reg.add<SW_Shield>("SW_Shield");        // the ship's shield bubble
  reg.add<Sheld>("Sheld");                // a shield area that fades by itself
}

}  // namespace sv
