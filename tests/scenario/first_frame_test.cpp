// Nothing is drawn before its set-up: the first frame that shows a stage (loaded from the title
// by a key) already has its dialogs and icons hidden, and the first frame that shows a new ship
// has its muzzle markers hidden and its shield at the size its set-up gives it. Read from the
// headless runner's snapshots, which see what a drawing of that frame would.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "../support/world.h"
#include "core/prefs.h"
#include "platform/headless/runner.h"

namespace sv {
namespace {

const nlohmann::json* object(const nlohmann::json& dump, const std::string& name) {
  for (const auto& o : dump["objects"])
    if (o["name"] == name) return &o;
  return nullptr;
}

TEST(FirstFrame, AStageAndANewShipShowOnlyWhatTheirSetUpShows) {
  test::World w;
  w.store.set(keys::UserWatchedGASCRN, 1);
  ASSERT_TRUE(w.load("Title_New_Grn"));
  HeadlessRun run;
  run.frames = 200;
  std::string err;
  ASSERT_TRUE(parseInputScript("30 press return\n", run.events, err));
  for (uint64_t f = 1; f <= run.frames; ++f) run.dumpAt.push_back(f);
  std::ostringstream out;
  run.dump = &out;
  ASSERT_EQ(runHeadless(*w.game, run, err), 0) << err;

  std::istringstream lines(out.str());
  std::string line;
  bool sawStage = false, sawShip = false;
  while (std::getline(lines, line) && !(sawStage && sawShip)) {
    const auto d = nlohmann::json::parse(line);
    if (d["scene"] != "Stage1") continue;
    if (!sawStage) {
      sawStage = true;
      SCOPED_TRACE("the stage's first frame, " + std::to_string(d["frame"].get<int>()));
      for (const char* hidden :
           {"PauseDialog", "MF_Icn", "QF_Icn", "UF_Icn", "PB_Icn", "X5Marker", "ExitConfirm"}) {
        const auto* o = object(d, hidden);
        ASSERT_NE(o, nullptr) << hidden;
        EXPECT_FALSE((*o)["active"].get<bool>()) << hidden;
      }
    }
    if (!object(d, "dply_PB")) continue;
    sawShip = true;
    SCOPED_TRACE("the ship's first frame, " + std::to_string(d["frame"].get<int>()));
    for (const char* marker :
         {"dply_MF_45", "dply_MF_315", "dply_QF0", "dply_QF1", "dply_QF2", "dply_QF3", "dply_PB"})
      EXPECT_FALSE((*object(d, marker))["active"].get<bool>()) << marker;
    // The bubble is authored at 5 x 3.33; the short shield's set-up brings the ring to 1 x 1.
    const auto& scale = (*object(d, "shield_ring"))["scale"];
    EXPECT_NEAR(scale[0].get<double>(), 1.0, 1e-3);
    EXPECT_NEAR(scale[1].get<double>(), 1.0, 1e-2);
  }
  EXPECT_TRUE(sawStage && sawShip);
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// Every stage: the score bar is drawn above the formation (which enters from behind it) and
// below the score texts it carries; the on-screen controls are see-through and drawn under the
// ship, so the ship is never hidden at the edges.
TEST(StageLayout, TheScoreBarCoversTheFormationAndTheControlsNeverHideTheShip) {
  for (const char* stage : {"Stage1", "Stage2", "Stage3", "Stage4", "Stage5", "Stage6"}) {
    SCOPED_TRACE(stage);
    test::World w;
    w.S().AppManager.STA_lfeCnt = 4;
    ASSERT_TRUE(w.load(stage));
    w.run(1);
    Object* bar = w.find("HudBar");
    Object* score = w.find("ScoreText");
    Object* ship = w.game->findWithTag("Player");
    ASSERT_TRUE(bar && score && ship);
    EXPECT_GT(score->position().z, bar->position().z);
    EXPECT_EQ(bar->sprite->color.a, 1.0f) << "solid";
    const float barLow = bar->position().y - 0.25f * bar->worldScale().y * 0.5f;
    EXPECT_LT(barLow, score->position().y - 0.2f) << "under the whole score line";
    for (const char* tag : {"Alien0", "Alien1", "Alien2"}) {
      std::vector<Object*> aliens;
      w.game->findAllWithTag(tag, aliens);
      for (Object* a : aliens) ASSERT_LT(a->position().z, bar->position().z) << a->name;
    }
    for (const char* b : {"BtnLeft", "BtnRight", "BtnFire"}) {
      Object* c = w.find(b);
      ASSERT_NE(c, nullptr) << b;
      EXPECT_LT(c->position().z, ship->position().z) << b;
      EXPECT_LE(c->sprite->color.a, 0.5f) << b;
    }
  }
}

}  // namespace
}  // namespace sv
