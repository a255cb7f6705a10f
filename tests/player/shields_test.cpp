// Shields: the ship's bubble at every spawn, the long bubble a request or a shield pickup
// starts, and the shield areas that fade by themselves.
#include <gtest/gtest.h>

#include "support/world.h"

namespace sv {
namespace {

class ShieldTest : public ::testing::Test {
 protected:
  // A ship with its bubble, as a template so it can spawn again.
  TemplateRef ship(bool runAtSpawn) {
    LoadError err;
    auto t = w.content->parseTemplate(std::string(R"({"tag": "Player", "children": [
      {"name": "Ring", "tag": "Sheld", "sprite": {"picture": "shield_ring"},
       "collider": {"size": [1.5, 1.25], "trigger": true},
       "behaviours": [{"type": "SW_Shield", "SFX_ShldAve": "prf_TestSfx", "isRspnChpr": )") +
                                          (runAtSpawn ? "true" : "false") + "}]}]}",
                                      runAtSpawn ? "ShipWithShield" : "ShipIdleShield", err);
    EXPECT_TRUE(t) << err.message;
    return t;
  }
  Object* spawn(bool runAtSpawn) {
    Object* s = w.game->instantiate(ship(runAtSpawn), {0, -3.9f, 0});
    w.frames(1);
    return s->findChild("Ring");
  }
  static Vec2 scale(Object* o) { return o->localScale.xy(); }
  static bool drawn(Object* o) { return o->sprite->enabled; }

  test::World w;
};

TEST_F(ShieldTest, EverySpawnShowsTheBubbleForASecondThenShrinksItAway) {
  ASSERT_TRUE(w.loadText(R"({"scene": "T", "objects": []})"));
  auto& app = w.S().AppManager;
  for (int n = 1; n <= 2; ++n) {
    app.SW_Shd = true;  // a request left over is taken by the spawn shield
    Object* ring = spawn(true);
    EXPECT_EQ(scale(ring), (Vec2{0.2f, 0.3f}));
    EXPECT_TRUE(drawn(ring));
    EXPECT_TRUE(app.Shld_IsAct);
    EXPECT_FALSE(app.SW_Shd);
    EXPECT_EQ(w.count("TestSfx"), n);  // one sound per spawn
    w.run(0.95);
    EXPECT_NEAR(scale(ring).x, 0.2f, 1e-4);
    w.run(1.0);  // halfway through the shrink
    EXPECT_NEAR(scale(ring).x, 0.1f, 0.01);
    EXPECT_NEAR(scale(ring).y, 0.15f, 0.01);
    EXPECT_TRUE(app.Shld_IsAct);
    w.run(1.1);
    EXPECT_FALSE(drawn(ring));
    EXPECT_FALSE(app.Shld_IsAct);
    EXPECT_NEAR(scale(ring).x, 0, 0.01);
    EXPECT_EQ(w.count("TestSfx"), n);
    w.game->destroy(*ring->parent());
    w.frames(1);
  }
}

TEST_F(ShieldTest, AnIdleBubbleWaitsForARequestAndThenRunsTheLongShield) {
  ASSERT_TRUE(w.loadText(R"({"scene": "T", "objects": []})"));
  auto& app = w.S().AppManager;
  Object* ring = spawn(false);
  EXPECT_FALSE(drawn(ring));
  EXPECT_FALSE(app.Shld_IsAct);
  EXPECT_EQ(w.count("TestSfx"), 0);

  // While another shield runs, the request waits.
  app.Shld_IsAct = true;
  app.SW_Shd = true;
  w.frames(5);
  EXPECT_FALSE(drawn(ring));
  EXPECT_TRUE(app.SW_Shd);
  app.Shld_IsAct = false;
  w.frames(1);
  EXPECT_TRUE(drawn(ring));
  EXPECT_FALSE(app.SW_Shd);
  EXPECT_EQ(w.count("TestSfx"), 1);
  w.run(3.9);
  EXPECT_NEAR(scale(ring).y, 0.3f, 1e-4);  // full size for 4 s
  w.run(1.1);
  EXPECT_NEAR(scale(ring).y, 0.15f, 0.01);
  EXPECT_TRUE(app.Shld_IsAct);
  w.run(1.1);
  EXPECT_FALSE(drawn(ring));
  EXPECT_FALSE(app.Shld_IsAct);
}

TEST_F(ShieldTest, AShieldPickupStartsTheLongShieldOnceNoShieldRuns) {
  ASSERT_TRUE(w.loadText(R"({"scene": "T", "objects": []})"));
  auto& app = w.S().AppManager;
  auto& ship = w.S().Plyer_Contrl;
  Object* ring = spawn(true);  // the spawn shield runs for 3 s
  ship.SW_SH_Trigger = true;
  w.run(2.0);
  EXPECT_TRUE(ship.SW_SH_Trigger);  // waits for the spawn shield to end
  EXPECT_EQ(w.count("TestSfx"), 1);
  w.run(1.1);
  EXPECT_FALSE(ship.SW_SH_Trigger);
  EXPECT_TRUE(app.Shld_IsAct);
  EXPECT_TRUE(drawn(ring));
  EXPECT_EQ(w.count("TestSfx"), 2);
  w.run(5.9);
  EXPECT_TRUE(app.Shld_IsAct);  // the long one: 6 s
  w.run(0.2);
  EXPECT_FALSE(app.Shld_IsAct);
}

TEST_F(ShieldTest, ShieldAreasFadeOnTheirOwnTimings) {
  ASSERT_TRUE(w.loadText(R"({"scene": "T", "objects": [
    {"name": "Short", "tag": "Sheld", "sprite": {"picture": "shield"},
     "behaviours": [{"type": "Sheld", "SFX_SheldDown": "prf_TestSfx"}]},
    {"name": "Long", "tag": "Sheld", "sprite": {"picture": "shield", "color": [1, 1, 1, 0.3]},
     "behaviours": [{"type": "Sheld", "isSWsheld": true, "SFX_SheldDown": "prf_TestExplo"}]}
  ]})"));
  Object* longOne = w.find("Long");
  w.frames(1);
  EXPECT_EQ(longOne->opacity(), 1);  // fully there at once
  w.run(1.9);
  EXPECT_EQ(w.count("TestSfx"), 0);
  EXPECT_NEAR(w.find("Short")->opacity(), 1, 1e-4);
  w.run(0.2);
  EXPECT_EQ(w.count("TestSfx"), 1);  // its sound as it starts to fade
  w.run(0.4);
  EXPECT_NEAR(w.find("Short")->opacity(), 0.5f, 0.05);
  w.run(0.55);
  EXPECT_EQ(w.find("Short"), nullptr);  // gone at 3 s

  w.run(6.9);  // 9.95 s
  EXPECT_EQ(w.count("TestExplo"), 0);
  EXPECT_EQ(longOne->opacity(), 1);
  w.run(0.1);
  EXPECT_EQ(w.count("TestExplo"), 1);
  w.run(1.0);  // 11.05 s: dimmed, still on
  EXPECT_NEAR(longOne->opacity(), 0.8f, 0.01);
  EXPECT_TRUE(longOne->activeSelf());
  w.run(0.1);
  EXPECT_FALSE(longOne->activeSelf());
  EXPECT_NE(w.find("Long"), nullptr);  // switched off, not removed
}

}  // namespace
}  // namespace sv
