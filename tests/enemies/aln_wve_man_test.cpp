#include "enemies/aln_wve_man.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/world.h"
#include "wave_scene.h"

namespace sv::test {
namespace {

constexpr float kStep = 10.2f / 40;  // one step down with the stage's top and floor

// Runs the world on to a time since its start.
void runTo(World& w, double t) { w.run(t - w.game->time().time); }

AlnWveMan& wave(World& w) { return *w.behaviour<AlnWveMan>("Wave"); }

TEST(AlnWveManTest, SetUpMeasuresThePlayfieldCountsShownAliensAndClearsItsFlags) {
  World w;
  auto& s = w.S().AlnWveMan;
  s.cgeDirec = s.isMveDn = s.HitBasPlyr = true;
  s.St_WveSpd = s.St_FreSped = 99;
  ASSERT_TRUE(w.loadText(waveScene("[0, 3, 0]", R"("spd": 1.5, "freSpd": 2.5)",
                                   R"({"tag": "Alien0"}, {"tag": "Alien1"}, {"tag": "Alien2"},
                                      {"tag": "Alien0", "active": false})")));
  w.frames(1);

  EXPECT_FLOAT_EQ(wave(w).dection, 21);  // positive: the first sweep goes right
  EXPECT_FLOAT_EQ(wave(w).vertIncrement, kStep);
  EXPECT_EQ(s.AlnCnt, 3);  // the hidden alien does not count
  EXPECT_EQ(wave(w).Al1_Amount.size(), 1u);
  EXPECT_EQ(wave(w).Al2_Amount.size(), 1u);
  EXPECT_EQ(wave(w).Al3_Amount.size(), 1u);
  EXPECT_FLOAT_EQ(s.St_WveSpd, 1.5f);
  EXPECT_FLOAT_EQ(s.St_FreSped, 2.5f);
  EXPECT_FALSE(s.cgeDirec);
  EXPECT_FALSE(s.isMveDn);
  EXPECT_FALSE(s.HitBasPlyr);
  EXPECT_FALSE(w.S().AppManager.STA_StgClr);
}

TEST(AlnWveManTest, AWaveWithNoShownAlienClearsTheStageAtOnce) {
  World w;
  ASSERT_TRUE(
      w.loadText(waveScene("[0, 3, 0]", R"("spd": 1)", R"({"tag": "Alien2", "active": false})")));
  w.frames(1);
  EXPECT_EQ(w.S().AlnWveMan.AlnCnt, 0);
  EXPECT_TRUE(w.S().AppManager.STA_StgClr);
}

TEST(AlnWveManTest, EntrySlidesStraightDownBetweenTwoAndThreeSecondsWithTheOpeningSounds) {
  World w;
  ASSERT_TRUE(w.loadText(waveScene("[2, 8, 0]", R"("spd": 1, "fstWvePos": "Entry",
      "SFX_WveEnt": "prf_TestEnemySfx0", "SFX_StgIdntShke": "prf_TestEnemySfx1")",
                                   plainAliens(1))));
  Object* f = w.find("Wave");

  runTo(w, 0.9);
  EXPECT_EQ(w.count("TestEnemySfx1"), 0);
  runTo(w, 1.1);
  EXPECT_EQ(w.count("TestEnemySfx1"), 1);  // the title shake
  runTo(w, 1.95);
  EXPECT_FLOAT_EQ(f->position().y, 8);
  EXPECT_EQ(w.count("TestEnemySfx0"), 0);
  runTo(w, 2.5);
  EXPECT_NEAR(f->position().y, 5.5, 0.1);  // linear: half way at half time
  EXPECT_EQ(w.count("TestEnemySfx0"), 1);  // the wave entry
  // A sound is made where its template puts it.
  EXPECT_EQ(w.game->findWithTag("TestEnemySfx0")->position(), (Vec3{1, 2, 3}));
  runTo(w, 3.1);
  EXPECT_FLOAT_EQ(f->position().y, 3);
  EXPECT_FLOAT_EQ(f->position().x, 2);
  EXPECT_EQ(w.count("TestEnemySfx0"), 1);
  EXPECT_EQ(w.count("TestEnemySfx1"), 1);
}

TEST(AlnWveManTest, SweepRunsOnlyWhilePlayingAndNotSteppingDown) {
  World w;
  ASSERT_TRUE(w.loadText(waveScene("[0, 3, 0]", R"("spd": 2)", plainAliens(1))));
  Object* f = w.find("Wave");

  w.run(1);
  EXPECT_FLOAT_EQ(f->position().x, 0);  // waiting for play

  w.S().AppManager.inPly = true;
  w.run(2);
  EXPECT_NEAR(f->position().x, 21.0 / 240 * 2 * 2, 0.01);  // span / 240 x spd per second

  const float x = f->position().x;
  w.S().AlnWveMan.isMveDn = true;
  w.run(1);
  EXPECT_FLOAT_EQ(f->position().x, x);
  EXPECT_FLOAT_EQ(f->position().y, 3);
}

// A reversal is carried out whether or not play runs; only the sweep afterwards needs play.
TEST(AlnWveManTest, ReversalPausesStepsDownOnceAndTurnsTheSweep) {
  for (bool inPly : {true, false}) {
    SCOPED_TRACE(inPly ? "playing" : "halted");
    World w;
    ASSERT_TRUE(w.loadText(waveScene("[0, 3, 0]", R"("spd": 2)", plainAliens(1))));
    Object* f = w.find("Wave");
    w.S().AppManager.inPly = inPly;
    w.run(0.5);

    w.S().AlnWveMan.cgeDirec = true;
    w.frames(1);
    EXPECT_FALSE(w.S().AlnWveMan.cgeDirec);
    EXPECT_TRUE(w.S().AlnWveMan.isMveDn);
    EXPECT_FLOAT_EQ(wave(w).dection, -21);
    const Vec3 at = f->position();

    w.run(0.15);
    EXPECT_FLOAT_EQ(f->position().y, at.y);  // the sink waits 0.2 s
    w.run(0.3);
    EXPECT_NEAR(f->position().y, at.y - kStep, 1e-4);
    EXPECT_FLOAT_EQ(f->position().x, at.x);
    EXPECT_TRUE(w.S().AlnWveMan.isMveDn);
    w.run(0.1);
    EXPECT_FALSE(w.S().AlnWveMan.isMveDn);  // cleared 0.5 s after the step began

    w.run(1);
    if (inPly)
      EXPECT_LT(f->position().x, at.x - 0.1);  // now sweeping left
    else
      EXPECT_FLOAT_EQ(f->position().x, at.x);
    EXPECT_NEAR(f->position().y, at.y - kStep, 1e-4);
  }
}

TEST(AlnWveManTest, ASecondRequestWhileSteppingDownTurnsBackAndStepsAgain) {
  World w;
  ASSERT_TRUE(w.loadText(waveScene("[0, 3, 0]", R"("spd": 2)", plainAliens(1))));
  w.S().AppManager.inPly = true;
  w.frames(1);
  w.S().AlnWveMan.cgeDirec = true;
  w.run(0.1);
  w.S().AlnWveMan.cgeDirec = true;  // a left-bound contact is not held back by isMveDn
  w.run(1);
  EXPECT_FLOAT_EQ(wave(w).dection, 21);
  EXPECT_NEAR(w.find("Wave")->position().y, 3 - 2 * kStep, 1e-4);
}

struct ThresholdCase {
  const char* name;
  const char* checks;  // Chk_1 .. Chk_5
  bool taken[5];
  float spd, freSpd;
};

// Six aliens at set-up; threshold N carries speed 10 N and fire bound N.
TEST(AlnWveManTest, SetUpTakesTheThresholdsItsCountHasAlreadyReached) {
  const ThresholdCase cases[] = {
      {"none reached",
       R"("Chk_1": 5, "Chk_2": 4, "Chk_3": 3, "Chk_4": 2, "Chk_5": 1)",
       {false, false, false, false, false},
       1,
       9},
      {"equal count reaches", R"("Chk_1": 6)", {true, false, false, false, false}, 10, 1},
      {"two at once, last wins",
       R"("Chk_1": 8, "Chk_2": 6, "Chk_3": 3, "Chk_4": 2, "Chk_5": 1)",
       {true, true, false, false, false},
       20,
       2},
  };
  const std::string values =
      R"("spd": 1, "freSpd": 9, "spd_1": 10, "spd_2": 20, "spd_3": 30, "spd_4": 40,
         "spd_5": 50, "freSpd_1": 1, "freSpd_2": 2, "freSpd_3": 3, "freSpd_4": 4, "freSpd_5": 5, )";
  for (const ThresholdCase& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    ASSERT_TRUE(w.loadText(waveScene("[0, 3, 0]", values + c.checks, plainAliens(6))));
    w.frames(1);
    const AlnWveMan& m = wave(w);
    const bool taken[] = {m.Chk1_Comp, m.Chk2_Comp, m.Chk3_Comp, m.Chk4_Comp, m.Chk5_Comp};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(taken[i], c.taken[i]) << "threshold " << i + 1;
    EXPECT_FLOAT_EQ(w.S().AlnWveMan.St_WveSpd, c.spd);
    EXPECT_FLOAT_EQ(w.S().AlnWveMan.St_FreSped, c.freSpd);
  }
}

// The thresholds are authored out of order here, so that one taken twice would show.
TEST(AlnWveManTest, RecountsAfterKillsTakeEachThresholdOnceAndClearTheStageWhenEmpty) {
  World w;
  ASSERT_TRUE(w.loadText(waveScene("[0, 3, 0]", R"("spd": 1, "freSpd": 9,
      "Chk_1": 2, "spd_1": 10, "freSpd_1": 1, "Chk_2": 5, "spd_2": 20, "freSpd_2": 2)",
                                   plainAliens(6))));
  auto& s = w.S().AlnWveMan;
  w.frames(1);
  ASSERT_EQ(s.AlnCnt, 6);
  auto kill = [&](std::vector<const char*> names) {
    for (const char* n : names) w.game->destroy(*w.find(n));
    s.cntAlNow = true;
  };

