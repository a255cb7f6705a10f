// The multiplier meter, the extra-life meter and the floating texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "shots/life_refill_mgr.h"
#include "shots/text_fly_up.h"
#include "support/world.h"

namespace sv {
namespace {

// Drives the meters and texts frame by frame in small scenes written as JSON. A test sets flags
// and sums in the state reached through w.S(), runs frames, then reads back sliders, objects and
// flags. That state outlasts a scene load, so values left from an earlier stage can be planted
// before the first frame, when the set-up runs.
const char* kMultiScene = R"({"scene": "T", "objects": [
  {"name": "Multi", "behaviours": [{"type": "MultiScoreManager", "sldeObject": "Meter",
    "TEXT_X3isAtive": "Marker", "SFX_MultiIs": "prf_TestSfx", "TEXT_X3Bon": "prf_TestExplo"}]},
  {"name": "Meter", "slider": {"min": 0, "max": 1, "value": 0.6}},
  {"name": "Marker", "text": {"text": "x5"}}
]})";

class MultiplierTest : public ::testing::Test {
 protected:
  MultiplierTest() { EXPECT_TRUE(w.loadText(kMultiScene)); }
  float meter() { return w.find("Meter")->slider->value; }
  bool marker() { return w.find("Marker")->activeSelf(); }
  // A hit is a flag, not a count, so raising it twice between two frames charges the meter once,
  // by 0.15.
  void hit() { w.S().MultiScoreManager.plsMulti = true; }
  test::World w;
};

TEST_F(MultiplierTest, SevenQuickHitsStartItOnceWithItsBannerAndSound) {
  auto& st = w.S().MultiScoreManager;
  st.multiIsAlve = true;  // left from another stage
  w.frames(1);
  EXPECT_FALSE(st.multiIsAlve);
  EXPECT_FALSE(marker());
  EXPECT_EQ(meter(), 0);
  for (int i = 0; i < 6; ++i) {
    hit();
    hit();  // two hits in one frame charge once
    w.frames(1);
  }
  // The first frame's drain found the meter empty already.
  EXPECT_NEAR(meter(), 6 * 0.15f - 5 * w.kDt / 10, 1e-4);
  EXPECT_FALSE(st.multiIsAlve);
  // Six hits left the meter just under 0.9; this one adds 0.15, which takes it past the slider's
  // maximum of 1.
  hit();
  w.frames(1);
  EXPECT_TRUE(st.multiIsAlve);
  EXPECT_TRUE(marker());
  EXPECT_EQ(w.count("TestSfx"), 1);
  ASSERT_EQ(w.count("TestExplo"), 1);
  EXPECT_EQ(w.game->findWithTag("TestExplo")->position(), (Vec3{0, 1, 600}));
  w.frames(10);
  EXPECT_EQ(w.count("TestSfx"), 1);
  EXPECT_EQ(w.count("TestExplo"), 1);
}

TEST_F(MultiplierTest, ItRunsTenSecondsWhateverIsHitAndAHitMeanwhileChargesRightAfter) {
  auto& st = w.S().MultiScoreManager;
  st.plsMulti = true;  // a hit left over from before charges on the first frame
  w.frames(1);
  EXPECT_NEAR(meter(), 0.15f, 1e-6);
  w.find("Meter")->setSliderValue(1);
  hit();
  w.frames(1);
  ASSERT_TRUE(st.multiIsAlve);
  const double began = w.game->time().time;
  // The 20-second bound keeps the test from hanging if the multiplier never stops; the 10-second
  // check below then fails.
  while (st.multiIsAlve && w.game->time().time < began + 20) {
    hit();  // hits keep coming; none charges while it runs
    w.frames(1);
  }
  EXPECT_NEAR(w.game->time().time - began, 10, 0.05);
  EXPECT_FALSE(marker());
  // The hit raised before the loop's last frame is still waiting, because the flag stays up while
  // the multiplier runs. The next frame takes it and charges the emptied meter to 0.15.
  EXPECT_TRUE(st.plsMulti);
  w.frames(1);
  EXPECT_NEAR(meter(), 0.15f, 1e-6);
  EXPECT_FALSE(st.plsMulti);
  // Paused: the meter stands.
  w.game->time().timeScale = 0;
  w.frames(30);
  EXPECT_NEAR(meter(), 0.15f, 1e-6);
}

