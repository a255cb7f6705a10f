/*
 * Enters three behaviour classes in the registry, each under its exact class name; registerAll
 * calls this first.
 */
#include "core/app_manager.h"
#include "core/game_paused.h"
#include "core/register_all.h"
#include "core/ui_text_manager.h"

namespace sv {

void registerCore(Registry& reg) {
  reg.add<AppManager>("AppManager");
  reg.add<GamePaused>("GamePaused");
  reg.add<UI_TextManager>("UI_TextManager");
}

}  // namespace sv