  kill({"A0", "A1"});  // two in one frame: one request
  w.frames(1);
  EXPECT_FALSE(s.cntAlNow);
  EXPECT_EQ(s.AlnCnt, 6);  // the recount waits for the objects to be gone
  w.run(0.12);
  EXPECT_EQ(s.AlnCnt, 4);
  EXPECT_FLOAT_EQ(s.St_WveSpd, 20);
  EXPECT_FLOAT_EQ(s.St_FreSped, 2);
  EXPECT_FLOAT_EQ(wave(w).spd, 20);

  kill({"A2", "A3"});
  w.run(0.15);
  EXPECT_EQ(s.AlnCnt, 2);
  EXPECT_FLOAT_EQ(s.St_WveSpd, 10);  // threshold 2 is not taken again
  EXPECT_FLOAT_EQ(s.St_FreSped, 1);
  EXPECT_FALSE(w.S().AppManager.STA_StgClr);

  kill({"A4", "A5"});
  w.run(0.15);
  EXPECT_EQ(s.AlnCnt, 0);
  EXPECT_TRUE(w.S().AppManager.STA_StgClr);

  w.S().AppManager.STA_StgClr = false;
  s.cntAlNow = true;
  w.run(0.15);
  EXPECT_TRUE(w.S().AppManager.STA_StgClr);  // every empty recount raises it again
}

TEST(AlnWveManTest, MarchSoundsAlternateAtTheWavePaceAndOnlyDuringPlay) {
  World w;
  // Speed 4: one march sound every 20 / 4 = 5 s of play.
  ASSERT_TRUE(w.loadText(waveScene("[0, 3, 0]", R"("spd": 4,
      "SFX_AlnWve0": "prf_TestEnemySfx0", "SFX_AlnWve1": "prf_TestEnemySfx1")",
                                   plainAliens(1))));
  auto heard = [&] { return std::vector<int>{w.count("TestEnemySfx0"), w.count("TestEnemySfx1")}; };
  w.S().AppManager.inPly = true;
  w.run(3);
  w.S().AppManager.inPly = false;
  w.run(20);  // the timer stands still
  EXPECT_EQ(heard(), (std::vector<int>{0, 0}));
  w.S().AppManager.inPly = true;
  w.run(1.9);
  EXPECT_EQ(heard(), (std::vector<int>{0, 0}));
  w.run(0.2);
  EXPECT_EQ(heard(), (std::vector<int>{1, 0}));
  w.run(4.8);
  EXPECT_EQ(heard(), (std::vector<int>{1, 0}));
  w.run(0.3);
  EXPECT_EQ(heard(), (std::vector<int>{1, 1}));
  w.run(5);
  EXPECT_EQ(heard(), (std::vector<int>{2, 1}));
}

