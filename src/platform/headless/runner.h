#pragma once
// The headless part owns running the game without a window. On the game (game.h).
//
// The headless runner's pieces: input scripts and JSON snapshots of a running game. The same
// mechanism drives scenario tests, benchmarks, the autopilot and soak runs.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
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

// Input scripts are a few lines each for the frames a key changes; a file over this is not one.
inline constexpr size_t kMaxInputScriptBytes = size_t(16) << 20;

// Reads and parses a script file. Anything but a regular file (a folder, a FIFO), a missing,
// unreadable or too large file, or a bad line is refused with a message naming the file.
bool readInputScript(const std::filesystem::path& file, std::vector<InputEvent>& out,
                     std::string& err);

// Applies the events of one frame (call before stepping that frame). Returns false with a
// message when a named button does not exist.
bool applyInput(Game& game, const std::vector<InputEvent>& events, uint64_t frame,
                std::string& err);

// A snapshot: frame, time, timeScale, scene, shared (the game-wide values), persisted (the
// given keys plus whatever the store holds) and every live object.
nlohmann::json snapshot(const Game& game, uint64_t frame,
                        const std::vector<std::string_view>& keys);

// "1,60,120" -> frames, in order, each once (a frame named twice is dumped once); false on a
// bad list.
bool parseFrameList(std::string_view text, std::vector<uint64_t>& out);

// One headless run of the loaded scene: the input script, a hook before each frame (the
// autopilot), snapshots at the wanted frames and a hook after each (screenshots).
struct HeadlessRun {
  uint64_t frames = 600;
  float dt = 1.0f / 60;
  std::vector<InputEvent> events;
  std::string inputName;               // the script's file, for messages
  std::vector<uint64_t> dumpAt;        // as parseFrameList gives them
  std::ostream* dump = nullptr;        // one JSON line per dumped frame
  std::vector<std::string_view> keys;  // persisted keys every snapshot names
  std::function<void(Game&)> beforeStep;
  std::function<bool(Game&, uint64_t frame, std::string& err)> afterStep;
};

// Steps the game run.frames times (fewer when the game quits). Returns 0, or 2 for a bad input
// event and 4 for a failed afterStep, with a message in err.
int runHeadless(Game& game, const HeadlessRun& run, std::string& err);

}  // namespace sv
