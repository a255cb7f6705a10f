// Every run starts clean: after the title's demo and after PLAY AGAIN the new run shows 0 and
// stores nothing it did not score. Driven through the headless runner as the binary drives it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../support/world.h"
#include "core/autopilot.h"
#include "core/prefs.h"
#include "platform/headless/runner.h"

namespace sv {
namespace {

struct Scripted {
  // Runs the scene for `frames` frames with the script, the autopilot playing the demo as the
  // binary's runner does, and returns the snapshot of the last frame.
  nlohmann::json play(const std::string& scene, uint64_t frames, const std::string& script,
                      uint64_t seed) {
    w.game->random().seed(seed);
    EXPECT_TRUE(w.load(scene));
    HeadlessRun run;
    run.frames = frames;
    std::string err;
    EXPECT_TRUE(parseInputScript(script, run.events, err)) << err;
    run.beforeStep = [this](Game& g) {
      if (shared(g).demo) pilot.drive(g);
    };
    std::ostringstream dump;
    run.dump = &dump;
    run.dumpAt = {frames};
    EXPECT_EQ(runHeadless(*w.game, run, err), 0) << err;
    return nlohmann::json::parse(dump.str());
  }
  std::string text(const std::string& name) {
    Object* o = w.find(name);
    return o && o->text ? o->text->text : "(none)";
  }
  test::World w;
  Autopilot pilot;
};

TEST(FreshRun, AfterTheDemoTheNewRunShowsZeroAndTheDemoScoresNoBest) {
  Scripted r;
  r.w.store.set(keys::UserWatchedGASCRN, 1);
  // The title's demo starts after 20 s and scores; a key ends it; Return plays.
  const auto last = r.play("Title_New_Grn", 4700, "4200 press a\n4500 press return\n", 3);
  ASSERT_EQ(last["scene"], "Stage1");
  EXPECT_EQ(r.text("ScoreText"), "000000");
  EXPECT_EQ(r.text("BestText"), "000000");
  EXPECT_EQ(r.w.store.get(keys::TopScore), 0);
  for (auto k : {keys::Shp1Unlck, keys::Shp2Unlck}) EXPECT_EQ(r.w.store.get(k), 0) << k;
  EXPECT_EQ(r.w.S().AppManager.STA_lfeCnt, 4);
  // Nothing the demo's autopilot held is still down.
  EXPECT_FALSE(r.w.game->input().held("a"));
  EXPECT_FALSE(r.w.game->input().held("d"));
}

TEST(FreshRun, AnyKeyEndsTheDemo) {
  for (const char* key : {"x", "q", "7", "tab", "other"}) {
    SCOPED_TRACE(key);
    Scripted r;
    r.w.store.set(keys::UserWatchedGASCRN, 1);
    const auto before = r.play("Title_New_Grn", 1300, "", 5);
    ASSERT_EQ(before["scene"], "Stage1");
    ASSERT_TRUE(r.w.S().demo);
    HeadlessRun more;
    more.frames = 60;
    std::string err;
    ASSERT_TRUE(parseInputScript(std::string("1 press ") + key + "\n", more.events, err)) << err;
    EXPECT_EQ(runHeadless(*r.w.game, more, err), 0) << err;
    EXPECT_EQ(r.w.game->sceneName(), "Title_New_Grn");
    EXPECT_FALSE(r.w.S().demo);
  }
}

TEST(FreshRun, PlayAgainAfterAGameOverStartsAtZeroOnScreen) {
  Scripted r;
  r.w.store.set(keys::TopScore, 900);
  ASSERT_TRUE(r.w.load("Stage1"));
  r.w.run(4);
  auto& s = r.w.S();
  s.UI_TextManager.presScre = 651;
  s.UI_TextManager.chckScreDisplay = true;
  s.AppManager.STA_lfeCnt = 1;
  s.AppManager.lfeMinus = true;  // the last life
  r.w.frames(2);
  ASSERT_EQ(s.AppManager.STA_lfeCnt, 0);
  ASSERT_TRUE(r.w.find("GameOver")->activeInHierarchy());
  ObjRef oldPanel(r.w.find("GameOver"));
  r.w.game->input().tapKey("return");  // PLAY AGAIN
  for (int f = 0; f < 120 && oldPanel; ++f) r.w.frames(1);
  ASSERT_FALSE(oldPanel) << "PLAY AGAIN did not load a new stage";
  r.w.frames(1);
  // The first frame of the new stage already shows the new run.
  EXPECT_EQ(r.text("ScoreText"), "000000");
  EXPECT_EQ(r.text("BestText"), "000900");
  EXPECT_EQ(r.w.store.get(keys::TopScore), 900);
}

}  // namespace
}  // namespace sv
