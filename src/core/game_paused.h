#pragma once
// The stage's pause controls: the pause/resume button stops and restarts the game clock and
// swaps its icons, and the back key (or "e") asks whether to leave the run for the title screen.
// Once the run is over (the game-over panel is up) neither opens a dialog.
#include "platform/scene/behaviour.h"

namespace sv {

class GamePaused : public Behaviour {
 public:
  ObjRef PausIcn;  // shown while the game runs
  ObjRef RmeIcon;  // shown while paused from the pause button
  TemplateRef SFX_ButtonPress;
  ObjRef backButton;  // the exit confirmation
  ObjRef pausDia;     // the pause dialog

  void start() override;
  void update() override;

  void ButtonPressed();
  void checkPauseStatus();
  void ExitPressed();
  void NotExitPressed();

  bool paused() const { return pause; }

  static void describe(Describer<GamePaused>& d) {
    d.field("PausIcn", &GamePaused::PausIcn)
        .field("RmeIcon", &GamePaused::RmeIcon)
        .field("SFX_ButtonPress", &GamePaused::SFX_ButtonPress)
        .field("backButton", &GamePaused::backButton)
        .field("pausDia", &GamePaused::pausDia)
        .op("ButtonPressed", &GamePaused::ButtonPressed)
        .op("checkPauseStatus", &GamePaused::checkPauseStatus)
        .op("ExitPressed", &GamePaused::ExitPressed)
        .op("NotExitPressed", &GamePaused::NotExitPressed);
  }

 private:
  void click();
  bool runOver();  // the game-over panel is up
  void close();    // shuts both dialogs and starts the clock again, without a sound
  bool pause = false;
};

// The window went to the background. A stage in play pauses as its pause key would, through the
// input (so a recorded run plays the pause back), and waits for the player behind the pause
// dialog. True where the game waits by itself (a stage), so its frames may go on; false where
// nothing can pause it (menus, a demo).
bool pauseWhileAway(Game& game);

}  // namespace sv
