#include "core/game_paused.h"

#include "core/shared_state.h"
#include "platform/game.h"

namespace sv {

namespace {

void show(const ObjRef& o, bool on) {
  if (o) o->setActive(on);
}

}  // namespace

void GamePaused::start() {
  pause = false;
  show(RmeIcon, false);
  show(pausDia, false);
  shared(game()).GamePaused.gameStopped = false;
}

void GamePaused::update() {
  if (runOver()) {
    // A dialog opened in the very frame the run ended goes again; the panel's buttons lead on.
    if (pause) close();
    show(PausIcn, false);
    return;
  }
  // Holding the key does nothing more once the game is stopped.
  if (pause) return;
  const Input& in = game().input();
  if (!in.backHeld() && !in.held(gameKeys::E)) return;
  pause = true;
  show(backButton, true);
  game().time().timeScale = 0;
  shared(game()).GamePaused.gameStopped = true;
}

void GamePaused::click() {
  if (SFX_ButtonPress) game().instantiate(SFX_ButtonPress, SFX_ButtonPress->root.position);
}

bool GamePaused::runOver() { return shared(game()).AppManager.isGmeOvr; }

void GamePaused::close() {
  pause = false;
  show(backButton, false);
  show(RmeIcon, false);
  show(pausDia, false);
  game().time().timeScale = 1;
  shared(game()).GamePaused.gameStopped = false;
}

void GamePaused::ButtonPressed() {
  if (runOver()) return;
  click();
  pause = !pause;
  checkPauseStatus();
}

void GamePaused::checkPauseStatus() {
  game().time().timeScale = pause ? 0.0f : 1.0f;
  show(PausIcn, !pause);
  show(RmeIcon, pause);
  show(pausDia, pause);
  shared(game()).GamePaused.gameStopped = pause;
}

void GamePaused::ExitPressed() {
  pause = false;
  // The clock is global: the title screen must not inherit a stopped one.
  game().time().timeScale = 1;
  click();
  game().loadScene("Title_New_Grn");
}

void GamePaused::NotExitPressed() {
  click();
  pause = false;
  show(backButton, false);
  show(PausIcn, true);
  show(RmeIcon, false);
  show(pausDia, false);
  game().time().timeScale = 1;
  shared(game()).GamePaused.gameStopped = false;
}

bool pauseWhileAway(Game& g) {
  if (shared(g).demo) return false;  // a demo stops with the window, as the title does
  GamePaused* gp = nullptr;
  for (const auto& o : g.objects())
    if (!o->destroyed() && o->activeInHierarchy())
      if ((gp = o->get<GamePaused>())) break;
  if (!gp) return false;
  // Once the run is over the game-over panel waits by itself; a tap already on its way counts.
  const uint32_t tapped = 1u << (Input::kFeedTapped + Input::keyIndex(gameKeys::P));
  if (!gp->paused() && !shared(g).AppManager.isGmeOvr && !(g.input().feed() & tapped))
    g.input().tapKey(gameKeys::P, true);  // not the player: a house card or demo is not skipped
  return true;
}

}  // namespace sv
