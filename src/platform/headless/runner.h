#pragma once
// The headless part owns running the game without a window. On the game (game.h).
//
// The headless runner's pieces: input scripts and JSON snapshots of a running game. The same
// mechanism drives scenario tests, benchmarks, the autopilot and soak runs.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/game.h"

namespace sv {

// One line of an input script:
//   FRAME down KEY | FRAME up KEY | FRAME press KEY | FRAME button OBJECTNAME press|release
struct InputEvent {
  enum class Kind { Down, Up, Press, Button };
  uint64_t frame = 0;
  Kind kind = Kind::Down;
  std::string key;    // key name, or the button object's name
  bool press = true;  // for buttons
  int line = 0;       // where it was written
};

// Parses a script; '#' starts a comment. On a bad line returns false with a message naming
// the line number.
bool parseInputScript(std::string_view text, std::vector<InputEvent>& out, std::string& err);

// Applies the events of one frame (call before stepping that frame). Returns false with a
// message when a named button does not exist.
bool applyInput(Game& game, const std::vector<InputEvent>& events, uint64_t frame,
                std::string& err);

// A snapshot: frame, time, timeScale, scene, shared (the game-wide values), persisted (the
// given keys plus whatever the store holds) and every live object.
nlohmann::json snapshot(const Game& game, uint64_t frame,
                        const std::vector<std::string_view>& keys);

// "1,60,120" -> frames; false on a bad list.
bool parseFrameList(std::string_view text, std::vector<uint64_t>& out);

}  // namespace sv
