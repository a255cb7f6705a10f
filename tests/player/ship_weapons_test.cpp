// The ship's volleys, the special firing modes and their timing, with stand-in shots (which
// never hit anything), and one flight of real bullets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../support/world.h"

namespace sv {
namespace {

// A weightless ship at the origin's x, its fire button, and the side bounds it looks up.
const char* kRange = R"({"scene": "Range", "objects": [
  {"name": "L", "tag": "L_Bnd", "position": [-10.5, 0, 0]},
  {"name": "R", "tag": "R_Bnd", "position": [10.5, 0, 0]},
  {"name": "Ship", "template": "prf_TestShip", "position": [0, -3.9, 0], "body": {"gravityScale": 0}},
  {"name": "Pad", "behaviours": [{"type": "CtrlButtons"}]},
  {"name": "FireBtn", "button": {"onPress": ["Pad.Fyre"]}}
]})";

struct Range {
  test::World w;
  PlyerContrlState& p;
  explicit Range(int ship = 0) : p(w.S().Plyer_Contrl) {
    w.store.set("ShipSlec", ship);
    EXPECT_TRUE(w.loadText(kRange));
    w.frames(1);
  }
  void space() {
    w.game->input().tapKey("space");
    w.frames(1);
  }
  void button() {
    w.game->input().pressButton(*w.find("FireBtn"));
    w.frames(1);
    w.game->input().releaseButton(*w.find("FireBtn"));
  }
  // x of every stand-in shot of this tag, left to right (the ship stands at x = 0).
  std::vector<float> xs(const char* tag = "TestShot") {
    std::vector<Object*> v;
    w.game->findAllWithTag(tag, v);
    std::vector<float> out;
    for (Object* o : v) out.push_back(o->position().x);
    std::sort(out.begin(), out.end());
    return out;
  }
  bool shown(const char* marker) { return w.find(marker)->activeSelf(); }
};

TEST(ShipWeaponsTest, NewShipStartsLoadedWithNoModeOnAndOnlyTheNormalMuzzleShown) {
  test::World w;
  auto& p = w.S().Plyer_Contrl;
  p.SW_SH_Trigger = p.SW_MF_Trigger = p.SW_PB_Trigger = p.SW_QF_Trigger = p.SW_UF_Trigger = true;
  p.MF_Actve = p.PB_Actve = p.QF_Actve = p.UF_Actve = true;
  p.cnFre = false;
  w.S().CtrlButtons.MveLft = true;  // the controls are not the ship's to reset
  ASSERT_TRUE(w.loadText(kRange));
  w.frames(1);
  EXPECT_FALSE(p.SW_SH_Trigger || p.SW_MF_Trigger || p.SW_PB_Trigger || p.SW_QF_Trigger ||
               p.SW_UF_Trigger);
  EXPECT_FALSE(p.MF_Actve || p.PB_Actve || p.QF_Actve || p.UF_Actve);
  EXPECT_TRUE(p.cnFre);
  EXPECT_TRUE(w.S().CtrlButtons.MveLft);
  EXPECT_TRUE(w.find("dply_NrmlFre")->activeSelf());
  for (const char* m :
       {"dply_MF_45", "dply_MF_315", "dply_QF0", "dply_QF1", "dply_QF2", "dply_QF3", "dply_PB"})
    EXPECT_FALSE(w.find(m)->activeSelf()) << m;
}

// The space key fires the chosen ship's pattern; the on-screen button always the middle shot.
TEST(ShipWeaponsTest, NormalShotFollowsTheChosenShipOnTheKeyOnly) {
  const std::vector<float> middle{0}, sides{-0.3f, 0.3f}, three{-0.3f, 0, 0.3f}, none{};
  struct Case {
    int ship;
    std::vector<float> key;
  } cases[] = {{0, middle}, {1, middle}, {2, sides}, {3, sides}, {4, three}, {9, none}};
  for (const Case& c : cases) {
    for (bool onButton : {false, true}) {
      SCOPED_TRACE(testing::Message() << "ship " << c.ship << (onButton ? " button" : " key"));
      Range r(c.ship);
      onButton ? r.button() : r.space();
      const auto& want = onButton ? middle : c.key;
      std::vector<float> got = r.xs();
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5);
      EXPECT_EQ(r.w.count("TestSfx"), want.empty() ? 0 : 1);
      EXPECT_FALSE(r.shown("dply_NrmlFre"));
      EXPECT_FALSE(r.p.cnFre);
      EXPECT_FALSE(r.w.S().CtrlButtons.Fre);
    }
  }
}

