#include "core/register_all.h"
#include "player/ctrl_buttons.h"
#include "player/plyer_contrl.h"

namespace sv {

void registerPlayer(Registry& reg) {
  reg.add<Plyer_Contrl>("Plyer_Contrl");
  reg.add<CtrlButtons>("CtrlButtons");
}

}  // namespace sv
