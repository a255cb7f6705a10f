// Recorded runs of the real game, headless: every stage records and verifies, so does a run
// started from the menus after a demo, and an edited run is caught at a frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/autopilot.h"
#include "core/replays.h"
#include "platform/headless/runner.h"

namespace sv {
namespace {

const std::string kContent = std::string(SV_SOURCE_DIR) + "/content";
constexpr float kDt = 1.0f / 60;

SessionOptions options(uint64_t seed) {
  SessionOptions so;
  so.contentRoot = kContent;
  so.seed = seed;
  so.echoLog = false;
  return so;
}

// Plays `frames` frames from `scene` with the autopilot (and an input script) while recording;
// returns the first run recorded.
std::optional<Replay> record(const std::string& scene, uint64_t seed, uint64_t frames,
                             const std::string& script = {}, bool pilot = true,
                             bool holdToFire = false) {
  Session s(options(seed));
  EXPECT_TRUE(s.ok()) << s.error();
  s.game().settings().holdToFire = holdToFire;
  // A later stage played on its own carries on a run with lives to spare.
  s.state().AppManager.STA_lfeCnt = 4;
  RunRecorder rec(gameRunRules(), SV_VERSION, contentHash(kContent), seed, kDt);
  std::optional<Replay> out;
  rec.onFinished = [&](Replay&& r) {
    if (!out) out = std::move(r);
  };
  recordRuns(s, rec);
  Game& g = s.game();
  EXPECT_TRUE(g.loadSceneNow(scene)) << g.lastError();
  std::vector<InputEvent> events;
  std::string err;
  EXPECT_TRUE(parseInputScript(script, events, err)) << err;
  Autopilot p;
  for (uint64_t f = 1; f <= frames && !out; ++f) {
    EXPECT_TRUE(applyInput(g, events, f, err)) << err;
    if (pilot || s.state().demo) p.drive(g);
    g.step(kDt);
  }
  rec.stop(g);
  return out;
}

VerifyResult verify(const Replay& r) {
  std::string err;
  auto rs = startReplay(options(99), r, err);
  if (!rs) return {false, "cannot start: " + err};
  return verifyReplay(*rs);
}

TEST(Replays, EveryStageRecordsAndVerifies) {
  for (const char* stage : {"Stage1", "Stage2", "Stage3", "Stage4", "Stage5", "Stage6"}) {
    auto r = record(stage, 11, 1500);
    ASSERT_TRUE(r) << stage;
    EXPECT_EQ(r->start.scene, stage);
    EXPECT_EQ(r->frames, 1500u) << stage << " " << r->ended;
    EXPECT_EQ(r->checks.size(), 25u);
    ReplayParse p = parseReplay(encodeReplay(*r));
    ASSERT_TRUE(p.replay) << stage << ": " << p.error;
    const VerifyResult v = verify(*p.replay);
    EXPECT_TRUE(v.ok) << stage << ": " << v.text;
    EXPECT_EQ(v.text, "replay ok: score " + std::to_string(r->score) + ", frames 1500") << stage;
  }
}

// Fire held down for 20 s: one shot by the default rule, a stream of them with hold to fire on.
// The choice goes into the recording, so the run verifies whatever the verifier's own setting.
TEST(Replays, HoldToFireIsTheRunsOwnChoiceAndVerifies) {
  const std::string held = "1 down space\n";
  auto tap = record("Stage1", 5, 1200, held, false, false);
  auto hold = record("Stage1", 5, 1200, held, false, true);
  ASSERT_TRUE(tap && hold);
  EXPECT_FALSE(tap->start.holdToFire);
  EXPECT_TRUE(hold->start.holdToFire);
  EXPECT_LE(tap->score, 30);
  EXPECT_GE(hold->score, 10 * std::max<int64_t>(tap->score, 10));
  for (const Replay* r : {&*tap, &*hold}) {
    ReplayParse p = parseReplay(encodeReplay(*r));
    ASSERT_TRUE(p.replay) << p.error;
    EXPECT_EQ(p.replay->start.holdToFire, r->start.holdToFire);
    const VerifyResult v = verify(*p.replay);
    EXPECT_TRUE(v.ok) << v.text;
  }
}

TEST(Replays, ARunFromTheMenusAfterADemoVerifiesAndEndsWhereThePlayerLeft) {
  // The title's demo plays a stage first (not a run); then the player picks a ship and plays,
  // and leaves through the pause dialog. The run starts with whatever the demo left behind.
  const std::string script =
      "1500 press return\n"
      "1700 button BtnShips press\n1701 button BtnShips release\n"
      "1800 button BtnPickPlay press\n1801 button BtnPickPlay release\n"
      "4000 press escape\n4060 button BtnExitYes press\n4061 button BtnExitYes release\n";
  auto r = record("Title_New_Grn", 5, 5000, script);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->start.scene, "Stage1");
  EXPECT_EQ(r->ended, "left");
  EXPECT_GT(r->start.time, 25.0);
  ASSERT_FALSE(r->buttons.empty());
  EXPECT_EQ(r->buttons.back().name, "BtnExitYes");
  const VerifyResult v = verify(*r);
  EXPECT_TRUE(v.ok) << v.text;
}

TEST(Replays, ARunEndsAtTheGameOver) {
  auto r = record("Stage1", 4, 20000, {}, false);  // nobody plays: the aliens win
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ended, "game over");
  EXPECT_LT(r->frames, 20000u);
  EXPECT_EQ(r->checks.back().frame, r->frames);
  const VerifyResult v = verify(*r);
  EXPECT_TRUE(v.ok) << v.text;
}

