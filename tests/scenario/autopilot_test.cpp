// The autopilot on the real first stage, and replays: the same seed and the same inputs give
// the same game, byte for byte.
#include "core/autopilot.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../support/world.h"
#include "platform/runner.h"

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
};

// A seed the autopilot clears the first stage with; the test guards against a stage or a
// behaviour change that makes the stage unwinnable or stalls the autopilot.
constexpr uint64_t kSeed = 7;

TEST(AutopilotScenario, ClearsTheFirstStageWithinThreeMinutes) {
  Flight run(kSeed);
  run.fly("Stage1", 3 * 60 * 60, 0, true);
  ASSERT_GT(run.clearedAt, 0) << "lives " << run.w.S().AppManager.STA_lfeCnt << ", aliens left "
                              << run.w.S().AlnWveMan.AlnCnt;
  EXPECT_EQ(run.w.game->sceneName(), "Stage2");
  // Every alien of the stage was shot: 11 tops at 3, 22 crabs at 2, 22 squids at 1.
  EXPECT_EQ(run.w.S().UI_TextManager.presScre, 99);
  EXPECT_GE(run.w.S().AppManager.STA_lfeCnt, 1);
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
