// The player's key bindings, end to end through the input script reader: keys are named as a
// keyboard names them and the rules see the game's own keys.
#include <gtest/gtest.h>

#include "platform/headless/runner.h"
#include "support/world.h"

namespace sv {
namespace {

class Bindings_ : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w.load("Stage1"));
    w.run(3.6);
    ASSERT_TRUE(w.S().AppManager.inPly);
  }
  // Plays an input script from the next frame on, for `frames` frames.
  void play(const std::string& script, int frames) {
    std::vector<InputEvent> events;
    std::string err;
    ASSERT_TRUE(parseInputScript(script, events, err)) << err;
    for (uint64_t f = 1; f <= static_cast<uint64_t>(frames); ++f) {
      ASSERT_TRUE(applyInput(*w.game, events, f, err)) << err;
      w.frames(1);
    }
  }
  float shipX() { return w.game->findWithTag("Player")->position().x; }
  bool fired() { return !w.S().Plyer_Contrl.cnFre; }
  test::World w;
};

TEST_F(Bindings_, ABoundKeyActsAndTheOldDefaultNoLongerDoes) {
  auto& b = w.game->settings().bindings;
  b.bindKey(Action::Fire, 0, "j");
  b.bindKey(Action::Left, 0, "k");
  b.clearKey(Action::Left, 1);  // the left arrow moves the ship no more

  play("1 press space\n2 down a\n2 down left\n20 up a\n20 up left\n", 24);
  EXPECT_FALSE(fired());
  EXPECT_NEAR(shipX(), 0, 0.01);

  play("1 press j\n2 down k\n20 up k\n", 24);
  EXPECT_TRUE(fired());
  EXPECT_LT(shipX(), -0.5f);
}

TEST_F(Bindings_, ASwappedKeyMovesWithItsNewAction) {
  auto& b = w.game->settings().bindings;
  ASSERT_EQ(b.bindKey(Action::Right, 0, "space"), Action::Fire);  // fire now has "d"
  play("1 press d\n", 3);
  EXPECT_TRUE(fired());
  EXPECT_NEAR(shipX(), 0, 0.01);
  play("1 down space\n20 up space\n", 24);
  EXPECT_GT(shipX(), 0.5f);
}

TEST_F(Bindings_, TheKeyAScreenAsksForIsSeenUnderItsOwnName) {
  play("1 press left shift\n", 1);
  EXPECT_EQ(w.game->input().physicalPressed(), "left shift");
  play("", 1);
  EXPECT_EQ(w.game->input().physicalPressed(), "");
}

}  // namespace
}  // namespace sv
