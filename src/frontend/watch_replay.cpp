#include "frontend/watch_replay.h"

#include "core/shared_state.h"
#include "platform/game.h"

namespace sv {

std::string WatchReplay::boardName() {
  if (!board.empty()) return board;
  return sv::boardName(game());
}

void WatchReplay::start() {
  if (lastRun) {
    // Set up with the game-over panel, in the frame the run ends: the run is kept at the end of
    // that frame, so the button looks for it from the next one (as it is after the first run
    // in a fresh data folder too).
    object().setActive(false);
    invoke("Reveal", 0);
    return;
  }
  Reveal();
}

void WatchReplay::Reveal() {
  Replays* r = game().services().replays.get();
  const bool there =
      r && rank >= 0 &&
      (lastRun ? r->hasLastRun() : r->hasRun(boardName(), static_cast<size_t>(rank)));
  object().setActive(there);
}

void WatchReplay::Watch() {
  Replays* r = game().services().replays.get();
  if (!r) return;
  if (lastRun)
    r->watchLast();
  else if (rank >= 0)
    r->watch(boardName(), static_cast<size_t>(rank));
}

}  // namespace sv