const char* kLifeScene = R"({"scene": "T", "objects": [
  {"name": "Life", "behaviours": [{"type": "LifeRefillMgr", "thisSlder": "Meter",
    "Prf_Txt_ExLfe": "prf_TestExplo", "isFstStg": FIRST}]},
  {"name": "Meter", "slider": {"min": 0, "max": 300}},
  {"name": "Ship", "tag": "Player", "position": [2, -3.9, 5]}
]})";

// Makes the scene valid JSON by filling in FIRST. Without a ship the object stays but loses its
// Player tag. Both words must remain in the scene text, since replace() throws std::out_of_range
// when find() returns npos.
std::string lifeScene(bool first, bool ship = true) {
  std::string s = kLifeScene;
  s.replace(s.find("FIRST"), 5, first ? "true" : "false");
  if (!ship) s.replace(s.find("\"Player\""), 8, "\"Nobody\"");
  return s;
}

// With three lives, 310 gives a life and the sum returns to 0, not to 10. With four, 450 gives
// none and is kept, while the meter reads 0. Without a ship the life is still given, but no text
// appears.
TEST(LifeRefill, TheSumGivesALifeAt300WhileThreeLivesOrFewer) {
  struct Case {
    int lives, sum;
    bool ship;
    bool life;
    int sumAfter;
    float meterAfter;
  };
  const Case cases[] = {
      {3, 299, true, false, 299, 299}, {3, 300, true, true, 0, 0},    {3, 310, true, true, 0, 0},
      {1, 305, false, true, 0, 0},     {4, 450, true, false, 450, 0},
  };
  for (const Case& c : cases) {
    test::World w;
    ASSERT_TRUE(w.loadText(lifeScene(false, c.ship)));
    auto& s = w.S();
    s.AppManager.STA_lfeCnt = c.lives;
    // The set-up has to run before the sum is written, so that the next frame shows the check's
    // work alone.
    w.frames(1);
    s.LifeRefillMgr.LfeRefillVal = c.sum;
    s.LifeRefillMgr.ChkLifeRefillVal = true;
    w.frames(1);
    const std::string what = std::to_string(c.lives) + " lives, " + std::to_string(c.sum);
    EXPECT_FALSE(s.LifeRefillMgr.ChkLifeRefillVal) << what;
    EXPECT_EQ(s.LifeRefillMgr.AddExLfe, c.life) << what;
    EXPECT_EQ(s.LifeRefillMgr.LfeRefillVal, c.sumAfter) << what;
    EXPECT_EQ(w.find("Meter")->slider->value, c.meterAfter) << what;
    EXPECT_EQ(w.count("TestExplo"), c.life && c.ship ? 1 : 0) << what;
    if (c.life && c.ship) {
      EXPECT_EQ(w.game->findWithTag("TestExplo")->position(), (Vec3{2, -3.9f, 5}));
    }
  }
}

TEST(LifeRefill, TheSumCarriesIntoTheNextStageAndTheFirstStageEmptiesIt) {
  test::World w;
  auto& s = w.S();
  s.AppManager.STA_lfeCnt = 2;
  // Written before the load, as a finished stage would leave it; only a first stage may empty it.
  s.LifeRefillMgr.LfeRefillVal = 120;
  s.LifeRefillMgr.AddExLfe = true;  // left over: dropped by the set-up
  ASSERT_TRUE(w.loadText(lifeScene(false)));
  w.frames(1);
  EXPECT_EQ(w.find("Meter")->slider->value, 120);  // shown at once
  EXPECT_FALSE(s.LifeRefillMgr.AddExLfe);
  // 295 and then a 15-point saucer: the life, and the sum starts again at 0, not at 10.
  s.LifeRefillMgr.LfeRefillVal = 295;
  s.LifeRefillMgr.ChkLifeRefillVal = true;
  w.frames(1);
  EXPECT_FALSE(s.LifeRefillMgr.AddExLfe);
  s.LifeRefillMgr.LfeRefillVal += 15;
  s.LifeRefillMgr.ChkLifeRefillVal = true;
  w.frames(1);
  EXPECT_TRUE(s.LifeRefillMgr.AddExLfe);
  EXPECT_EQ(s.LifeRefillMgr.LfeRefillVal, 0);

  s.LifeRefillMgr.LfeRefillVal = 200;
  ASSERT_TRUE(w.loadText(lifeScene(true)));
  w.frames(1);
  EXPECT_EQ(s.LifeRefillMgr.LfeRefillVal, 0);
  EXPECT_EQ(w.find("Meter")->slider->value, 0);
}

