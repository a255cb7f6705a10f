#pragma once
// Watching a recorded run in the window: a game of its own plays the run under a "REPLAY"
// banner at 1, 2 or 4 times the speed (the banner's buttons); any other key, button or tap
// stops it, and so does its end, a few seconds after the last recorded frame.
#include <cstdint>
#include <memory>
#include <string>

#include "core/replays.h"
#include "platform/sdl/loop/desktop.h"

namespace sv {

// Starts it in the window over whatever plays there (from the window's next turn on), and
// returns; false (with the reason) when it cannot be played. Its start and end go to the log,
// which must outlive it. As the title's demo, the banner says "DEMO" and has no speeds: any
// key stops it.
//
// With progress, the run is also checked against its recording as it plays (the browser build
// shows that to its tests), and progress follows it.
struct WatchProgress {
  Game* game = nullptr;  // the replay's game while it plays; null once it is over
  uint64_t frame = 0, frames = 0;
  bool finished = false;  // the recorded frames have run out
  int64_t endScore = 0, recordedScore = 0;
  std::string desync;  // the first difference from the recorded checks, if any
};
bool watchInWindow(sdl::Desktop& desk, const SessionOptions& base, const Replay& r, Log& log,
                   std::string& err, bool demo = false,
                   std::shared_ptr<WatchProgress> progress = nullptr);

}  // namespace sv