// From the splash (which signs in to the board) through the title into a run that makes the
// board: the name entry opens after the run's last check, and the run verifies.
TEST(Replays, ARunFromTheSplashThatMakesTheBoardVerifies) {
  std::string script = "900 button BtnPlay press\n901 button BtnPlay release\n";
  for (int f = 920; f < 8000; f += 18) script += std::to_string(f) + " press space\n";
  auto r = record("Splash", 1, 8000, script, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->start.scene, "Stage1");
  EXPECT_EQ(r->ended, "game over");
  EXPECT_GT(r->score, 0);
  const VerifyResult v = verify(*r);
  EXPECT_TRUE(v.ok) << v.text;
}

TEST(Replays, TheContentHashIsAskedForOnceWhenTheFirstRunStartsAndGoesIntoEveryRun) {
  Session s(options(3));
  ASSERT_TRUE(s.ok()) << s.error();
  int asked = 0;
  RunRecorder rec(
      gameRunRules(), SV_VERSION, [&asked] { return ++asked, std::string("00000000c0ffee00"); }, 3,
      kDt);
  std::vector<Replay> runs;
  rec.onFinished = [&](Replay&& r) { runs.push_back(std::move(r)); };
  recordRuns(s, rec);
  Game& g = s.game();
  ASSERT_TRUE(g.loadSceneNow("Title_New_Grn"));
  g.step(kDt);
  EXPECT_EQ(asked, 0);  // no run yet
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(g.loadSceneNow("Stage1"));
    for (int f = 0; f < 30; ++f) g.step(kDt);
    ASSERT_TRUE(g.loadSceneNow("Title_New_Grn"));  // leaving the stages ends the run
  }
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(runs.size(), 2u);
  for (const Replay& r : runs) EXPECT_EQ(r.content, "00000000c0ffee00");
}

TEST(Replays, AnEditedRunIsReportedAtTheFirstCheckAfterTheEdit) {
  auto r = record("Stage1", 11, 1800);
  ASSERT_TRUE(r);
  // Frames 601 to 700 hold "d" instead of what was played.
  Replay edited;
  edited = *r;
  edited.input.clear();
  edited.frames = 0;
  uint64_t f = 0;
  for (const InputRun& run : r->input)
    for (uint32_t i = 0; i < run.frames; ++i) {
      ++f;
      edited.addFrame(f > 600 && f <= 700 ? (1u << 1) : run.feed);
    }
  const VerifyResult v = verify(edited);
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.text.rfind("replay desync at frame 660: ", 0), 0u) << v.text;

  // A button name from the file reaches the terminal escaped and cut.
  edited = *r;
  edited.buttons.insert(edited.buttons.begin(), {5, "\033[2J" + std::string(10000, 'B'), 0, true});
  const VerifyResult b = verify(edited);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.text.rfind("replay desync at frame 5: no button '\\x1b[2JBBB", 0), 0u) << b.text;
  EXPECT_LT(b.text.size(), 200u);

  // A final score changed by hand.
  edited = *r;
  edited.score += 10;
  const VerifyResult s = verify(edited);
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.text.find("final score " + std::to_string(r->score)), std::string::npos) << s.text;
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

TEST(Replays, AnotherVersionPlaysWithTheSameContentAndIsRefusedWithOther) {
  Replay r;
  r.version = SV_VERSION;
  r.content = "0123456789abcdef";
  std::string note, err;
  EXPECT_TRUE(playableHere("run.svr", r, "0123456789abcdef", note, err));
  EXPECT_TRUE(note.empty());

  r.version = "0.0.1-old";
  EXPECT_TRUE(playableHere("run.svr", r, "0123456789abcdef", note, err));
  EXPECT_EQ(note, "run.svr: recorded by version 0.0.1-old (this is " SV_VERSION
                  "); its content is the same, so it plays");

  EXPECT_FALSE(playableHere("run.svr", r, "fedcba9876543210", note, err));
  EXPECT_EQ(err, "run.svr: recorded by version 0.0.1-old (this is " SV_VERSION
                 ") with other content; it cannot be played here");

  r.version = "\033[31m" + std::string(10000, '9');
  EXPECT_FALSE(playableHere("run.svr", r, "fedcba9876543210", note, err));
  EXPECT_EQ(err.rfind("run.svr: recorded by version \\x1b[31m999", 0), 0u) << err;
  EXPECT_LT(err.size(), 200u);
}

TEST(Replays, TheContentHashFollowsTheContent) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("sv_content_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "scenes");
  std::ofstream(dir / "scenes" / "A.json") << "{}";
  const std::string before = contentHash(dir);
  EXPECT_EQ(contentHash(dir), before);
  std::ofstream(dir / "scenes" / "A.json") << "{ }";
  EXPECT_NE(contentHash(dir), before);
  std::filesystem::remove_all(dir);
  EXPECT_NE(contentHash(kContent), before);
}

}  // namespace
}  // namespace sv
