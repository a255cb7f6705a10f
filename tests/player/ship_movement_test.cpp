// The ship's sideways steps between the side bounds, the on-screen controls and the landing.
#include <gtest/gtest.h>

#include <string>

#include "../support/world.h"
#include "player/ctrl_buttons.h"
#include "player/plyer_contrl.h"

namespace sv {
namespace {

// Holds keys and on-screen buttons for a known number of frames and compares the ship's x with
// whole multiples of kStep, the distance expected per frame and direction (about 0.105). A button
// sets a flag in the shared state and a held key counts separately, so both can push in one frame.
// Field runs one frame before a test gives any input, so the counts start from a ship at rest. The
// landing test builds its own scene with a falling ship.
constexpr float kStep = 1.0f / 9.5f;

// Two bounds, a weightless ship at x and the three on-screen controls.
std::string field(float x) {
  return R"({"scene": "Field", "objects": [
    {"name": "L", "tag": "L_Bnd", "position": [-10.5, 0, 0]},
    {"name": "R", "tag": "R_Bnd", "position": [10.5, 0, 0]},
    {"name": "Ship", "template": "prf_TestShip", "position": [)" +
         std::to_string(x) + R"(, -3.9, 0], "body": {"gravityScale": 0}},
    {"name": "Pad", "behaviours": [{"type": "CtrlButtons"}]},
    {"name": "LeftBtn", "button": {"onPress": ["Pad.LftDwn"], "onRelease": ["Pad.LftUp"]}},
    {"name": "RightBtn", "button": {"onPress": ["Pad.RgtDwn"], "onRelease": ["Pad.RgtUp"]}}
  ]})";
}

struct Field {
  test::World w;
  explicit Field(float x) {
    EXPECT_TRUE(w.loadText(field(x)));
    w.frames(1);
  }
  float x() { return w.find("Ship")->position().x; }
  Input& in() { return w.game->input(); }
};

TEST(ShipMovementTest, StopsStepsShortOfTheSideBounds) {
  // The limit lies 0.6 inside a bound and applies before the step, not after it. From -9.85 the
  // ship is still inside -9.9, steps to about -9.955 and is then refused, so it can come to rest
  // up to one step past the limit.
  struct Case {
    float start;
    const char* key;
    float end;
  } cases[] = {
      {-10.5f + 0.65f, "a", -10.5f + 0.65f - kStep},  // one step, then no more
      {-10.5f + 0.6f, "a", -10.5f + 0.6f},            // exactly at the margin: stays
      {10.5f - 0.65f, "d", 10.5f - 0.65f + kStep},
      {10.5f - 0.6f, "d", 10.5f - 0.6f},
      {0, "d", 5 * kStep},  // free to move: one step per frame, five frames
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.key);
    Field f(c.start);
    f.in().setKey(c.key, true);
    f.w.frames(5);
    EXPECT_NEAR(f.x(), c.end, 1e-4);
  }
}

TEST(ShipMovementTest, KeyAndButtonAddUpAndOppositeDirectionsCancel) {
  Field f(0);
  f.in().setKey("a", true);
  // Key and button each give a step per frame, so three frames make six steps, about -0.63.
  f.in().pressButton(*f.w.find("LeftBtn"));
  f.w.frames(3);
  EXPECT_NEAR(f.x(), -6 * kStep, 1e-4);

  f.in().releaseButton(*f.w.find("LeftBtn"));
  f.in().pressButton(*f.w.find("RightBtn"));
  f.w.frames(1);  // the release and the press both land in this frame
  // Read after the frame of the switch, so that frame's movement does not count. From here the
  // held key pulls left and the button right, which leaves no net movement.
  const float before = f.x();
  f.w.frames(3);
  EXPECT_NEAR(f.x(), before, 1e-4);
}

