#pragma once
// Recording a run and playing it again. A run is what a player plays from a first stage to the
// game over, or until they leave the stages; demos are not runs. What a stage, a game over and
// a score are is the game's business: it says so in RunRules.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/game.h"
#include "platform/replay/replay_file.h"

namespace sv {

struct RunRules {
  std::function<bool(const SceneDesc&)> isStage;
  std::function<bool(Game&)> recordable;  // false during a demo
  std::function<bool(Game&)> over;        // the game-over panel is up
  std::function<int64_t(Game&)> score;
  std::function<int(Game&)> ship;
  // Objects the checks leave out besides the kept ones: stand-ins for a kept object that a run
  // started from the menus has and a replay does not.
  std::function<bool(const Object&)> ignored;
};

// A hash of the content a run is played with: scenes, templates and settings.
std::string contentHash(const std::filesystem::path& contentRoot);

// The tag of what shows over a replay being watched (its banner), in the content.
inline constexpr std::string_view kReplayTag = "Replay";

// The game after a frame, as a replay checks it. Objects kept across scene loads (the music,
// an ad card: they may come from before the run) and those tagged kReplayTag are left out, and
// those the rules ignore.
ReplayCheck checkGame(Game& g, const RunRules& rules, uint64_t frame);

// What differs between two checks of the same frame, in words; empty when nothing does.
std::string describeDifference(const ReplayCheck& recorded, const ReplayCheck& now);

// Records every run of a game. While installed as the game's frame hook it starts a recording
// when a stage loads outside a run and ends it at the game over or when a scene that is not a
// stage loads; each finished run goes to onFinished.
class RunRecorder : public FrameHook {
 public:
  RunRecorder(RunRules rules, std::string version, std::string content, uint64_t seed, float dt);
  // The content's hash asked for when the first run starts, not before: working it out reads
  // every scene, which a game starting up has better things to do than wait for.
  RunRecorder(RunRules rules, std::string version, std::function<std::string()> content,
              uint64_t seed, float dt);
  void beforeInput(Game& g) override;
  void afterFrame(Game& g) override;
  void sceneStarting(Game& g, const SceneDesc& desc) override;

  bool recording() const { return active_; }
  // Ends the run being recorded, if any (the game is closing).
  void stop(Game& g, const std::string& why = "stopped");
  // The ad service asked for readiness during a run: its answer is part of the run.
  void adAnswered(bool ready);
  // The autopilot plays these runs (the replay says so, and the world board refuses them).
  void setAutopilot(bool on) { autopilot_ = on; }

  std::function<void()> onStarted;
  std::function<void(Replay&&)> onFinished;
  // A run given by the world board: asked as each run starts, it gives the run's id and seed
  // (false: a run of this machine alone, which goes on with the random numbers as they are).
  // The random numbers are seeded with that seed as the first stage loads.
  std::function<bool(std::string& run, uint64_t& seed)> takeTicket;

 private:
  void finish(Game& g, const std::string& why);
  RunRules rules_;
  Replay r_;
  std::function<std::string()> contentSource_;  // until the first run has asked it
  bool active_ = false;
  bool autopilot_ = false;
  uint64_t seed_;
};

// Plays a recorded run into a game: installed as its frame hook after start(), it feeds each
// frame's recorded input and compares the checks. After the last recorded frame it feeds
// nothing (so a watched run can show its end).
class ReplayPlayer : public FrameHook {
 public:
  ReplayPlayer(const Replay& r, RunRules rules);
  // Puts the game where the run started and loads its first stage. False (with the reason)
  // when the game cannot take it.
  bool start(Game& g, std::string& err);
  void beforeInput(Game& g) override;
  void afterFrame(Game& g) override;

  uint64_t frame() const { return frame_; }  // frames played
  bool finished() const { return frame_ >= r_.frames; }
  // The first difference found: the frame and what differs.
  const std::optional<std::pair<uint64_t, std::string>>& desync() const { return desync_; }
  // After the last frame: compares the end of the run too.
  void checkEnd(Game& g);
  // The next recorded ad answer (false once they are used up).
  bool nextAdAnswer();
  void checkEveryFrame(bool on) { checking_ = on; }

 private:
  const Replay& r_;
  RunRules rules_;
  uint64_t frame_ = 0;
  size_t run_ = 0;
  uint32_t runLeft_ = 0;
  size_t button_ = 0;
  size_t check_ = 0;
  size_t ad_ = 0;
  bool checking_ = true;
  std::optional<std::pair<uint64_t, std::string>> desync_;
};

}  // namespace sv