TEST(ShipWeaponsTest, ButtonPressWaitsForTheNextChanceAndAKeyPressIsLost) {
  Range r;
  r.p.cnFre = false;
  r.space();
  r.button();
  r.w.frames(5);
  EXPECT_EQ(r.xs().size(), 0u);
  EXPECT_TRUE(r.w.S().CtrlButtons.Fre) << "kept waiting";

  r.p.cnFre = true;  // the bullet in flight was used up
  r.w.frames(1);
  EXPECT_EQ(r.xs().size(), 1u);
  EXPECT_FALSE(r.w.S().CtrlButtons.Fre);
  r.p.cnFre = true;
  r.w.frames(5);
  EXPECT_EQ(r.xs().size(), 1u) << "the space press was not kept";
}

TEST(ShipWeaponsTest, UnlimitedFireShootsOnEveryPressAndKeepsTheMuzzleShown) {
  Range r;
  r.p.UF_Actve = true;
  for (int i = 0; i < 3; ++i) r.space();
  r.button();
  EXPECT_EQ(r.xs().size(), 4u);
  EXPECT_TRUE(r.p.cnFre);
  EXPECT_TRUE(r.shown("dply_NrmlFre"));
}

TEST(ShipWeaponsTest, ThreeWayAndFourWayTogetherFireSevenBulletsAndTwoSounds) {
  Range r;
  r.p.MF_Actve = r.p.QF_Actve = true;
  r.w.frames(1);  // the markers of both modes are shown while loaded
  for (const char* m : {"dply_NrmlFre", "dply_MF_45", "dply_MF_315", "dply_QF0", "dply_QF3"})
    EXPECT_TRUE(r.shown(m)) << m;
  r.space();

  std::vector<float> want{-0.45f, -0.3f, -0.15f, 0, 0.15f, 0.3f, 0.45f};
  std::vector<float> got = r.xs();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5);
  EXPECT_EQ(r.w.count("TestSfx"), 2);
  // The side bullets of the three-way shot are tilted: +25 degrees heads up and to the left.
  std::vector<Object*> shots;
  r.w.game->findAllWithTag("TestShot", shots);
  for (Object* s : shots) {
    const float x = s->position().x;
    const float tilt = std::abs(x + 0.3f) < 1e-4 ? 25 : std::abs(x - 0.3f) < 1e-4 ? 335 : 0;
    EXPECT_FLOAT_EQ(s->worldRotationZ(), tilt) << "at x " << x;
  }
  for (const char* m : {"dply_NrmlFre", "dply_MF_45", "dply_MF_315", "dply_QF0", "dply_QF1",
                        "dply_QF2", "dply_QF3"})
    EXPECT_FALSE(r.shown(m)) << m;
  EXPECT_FALSE(r.p.cnFre);
}

TEST(ShipWeaponsTest, PowerShotFiresOnceFromTheMiddleAndThenTheShipFiresNormally) {
  Range r;
  r.p.PB_Actve = true;
  r.w.frames(1);
  EXPECT_TRUE(r.shown("dply_PB"));
  r.space();
  EXPECT_EQ(r.xs().size(), 0u) << "no normal shot with a power shot loaded";
  ASSERT_EQ(r.xs("TestShotPB").size(), 1u);
  EXPECT_NEAR(r.xs("TestShotPB")[0], 0, 1e-5);
  EXPECT_EQ(r.w.count("TestSfx"), 1);
  EXPECT_FALSE(r.shown("dply_PB"));
  EXPECT_FALSE(r.p.PB_Actve);
  EXPECT_FALSE(r.p.cnFre);
  EXPECT_TRUE(r.w.S().SpecialWeaponManager.tnOffIcns);

  r.p.cnFre = true;
  r.space();
  EXPECT_EQ(r.xs().size(), 1u);
  EXPECT_EQ(r.xs("TestShotPB").size(), 1u);
}