TEST(ShipMovementTest, PressingOneDirectionCancelsTheOtherAndAnyReleaseStops) {
  Field f(0);
  Object& left = *f.w.find("LeftBtn");
  Object& right = *f.w.find("RightBtn");
  f.in().pressButton(left);
  f.w.frames(2);
  EXPECT_NEAR(f.x(), -2 * kStep, 1e-4);

  // The press sets the right flag and clears the left one, so the ship goes back from -2 steps to
  // 0 instead of standing still between two opposite pushes.
  f.in().pressButton(right);  // left still held down
  f.w.frames(2);
  EXPECT_NEAR(f.x(), 0, 1e-4) << "two steps back to the right";
  f.in().releaseButton(right);
  f.w.frames(3);
  EXPECT_NEAR(f.x(), 0, 1e-4) << "stopped although the left button is still down";
  EXPECT_FALSE(f.w.S().CtrlButtons.MveLft);
  EXPECT_FALSE(f.w.S().CtrlButtons.MveRght);
}

TEST(ShipMovementTest, ControlsOnlyWriteTheirFlags) {
  using Op = void (CtrlButtons::*)();
  struct Case {
    Op op;
    bool left, right;
  } cases[] = {
      {&CtrlButtons::LftDwn, true, false},
      {&CtrlButtons::LftUp, false, false},
      {&CtrlButtons::RgtDwn, false, true},
      {&CtrlButtons::RgtUp, false, false},
  };
  Field f(0);
  auto& pad = *f.w.behaviour<CtrlButtons>("Pad");
  auto& c = f.w.S().CtrlButtons;
  for (const Case& k : cases) {
    c.MveLft = c.MveRght = true;
    c.Fre = false;
    (pad.*k.op)();
    EXPECT_EQ(c.MveLft, k.left);
    EXPECT_EQ(c.MveRght, k.right);
    EXPECT_FALSE(c.Fre);
  }
  c.MveLft = true;
  pad.Fyre();
  EXPECT_TRUE(c.Fre);
  EXPECT_TRUE(c.MveLft);
}

TEST(ShipMovementTest, HeldKeyStillMovesWhileTheGameIsPaused) {
  Field f(0);
  // Steps are made per frame and not scaled by game time, so a time scale of 0 does not hold the
  // ship.
  f.w.game->time().timeScale = 0;
  f.in().setKey("d", true);
  f.w.frames(4);
  EXPECT_NEAR(f.x(), 4 * kStep, 1e-4);
}

// The ship falls from its spawn point and switches its gravity off on the floor only.
TEST(ShipMovementTest, LandsOnTheFloorAndStaysAtThatHeight) {
  for (const char* below : {"Floor", "Bse"}) {
    SCOPED_TRACE(below);
    test::World w;
    ASSERT_TRUE(w.loadText(std::string(R"({"scene": "Drop", "objects": [
      {"name": "Below", "tag": ")") +
                           below + R"(", "position": [0, -4.6, 0], "scale": [24, 0.4, 1],
       "collider": {"size": [1, 1]}},
      {"name": "Ship", "template": "prf_TestShip", "position": [0, -3.4, 0]}
    ]})"));
    Object& ship = *w.find("Ship");
    w.run(0.05);
    EXPECT_LT(ship.position().y, -3.4f);
    EXPECT_EQ(ship.body->gravityScale, 1) << "still falling";
    w.run(1);
    const bool floor = std::string(below) == "Floor";
    EXPECT_EQ(ship.body->gravityScale, floor ? 0 : 1);
    const float rest = ship.position().y;
    // The block is 0.4 high around -4.6, so its top is at -4.4 and the ship's centre rests 0.3
    // above it, at -4.1.
    EXPECT_NEAR(rest, -4.4f + 0.3f, 0.02);  // on top of it, whatever it is
    // On Bse gravity is still on, so the contact alone has to keep the ship up for this second.
    w.run(1);
    EXPECT_NEAR(ship.position().y, rest, 1e-3);
  }
}

}  // namespace
}  // namespace sv
