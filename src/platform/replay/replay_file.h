#pragma once
// A recorded run: where it started, the input of every game frame and a checksum of the game
// now and then, so that playing it again can show, or prove, exactly the same run.
//
// The file: the line "SVREPLAY", one line of JSON (what the run started from, and how it went),
// a compact binary part (the input as runs of equal frames, the checksums) and a CRC-32 of all
// that comes before it. A 10-minute run takes a few kilobytes.
#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

inline constexpr int kReplayFormat = 1;
// Anything bigger is not one of ours: an hour of play is well under a megabyte.
inline constexpr size_t kReplayMaxBytes = 8u << 20;
inline constexpr uint64_t kReplayMaxFrames = 60ull * 60 * 60 * 24;  // a day at 60 frames a second

// Everything a run depends on that was there before its first frame.
struct ReplayStart {
  std::string scene;  // the first stage
  uint64_t seed = 0;  // the game's seed (for people: the random state below is what counts)
  std::array<uint64_t, 4> random{};
  int ship = 0;                                      // the chosen ship
  std::map<std::string, int> store;                  // the persisted values
  nlohmann::json shared = nlohmann::json::object();  // the game-wide values
  double time = 0, unscaledTime = 0;
  float timeScale = 1, maxDeltaTime = 0.1f;
  int targetFrameRate = 60;
  uint64_t frame = 0;
  float physicsPending = 0;  // scaled time not yet stepped by the physics
  uint32_t heldKeys = 0;
  bool holdToFire = false;  // the player's choice for the run (Game::RunChoices)
  bool operator==(const ReplayStart&) const = default;
};

// The same input feed (Input::feed()) for `frames` game frames in a row.
struct InputRun {
  uint32_t feed = 0;
  uint32_t frames = 0;
  bool operator==(const InputRun&) const = default;
};

// An on-screen button pressed or released: the nth live object of that name (from 0).
struct ButtonInput {
  uint64_t frame = 0;
  std::string name;
  uint32_t nth = 0;
  bool press = true;
  bool operator==(const ButtonInput&) const = default;
};

// The game after a frame: the score, how many objects, and hashes of the game-wide values (16
// bits kept) and of the objects' names, shown flags and places.
struct ReplayCheck {
  uint64_t frame = 0;
  int64_t score = 0;
  uint32_t objects = 0;
  uint32_t shared = 0;
  uint32_t places = 0;
  bool operator==(const ReplayCheck&) const = default;
};

struct Replay {
  std::string version;   // the game's version that recorded it
  std::string content;   // the hash of the content it was recorded with (contentHash())
  float dt = 1.0f / 60;  // the time of one game frame
  uint32_t period = 60;  // frames between checks
  ReplayStart start;
  uint64_t frames = 0;  // game frames recorded
  int64_t score = 0;    // the final score
  std::string ended;    // "game over", "left" or "stopped"
  // For the world board: the run id the board gave (empty for a run of this machine alone),
  // and whether the autopilot played it. Both are written only when set.
  std::string run;
  bool autopilot = false;
  std::vector<InputRun> input;
  std::vector<ButtonInput> buttons;
  std::vector<bool> adsReady;  // the ad service's answers, in the order they were asked
  std::vector<ReplayCheck> checks;
  bool operator==(const Replay&) const = default;

  // Appends one frame's feed, joining it to the last run when equal.
  void addFrame(uint32_t feed);
};

std::string encodeReplay(const Replay& r);

// Reads a replay from the bytes of a file. Never throws; a file that is not a whole, good
// replay of our format gives no replay and a message saying what is wrong with it.
struct ReplayParse {
  std::optional<Replay> replay;
  std::string error;
};
ReplayParse parseReplay(std::string_view bytes);

uint32_t crc32(std::string_view bytes);

}  // namespace sv