// The first special-weapon time to run out ends every mode, also one picked up later, and
// unloads a power shot that was never fired.
TEST(ShipWeaponsTest, SpecialTimeEndsEveryModeAndFiringResumesASecondLater) {
  Range r;
  auto& icons = r.w.S().SpecialWeaponManager;
  r.p.MF_Actve = r.p.SW_MF_Trigger = true;
  r.p.PB_Actve = r.p.SW_PB_Trigger = true;
  r.w.frames(1);
  EXPECT_FALSE(r.p.SW_MF_Trigger);
  EXPECT_TRUE(r.p.SW_PB_Trigger) << "the power shot has no time limit";
  r.w.run(2);
  r.p.QF_Actve = r.p.SW_QF_Trigger = true;
  r.w.frames(1);
  EXPECT_TRUE(r.shown("dply_QF0"));
  EXPECT_TRUE(r.shown("dply_PB"));
  icons.tnOffIcns = false;

  r.w.run(0.45);
  EXPECT_TRUE(r.p.MF_Actve && r.p.QF_Actve && r.p.PB_Actve);
  r.w.run(0.1);
  EXPECT_FALSE(r.p.MF_Actve || r.p.QF_Actve || r.p.PB_Actve || r.p.UF_Actve);
  EXPECT_FALSE(r.p.SW_PB_Trigger);
  for (const char* m : {"dply_MF_45", "dply_MF_315", "dply_QF0", "dply_QF3", "dply_PB"})
    EXPECT_FALSE(r.shown(m)) << m;
  EXPECT_TRUE(r.shown("dply_NrmlFre"));
  EXPECT_FALSE(r.p.cnFre);
  EXPECT_TRUE(icons.tnOffIcns);

  r.space();
  EXPECT_EQ(r.xs().size() + r.xs("TestShotPB").size(), 0u) << "no shot for a second";
  r.w.run(0.8);
  EXPECT_FALSE(r.p.cnFre);
  r.w.run(0.15);
  EXPECT_TRUE(r.p.cnFre);
  r.space();
  EXPECT_EQ(r.xs().size(), 1u) << "a plain shot again";
}

// Real bullets: the first one hits an alien and lets the waiting button press fire the
// second, which leaves through the top.
TEST(ShipWeaponsTest, ButtonPressFiresAsSoonAsTheBulletInFlightHitsSomething) {
  test::World w;
  ASSERT_TRUE(w.loadText(R"({"scene": "Live", "objects": [
    {"name": "L", "tag": "L_Bnd", "position": [-10.5, 0, 0]},
    {"name": "R", "tag": "R_Bnd", "position": [10.5, 0, 0]},
    {"name": "Top", "tag": "T_Bnd", "position": [0, 5.6, 0], "collider": {"size": [24, 0.2]}},
    {"name": "Ship", "template": "prf_TestShip", "position": [0, -3.9, 0],
     "body": {"gravityScale": 0},
     "behaviours": [{"type": "Plyer_Contrl", "prf_NrmlFre": "prf_TestBullet"}]},
    {"name": "Alien", "tag": "Alien1", "position": [0, 0, 0], "collider": {"size": [0.8, 0.6]}},
    {"name": "Pad", "behaviours": [{"type": "CtrlButtons"}]},
    {"name": "FireBtn", "button": {"onPress": ["Pad.Fyre"]}}
  ]})"));
  auto& s = w.S();
  Object& btn = *w.find("FireBtn");
  w.frames(1);
  w.game->input().pressButton(btn);
  w.frames(2);
  w.game->input().releaseButton(btn);
  w.game->input().pressButton(btn);
  w.frames(1);
  EXPECT_EQ(w.count("NormalBllt"), 1);
  EXPECT_TRUE(s.CtrlButtons.Fre);

  // 3.1 units up at 8 units a second.
  w.run(0.3);
  EXPECT_EQ(w.count("NormalBllt"), 1);
  w.run(0.2);
  EXPECT_EQ(w.find("Alien"), nullptr);
  EXPECT_EQ(s.UI_TextManager.presScre, 2);
  EXPECT_FALSE(s.CtrlButtons.Fre);
  ASSERT_EQ(w.count("NormalBllt"), 1) << "the second bullet";
  EXPECT_FALSE(s.Plyer_Contrl.cnFre);

  w.run(1.5);  // about 9 units to the top, and a fifth of a second there
  EXPECT_TRUE(s.Plyer_Contrl.cnFre);
  EXPECT_EQ(w.count("NormalBllt"), 0);
}

}  // namespace
}  // namespace sv