// With neither switch the text drifts from (1, 1) to (-0.5, 2.5); with both, the two pulls cancel.
// The drift is complete by 1.5 s but the fade ends at 2 s, so the second reading of y shows that
// the text stops before it has vanished.
TEST(FloatingText, DriftsByItsSwitchesAndFadesOutInTwoSeconds) {
  struct Case {
    bool up, down;
    Vec2 by;
  };
  for (const Case c : {Case{false, false, {-1.5f, 1.5f}}, Case{true, false, {0, 2}},
                       Case{false, true, {0, -2}}, Case{true, true, {0, 0}}}) {
    test::World w;
    ASSERT_TRUE(w.loadText(std::string(R"({"scene": "T", "objects": [
      {"name": "Txt", "position": [1, 1, 40], "text": {"text": "+50"},
       "behaviours": [{"type": "TEXT_FlyUp", "flyUp": )") +
                           (c.up ? "true" : "false") +
                           ", \"flyDown\": " + (c.down ? "true" : "false") + "}]}]}"));
    Object* t = w.find("Txt");
    w.frames(1);  // its set-up: the drift and the fade begin
    w.run(1.0);
    EXPECT_NEAR(t->opacity(), 0.5f, 0.02);
    w.run(0.5);
    EXPECT_NEAR(t->position().x, 1 + c.by.x, 0.01);
    EXPECT_NEAR(t->position().y, 1 + c.by.y, 0.01);
    EXPECT_EQ(t->position().z, 40);
    w.run(0.5);
    EXPECT_NEAR(t->position().y, 1 + c.by.y, 0.01);  // it has stopped
    EXPECT_NEAR(t->opacity(), 0, 0.01);
    EXPECT_NE(w.find("Txt"), nullptr);  // removing it belongs to its template
  }
}

// Awards landing on one spot stack a line apart instead of piling up; one elsewhere stays put.
TEST(FloatingText, TextsLandingOnEachOtherStackALineApart) {
  test::World w;
  ASSERT_TRUE(w.loadText(R"({"scene": "T", "objects": []})"));
  LoadError err;
  TemplateRef t = w.content->templ("Txt_5pt", err);
  ASSERT_TRUE(t) << err.message;
  std::vector<Object*> pile;
  // Two texts, a frame, then two more with no frame between them, so both ways of landing on a
  // taken spot are covered.
  for (int i = 0; i < 4; ++i) {
    pile.push_back(w.game->instantiate(t, {2, 1, 30}));
    if (i == 1) w.frames(1);  // a frame apart or in the same frame
  }
  Object* apart = w.game->instantiate(t, {-5, 1, 30});
  w.frames(1);
  std::vector<float> ys;
  for (Object* o : pile) ys.push_back(o->position().y);
  // Sorted because only the gaps between neighbours matter, not which text ends up on top.
  std::sort(ys.begin(), ys.end());
  for (size_t i = 1; i < ys.size(); ++i)
    EXPECT_GE(ys[i] - ys[i - 1], TEXT_FlyUp::kApartY - 0.05f) << "texts " << i - 1 << ", " << i;
  EXPECT_NEAR(apart->position().y, 1, 0.1f);
}

}  // namespace
}  // namespace sv
