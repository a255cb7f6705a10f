#pragma once
// Watching a recorded run in the window: a game of its own plays the run under a "REPLAY"
// banner at 1, 2 or 4 times the speed (the banner's buttons); any other key, button or tap
// stops it, and so does its end, a few seconds after the last recorded frame.
#include <string>

#include "core/replays.h"
#include "platform/sdl/loop/desktop.h"

namespace sv {

// Starts it in the window over whatever plays there (from the window's next turn on), and
// returns; false (with the reason) when it cannot be played. Its start and end go to the log,
// which must outlive it. As the title's demo, the banner says "DEMO" and has no speeds: any
// key stops it.
bool watchInWindow(sdl::Desktop& desk, const SessionOptions& base, const Replay& r, Log& log,
                   std::string& err, bool demo = false);

}  // namespace sv
