// The boss: its entry glide and hops, its bursts, and what a hit of the normal shot does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enemies/pigtron.h"
#include "support/world.h"

namespace sv {
namespace {

// The real boss template with stand-in shots, explosions and texts, eight positions in a ring.
std::string bossScene(const std::string& extra = "") {
  std::string positions;
  for (int i = 0; i < 8; ++i)
    positions += ", {\"name\": \"Pos" + std::to_string(i) + "\", \"position\": [" +
                 std::to_string(i * 2 - 7) + ", " + std::to_string(1 + (i % 3)) + "]}";
  return R"({"scene": "T", "objects": [
    {"name": "Boss", "template": "prf_Boss", "position": [0, 9, 50],
     "behaviours": [{"type": "Pigtron", "initPosit": "Entry", "prf_AlnFre": "prf_TestShot",
       "freFrce": 0, "Explo_Hit": "prf_TestExplo", "Explo_BossDeth": "prf_TestSfx",
       "Txt_5pt": "prf_TestShotPB", "Txt_250pt": "prf_FixtureThing",
       "Posit0": "Pos0", "Posit1": "Pos1", "Posit2": "Pos2", "Posit3": "Pos3", "Posit4": "Pos4",
       "Posit5": "Pos5", "Posit6": "Pos6", "Posit7": "Pos7")" +
         extra + R"(}]},
    {"name": "Entry", "position": [1, 2.5]})" +
         positions + "]}";
}

class BossTest : public ::testing::Test {
 protected:
  Pigtron& load(const std::string& extra = "") {
    EXPECT_TRUE(w.loadText(bossScene(extra)));
    boss = w.find("Boss");
    return *boss->get<Pigtron>();
  }
  // A shot of the given tag touching the boss now.
  void hit(const char* tag = "NormalBllt") {
    Object& b = w.game->createObject("Shot");
    b.tag = tag;
    b.localPosition = {0.5f, 1, 3};
    boss->get<Pigtron>()->onTrigger(b);
  }
  bool shown(const char* n) { return w.find(n)->activeSelf(); }
  test::World w;
  Object* boss = nullptr;
};

TEST_F(BossTest, GlidesInThenHopsToADifferentPositionEveryOneAndAHalfOrTwoAndAHalfSeconds) {
  Pigtron& p = load();
  w.run(1.5);
  EXPECT_NEAR(boss->position().y, 9 - (9 - 2.5) / 2, 0.05);  // linear glide
  EXPECT_EQ(boss->position().z, 50);
  w.run(1.55);
  EXPECT_NEAR(boss->position().x, 1, 1e-3);
  EXPECT_NEAR(boss->position().y, 2.5, 1e-3);
  w.run(0.5);  // 3.55 s: the first hop has begun
  ASSERT_TRUE(p.lstPosit);
  Object* last = p.lstPosit.get();
  int hops = 0;
  double lastHop = w.game->time().time;
  for (int i = 0; i < 60 * 60; ++i) {
    w.frames(1);
    if (p.lstPosit.get() == last) continue;
    ++hops;
    const double gap = w.game->time().time - lastHop;
    EXPECT_TRUE(std::abs(gap - 1.5) < 0.05 || std::abs(gap - 2.5) < 0.05) << gap;
    // It arrived where the last hop was headed before setting off again.
    EXPECT_NEAR(boss->position().x, last->position().x, 0.05);
    EXPECT_NE(p.lstPosit.get(), last);
    last = p.lstPosit.get();
    lastHop = w.game->time().time;
  }
  EXPECT_GT(hops, 60 / 2.5 - 1);
}

TEST_F(BossTest, BurstsOfTenVolleysAlternateBetweenOneMuzzleAndTwo) {
  load();
  auto shots = [&] { return w.count("TestShot"); };
  w.run(3.45);
  EXPECT_EQ(shots(), 0);
  for (int i = 0; i < 10 && shots() == 0; ++i) w.frames(1);
  ASSERT_EQ(shots(), 1);
  EXPECT_NEAR(w.game->time().time, 3.5, 0.02);
  const Object* first = w.game->findWithTag("TestShot");
  const Vec3 muzzle = w.find("BossMuzzle0")->position();
  EXPECT_NEAR(first->position().x, muzzle.x, 1e-3);
  EXPECT_NEAR(first->position().y, muzzle.y - 0.25f, 1e-3);
  EXPECT_NEAR(first->position().z, 48, 1e-3);
  w.run(0.8 * 9 + 0.05);  // the rest of the single burst
  EXPECT_EQ(shots(), 10);
  w.run(1.9);  // the pause
  EXPECT_EQ(shots(), 10);
  w.run(0.2);
  EXPECT_EQ(shots(), 12);  // the double burst: two at a time
  w.run(0.8 * 9);
  EXPECT_EQ(shots(), 30);
  w.run(2.1);
  EXPECT_EQ(shots(), 31);  // single again
}

TEST_F(BossTest, ReducedFlashingKeepsTheBossFromFlashingWhiteAndChangesNothingElse) {
  load("");
  w.game->settings().reduceFlashing = true;
  w.frames(1);
  hit();
  w.frames(1);
  EXPECT_EQ(w.S().UI_TextManager.presScre, 5);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(w.find("BossWhite")->opacity(), 0);
    w.frames(1);
  }
}

TEST_F(BossTest, WithEveryVolleyDoubleEachBurstIsTwentyShots) {
  load(", \"isEOZuk\": true");
  w.run(3.55);
  EXPECT_EQ(w.count("TestShot"), 2);
  w.run(0.8 * 9 + 2.1);
  EXPECT_EQ(w.count("TestShot"), 22);
}

TEST_F(BossTest, EachNormalShotScoresFiveFlashesAndShowsDamageTheKillScores250Once) {
  load(", \"damagPnt2\": 2, \"damagPnt3\": 2, \"damagKillPnt\": 3");
  auto& s = w.S();
  s.AppManager.STA_lfeCnt = 3;
  w.frames(1);
  for (const char* d : {"BossDamage0", "BossDamage1", "BossDamage2", "BossDamage3"})
    EXPECT_FALSE(shown(d));
  EXPECT_EQ(w.find("BossWhite")->opacity(), 0);

  hit();  // during the entry glide: counts like any other
  w.frames(1);
  EXPECT_EQ(s.UI_TextManager.presScre, 5);
  EXPECT_TRUE(s.UI_TextManager.chckScreDisplay);
  EXPECT_EQ(s.LifeRefillMgr.LfeRefillVal, 5);
  EXPECT_TRUE(s.LifeRefillMgr.ChkLifeRefillVal);
  EXPECT_TRUE(s.ShpUnlckManager.chkShipUnlcked);
  EXPECT_TRUE(s.Plyer_Contrl.cnFre);
  EXPECT_FALSE(s.MultiScoreManager.plsMulti);  // no charge for the multiplier
  EXPECT_EQ(w.find("Shot"), nullptr);          // the shot is used up
  EXPECT_EQ(w.count("TestExplo"), 1);
  ASSERT_EQ(w.count("TestShotPB"), 1);  // the +5 text, where the shot was
  EXPECT_EQ(w.game->findWithTag("TestShotPB")->position(), (Vec3{0.5f, 1, 3}));
  EXPECT_GT(w.find("BossWhite")->opacity(), 0.9f);  // the flash
  w.run(0.25);
  EXPECT_EQ(w.find("BossWhite")->opacity(), 0);

  // Other shots pass without effect.
  hit("MF_Bllt");
  hit("PB_Bllt");
  w.frames(1);
  EXPECT_EQ(s.UI_TextManager.presScre, 5);
  EXPECT_EQ(w.count("MF_Bllt") + w.count("PB_Bllt"), 2);

  hit();  // two overlays share this count
  w.frames(1);
  EXPECT_TRUE(shown("BossDamage2"));
  EXPECT_TRUE(shown("BossDamage3"));
  EXPECT_FALSE(shown("BossDamage0"));

  // Two shots in the same frame: the first kills, the second still scores its 5.
  hit();
  hit();
  EXPECT_TRUE(s.AppManager.STA_StgClr);
  EXPECT_EQ(s.UI_TextManager.presScre, 5 * 4 + 250);
  EXPECT_EQ(s.LifeRefillMgr.LfeRefillVal, 5 * 4 + 250);
  EXPECT_EQ(w.count("Crate"), 1);    // one +250 text
  EXPECT_EQ(w.count("TestSfx"), 1);  // one death explosion
  w.frames(1);
  EXPECT_EQ(w.find("Boss"), nullptr);
}

TEST_F(BossTest, WithFourLivesTheLifeMeterGetsNothingAndAZeroKillCountNeverKills) {
  load(", \"damagKillPnt\": 0");
  auto& s = w.S();
  s.AppManager.STA_lfeCnt = 4;
  w.frames(1);
  for (int i = 0; i < 30; ++i) hit();
  w.frames(1);
  EXPECT_EQ(s.UI_TextManager.presScre, 150);
  EXPECT_EQ(s.LifeRefillMgr.LfeRefillVal, 0);
  EXPECT_FALSE(s.LifeRefillMgr.ChkLifeRefillVal);
  EXPECT_FALSE(s.AppManager.STA_StgClr);
  EXPECT_NE(w.find("Boss"), nullptr);
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// The meter above the stage shows the hits the boss has left, from full to empty.
TEST_F(BossTest, TheMeterShowsTheHitsLeft) {
  std::string text = bossScene(", \"damagKillPnt\": 3, \"hitsMeter\": \"Meter\"");
  const std::string entry = R"({"name": "Entry")";
  text.replace(text.find(entry), 0, R"({"name": "Meter", "slider": {"value": 0}}, )");
  ASSERT_TRUE(w.loadText(text));
  boss = w.find("Boss");
  w.frames(1);
  const Slider& meter = *w.find("Meter")->slider;
  EXPECT_EQ(meter.max, 3);
  std::vector<float> seen{meter.value};
  for (int i = 0; i < 3; ++i) {
    hit();
    seen.push_back(meter.value);
  }
  EXPECT_EQ(seen, (std::vector<float>{3, 2, 1, 0}));
}

}  // namespace
}  // namespace sv