TEST(AlnWveManTest, NoMarchWithoutAliensOrWithoutSpeed) {
  struct Case {
    const char* name;
    const char* spd;
    int aliens;
  };
  for (const Case& c : {Case{"no alien", "4", 0}, Case{"speed 0", "0", 1}}) {
    SCOPED_TRACE(c.name);
    World w;
    ASSERT_TRUE(w.loadText(waveScene(
        "[0, 3, 0]",
        std::string(
            R"("SFX_AlnWve0": "prf_TestEnemySfx0", "SFX_AlnWve1": "prf_TestEnemySfx1", "spd": )") +
            c.spd,
        plainAliens(c.aliens))));
    w.S().AppManager.inPly = true;
    w.run(30);
    EXPECT_EQ(w.count("TestEnemySfx0") + w.count("TestEnemySfx1"), 0);
  }
}

// Through the physics world: the formation carries its aliens into the right bound.
TEST(AlnWveManTest, AColumnReachingTheRightBoundTurnsTheWaveOnce) {
  const std::string alien = R"({"tag": "Alien0", "position": [%X, %Y, 0],
      "sprite": {"picture": "alien0_a"}, "body": {"type": "kinematic"},
      "collider": {"size": [0.7, 0.46]},
      "behaviours": [{"type": "AlienAnimate", "st_Img": "alien0_a", "Al_Img": "alien0_b"}]})";
  auto at = [&](const char* x, const char* y) {
    std::string s = alien;
    s.replace(s.find("%X"), 2, x);
    s.replace(s.find("%Y"), 2, y);
    return s;
  };
  World w;
  // Two aliens in the outer column, one further in; 21 / 240 x 20 = 1.75 units a second.
  ASSERT_TRUE(
      w.loadText(waveScene("[8, 3, 0]", R"("spd": 20, "freSpd": 1000)",
                           at("1", "0") + ", " + at("1", "-1") + ", " + at("-1", "0"), "", true)));
  w.S().AppManager.inPly = true;
  Object* f = w.find("Wave");
  float furthest = 0;
  for (int i = 0; i < 90; ++i) {
    w.frames(1);
    furthest = std::max(furthest, f->position().x);
  }
  EXPECT_FLOAT_EQ(wave(w).dection, -21);
  EXPECT_NEAR(f->position().y, 3 - kStep, 1e-4);  // one step, though two aliens touched
  EXPECT_FALSE(w.S().AlnWveMan.isMveDn);
  EXPECT_LT(furthest, 8.7f);  // turned as the outer column's edge met the bound's edge (10)
  EXPECT_LT(f->position().x, furthest - 0.1f);
}

}  // namespace
}  // namespace sv::test
