// Verification: a run the game recorded with the server's seed is verified, and each way a
// replay can be wrong for its run is refused with its reason.
#include "server/verify.h"

#include <gtest/gtest.h>

#include "board_fixture.h"
#include "core/autopilot.h"
#include "core/replays.h"
#include "platform/headless/runner.h"

namespace sv::board::test {
namespace {

constexpr uint32_t kSeed = 4242;
const std::string kRun = "00112233445566778899aabbccddeeff";

// The run as the server knows it: uploaded `wallSeconds` after it started.
RunRecord runFor(double wallSeconds) {
  RunRecord run;
  run.id = kRun;
  run.seed = kSeed;
  run.version = SV_VERSION;
  run.startedMs = 1'800'000'000'000;
  run.uploadedMs = run.startedMs + static_cast<int64_t>(wallSeconds * 1000);
  return run;
}

TEST(BoardVerify, EachWrongReplayIsRefusedWithItsReason) {
  const Verifier v(kContent, VerifyLimits{36000, 120});
  EXPECT_TRUE(v.oneStartForEverySeed());
  const Replay good = recordRun(kSeed, kRun, 1200);
  ASSERT_GT(good.score, 0);
  const std::string bytes = encodeReplay(good);
  const double wall = 1200 / 60.0;

  Replay inputs = good;  // frames 300 to 400 hold "a" instead
  inputs.input.clear();
  inputs.frames = 0;
  uint64_t f = 0;
  for (const InputRun& run : good.input)
    for (uint32_t i = 0; i < run.frames; ++i, ++f)
      inputs.addFrame(f >= 300 && f < 400 ? 1u : run.feed);
  Replay score = good;
  score.score += 100;
  Replay autopilot = good;
  autopilot.autopilot = true;
  Replay otherRun = good;
  otherRun.run = "ffeeddccbbaa99887766554433221100";
  Replay offline = good;
  offline.run.clear();
  Replay seed = good;
  seed.start.seed = kSeed + 1;
  Replay lives = good;
  lives.start.shared["AppManager"]["STA_lfeCnt"] = 9;
  Replay ship = good;
  ship.start.ship = 4;
  ship.start.store["ShipSlec"] = 4;
  ship.start.store["TopScore"] = 9000;
  Replay stage = good;
  stage.start.scene = "Stage3";
  Replay random = good;
  random.start.random[0] ^= 1;
  Replay slow = good;
  slow.start.timeScale = 0.5f;
  Replay content = good;
  content.content = "0000000000000000";
  Replay afterSplash = good;  // as a run started from the splash, or after another run, has it
  afterSplash.start.targetFrameRate = 600;

  struct Case {
    const char* what;
    std::string bytes;
    double wall;
    const char* code;
    const char* says;
  };
  std::string flipped = bytes;
  flipped[bytes.size() - 20] ^= 0x40;
  const Case cases[] = {
      {"not a replay", "hello", wall, "malformed", "malformed file: not a replay file"},
      {"a byte changed", flipped, wall, "malformed", "checksum"},
      {"other content", encodeReplay(content), wall, "other-content",
       "this server plays version " SV_VERSION},
      {"another player's run", encodeReplay(otherRun), wall, "player",
       "player mismatch: the replay is of run ffeeddccbbaa99887766554433221100"},
      {"no run in it", encodeReplay(offline), wall, "player", "player mismatch"},
      {"another seed", encodeReplay(seed), wall, "seed", "seed mismatch"},
      {"the autopilot", encodeReplay(autopilot), wall, "autopilot", "played by the autopilot"},
      {"over the frame limit", encodeReplay(recordRun(kSeed, kRun, 36001)), 36001 / 60.0, "frames",
       "over the frame limit: 36001 frames, at most 36000"},
      {"uploaded too soon", bytes, 1200 / 60.0 - 15.5, "time", "time: 1200 frames are 20.0 s"},
      {"uploaded too late", bytes, 40, "time", "uploaded 40.0 s after"},
      {"other inputs", encodeReplay(inputs), wall, "desync", "desync at frame 360: "},
      {"a changed score", encodeReplay(score), wall, "desync", "desync at frame 1200: final score"},
      {"a ship not earned here", encodeReplay(ship), wall, "start",
       "ship 4, which opens on the board at a best of 5000"},
      {"a later stage", encodeReplay(stage), wall, "start", "it starts on Stage3"},
      {"other random numbers", encodeReplay(random), wall, "start", "random numbers"},
      {"a slowed clock", encodeReplay(slow), wall, "start", "game clock"},
  };
  for (const Case& c : cases) {
    const Verdict d = v.check(runFor(c.wall), c.bytes, 0);
    EXPECT_FALSE(d.verified) << c.what;
    EXPECT_EQ(d.code, c.code) << c.what << ": " << d.reason;
    EXPECT_NE(d.reason.find(c.says), std::string::npos) << c.what << ": " << d.reason;
  }

  // The good one, at the edges of the time rule; with lives written into its start, which
  // change nothing: the server plays the game-wide values a new run has; and with the frame rate
  // the splash asks the window for, which no rule reads.
  for (auto [file, w] : {std::pair{bytes, wall},
                         {bytes, 5.0},
                         {bytes, 36.8},
                         {encodeReplay(lives), wall},
                         {encodeReplay(afterSplash), wall}}) {
    const Verdict d = v.check(runFor(w), file, 0);
    EXPECT_TRUE(d.verified) << w << ": " << d.reason;
    EXPECT_EQ(d.score, good.score);
    EXPECT_EQ(d.frames, 1200u);
  }
  Replay earned = good;
  earned.start.ship = 1;
  earned.start.store["ShipSlec"] = 1;
  EXPECT_EQ(v.check(runFor(wall), encodeReplay(earned), 499).code, "start");
  const Verdict d = v.check(runFor(wall), encodeReplay(earned), 500);
  // Another ship plays differently: past the start check, the recorded checks no longer hold.
  EXPECT_EQ(d.code, "desync") << d.reason;
}

TEST(BoardVerify, TheTimeRuleAllowsFivePercentAndFifteenSeconds) {
  // A 10-minute run: |wall - 600| <= 0.05 wall + 15, so from 557.2 s to 647.3 s.
  struct Case {
    uint64_t frames;
    double wall;
    bool fits;
  };
  const Case cases[] = {{36000, 600, true},   {36000, 647.3, true},  {36000, 647.4, false},
                        {36000, 557.2, true}, {36000, 557.1, false}, {36000, 10, false},
                        {600, 0, true},       {0, 15.7, true},       {0, 15.8, false}};
  for (const Case& c : cases)
    EXPECT_EQ(timeFits(c.frames, c.wall), c.fits) << c.frames << " " << c.wall;
}

TEST(BoardVerify, TheCpuBudgetStopsALongVerification) {
  const Verifier v(kContent, VerifyLimits{36000, 0.001});
  const Replay r = recordRun(kSeed, kRun, 1800);
  const Verdict d = v.check(runFor(30), encodeReplay(r), 0);
  EXPECT_EQ(d.code, "cpu") << d.reason;
  EXPECT_NE(d.reason.find("over the CPU budget"), std::string::npos) << d.reason;
}

}  // namespace
}  // namespace sv::board::test
