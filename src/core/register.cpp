#include "core/app_manager.h"
#include "core/game_paused.h"
#include "core/register_all.h"
#include "core/ui_text_manager.h"

namespace sv {

void registerCore(Registry& reg) {
  reg.add<AppManager>("AppManager");  // the stage manager: spawns the ship, opens play, keeps the
                                      // lives, ends the stage
  reg.add<GamePaused>("GamePaused");  // the stage's pause button and the leave-the-run question
  // the score panel (score and best score); first to store a new best
  reg.add<UI_TextManager>("UI_TextManager");
}

}  // namespace sv
