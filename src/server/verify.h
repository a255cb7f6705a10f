#pragma once
// Verifying a run: the replay uploaded for it is played again with this server's own copy of
// the game's rules and content, every check compared, and it is held against what the server
// knows of the run (its seed, its player, when it started and when it came in).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/replay/replay_file.h"
#include "server/storage.h"

namespace sv::board {

struct VerifyLimits {
  uint64_t maxFrames = 60ull * 60 * 60 * 3;  // three hours of play
  double cpuSeconds = 120;                   // CPU time one verification may take
};

struct Verdict {
  bool verified = false;
  std::string code;    // a short word for the counts: "desync", "time", ...
  std::string reason;  // for people, stored and shown as it is
  int64_t score = 0;
  uint64_t frames = 0;
};

// The first stage of every run on the board.
inline constexpr const char* kFirstStage = "Stage1";

class Verifier {
 public:
  // Throws std::runtime_error when the content cannot be read.
  Verifier(std::filesystem::path contentRoot, VerifyLimits limits);
  const std::string& content() const { return content_; }
  const std::filesystem::path& contentRoot() const { return root_; }
  // Whether one start, worked out once, serves the runs of every seed (the fast way).
  bool oneStartForEverySeed() const { return fresh_.has_value(); }
  // `bestScore` is the player's best verified score on the board (ships open by it).
  Verdict check(const RunRecord& run, std::string_view replay, int64_t bestScore) const;

 private:
  // How a new run starts, for any seed: a fresh game's first stage, its random numbers those
  // the seed gives (checked once here), so that no verification loads the content twice.
  std::optional<ReplayStart> freshStart(uint32_t seed, std::string& err) const;
  std::filesystem::path root_;
  std::string content_;
  VerifyLimits limits_;
  std::optional<ReplayStart> fresh_;
};

// The time rule: a run's frames at 60 a second against the wall time from its start to its
// upload, within 5 % of the wall time and 15 s.
bool timeFits(uint64_t frames, double wallSeconds);

}  // namespace sv::board
