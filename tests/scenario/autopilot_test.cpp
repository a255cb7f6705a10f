// The autopilot on the real stages, and replays: the same seed and the same inputs give the
// same game, byte for byte.
#include "core/autopilot.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../support/world.h"
#include "platform/headless/runner.h"

namespace sv {
namespace {

const std::vector<std::string_view> kKeys = {"ShipSlec", "TopScore"};
constexpr const char* kWatched[] = {"a", "d", "space"};

// Plays a stage with the autopilot for at most `frames` frames; writes down, as an input
// script, the keys the game saw, and a dump every `every` frames.
struct Flight {
  explicit Flight(uint64_t seed) { w.game->random().seed(seed); }

  void fly(const std::string& stage, int frames, int every, bool untilCleared) {
    ASSERT_TRUE(w.load(stage));
    for (int f = 1; f <= frames; ++f) {
      pilot.drive(*w.game);
      w.game->step(test::World::kDt);
      record(static_cast<uint64_t>(f));
      if (w.game->sceneName() == stage) aliensLeft = w.S().AlnWveMan.AlnCnt;
      if (every > 0 && f % every == 0) dumps.push_back(snapshot(*w.game, f, kKeys).dump());
      if (untilCleared && w.game->sceneName() != stage) {
        clearedAt = f;
        return;
      }
      if (w.S().AppManager.STA_lfeCnt <= 0 || w.S().AlnWveMan.HitBasPlyr ||
          !w.game->findByName("StageManager"))
        break;
    }
  }

  void record(uint64_t frame) {
    const Input& in = w.game->input();
    for (size_t k = 0; k < std::size(kWatched); ++k) {
      const std::string key = kWatched[k];
      if (key == "space") {
        if (in.pressed(key)) script += std::to_string(frame) + " press space\n";
        continue;
      }
      const bool held = in.held(key);
      if (held != down[k])
        script += std::to_string(frame) + (held ? " down " : " up ") + key + "\n";
      down[k] = held;
    }
  }

  test::World w;
  Autopilot pilot;
  std::string script;
  bool down[3] = {false, false, false};
  std::vector<std::string> dumps;
  int clearedAt = 0;
  int aliensLeft = -1;  // the wave's count on the stage's last frame
};

// A seed the autopilot clears the stages with; the test guards against a stage or a behaviour
// change that makes a stage unwinnable or stalls the autopilot.
constexpr uint64_t kSeed = 7;

// The first stage, and those with enemies of their own. The least score is the wave's points
// (the boss: 24 hits at 5 and 250 for the kill); saucers, bonus objects and the multiplier
// only add to it.
struct StageRun {
  const char* stage;
  const char* next;
  int leastScore;
};
constexpr StageRun kRuns[] = {
    {"Stage1", "Stage2", 11 * 3 + 22 * 2 + 22 * 1},
    {"Stage3", "Stage4", 11 * 3 + 22 * 2 + 11 * 1 + 3},  // and the roaming enemy
    {"Stage4", "Stage5", 11 * 3 + 11 * 2 + 11 * 1 + 2},  // and the path rider
    {"Stage6", "Stage2", 24 * 5 + 250},                  // the boss
};

TEST(AutopilotScenario, ClearsEachStageWithinThreeMinutes) {
  for (const StageRun& r : kRuns) {
    SCOPED_TRACE(r.stage);
    Flight run(kSeed);
    // A later stage goes on with the run's lives; the first sets its own.
    run.w.S().AppManager.STA_lfeCnt = 4;
    run.fly(r.stage, 3 * 60 * 60, 0, true);
    ASSERT_GT(run.clearedAt, 0) << "lives " << run.w.S().AppManager.STA_lfeCnt << ", aliens left "
                                << run.aliensLeft;
    EXPECT_EQ(run.w.game->sceneName(), r.next);
    EXPECT_EQ(run.aliensLeft, 0);
    EXPECT_GE(run.w.S().UI_TextManager.presScre, r.leastScore);
    EXPECT_GE(run.w.S().AppManager.STA_lfeCnt, 1);
  }
}

TEST(AutopilotScenario, TheSameSeedAndInputsReplayByteForByte) {
  constexpr int kFrames = 1800;
  Flight first(kSeed);
  first.fly("Stage1", kFrames, 300, false);
  ASSERT_EQ(first.dumps.size(), static_cast<size_t>(kFrames / 300));
  ASSERT_NE(first.script.find("press space"), std::string::npos);

  // The autopilot again: it decides the same way.
  Flight second(kSeed);
  second.fly("Stage1", kFrames, 300, false);
  EXPECT_EQ(second.script, first.script);
  ASSERT_EQ(second.dumps.size(), first.dumps.size());
  for (size_t i = 0; i < first.dumps.size(); ++i)
    EXPECT_EQ(second.dumps[i], first.dumps[i]) << "dump " << i;

  // The recorded keys alone, without the autopilot: the autopilot only ever presses keys.
  std::vector<InputEvent> events;
  std::string err;
  ASSERT_TRUE(parseInputScript(first.script, events, err)) << err;
  test::World w;
  w.game->random().seed(kSeed);
  ASSERT_TRUE(w.load("Stage1"));
  std::vector<std::string> dumps;
  for (int f = 1; f <= kFrames; ++f) {
    ASSERT_TRUE(applyInput(*w.game, events, static_cast<uint64_t>(f), err)) << err;
    w.game->step(test::World::kDt);
    if (f % 300 == 0) dumps.push_back(snapshot(*w.game, f, kKeys).dump());
  }
  ASSERT_EQ(dumps.size(), first.dumps.size());
  for (size_t i = 0; i < dumps.size(); ++i) EXPECT_EQ(dumps[i], first.dumps[i]) << "dump " << i;
}

}  // namespace
}  // namespace sv
