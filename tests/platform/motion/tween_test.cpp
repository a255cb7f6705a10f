/*
 * Checks the easing curves as plain functions, then the tweens that use them to move, scale, turn,
 * fade and shake objects. The fixture owns a Game and drives its TweenSet by hand: a test starts a
 * tween, calls advance with chosen times, then reads the object's fields and the count of live
 * tweens. The first advance with time in it only shows a tween's start, so many tests spend one
 * kFrame on that before they measure. Times are mostly binary fractions, which lets many expected
 * values be worked out by hand.
 */
#include "platform/motion/tween.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/game.h"

namespace sv {
namespace {

// A power of two, so the tween clocks add up without rounding and cycle ends land exactly.
constexpr float kFrame = 1.0f / 64;

// Linear easing makes progress equal to elapsed time over duration, so expected values below are
// simple proportions.
constexpr TweenParams linear(float duration, Loop loop = Loop::None) {
  return {.duration = duration, .ease = Ease::Linear, .loop = loop};
}

TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOne) {
  // Relies on the enum running without gaps from 0 to InOutBounce; a curve added after that one
  // would not be visited.
  for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
    const auto e = static_cast<Ease>(i);
    // Compared without tolerance: a curve that ended at 0.9999999 would leave a tween just short
    // of its target.
    EXPECT_EQ(ease(e, 0), 0) << "curve " << i;
    EXPECT_EQ(ease(e, 1), 1) << "curve " << i;
  }
}

TEST(EaseTest, KnownValues) {
  struct Case {
    Ease e;
    float t, want;
  };
  // Worked from the usual formulas. OutQuart at 0.5 is 1 - 0.5^4 = 0.9375, InOutQuint at 0.25 is
  // 16 * 0.25^5 = 0.015625, and InExpo at 0.5 is 2^-5 = 0.03125.
  const Case cases[] = {
      {Ease::Linear, 0.5f, 0.5f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InSine, 0.5f, 1 - std::sqrt(0.5f)},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutQuart, 0.5f, 0.9375f},
      {Ease::InOutQuint, 0.25f, 0.015625f},
      {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::OutExpo, 0.5f, 0.96875f},
      {Ease::OutCirc, 0.5f, std::sqrt(0.75f)},
      {Ease::InBack, 0.5f, -0.0876975f},      // dips below 0 before it sets off
      {Ease::OutElastic, 0.1f, 1.25f},        // overshoots the end
      {Ease::OutBounce, 0.5f, 0.765625f},     // on the way down from the first bounce
      {Ease::InOutBack, 0.25f, -0.0996818f},  // the in-out curves swing wider than the plain ones
      {Ease::InOutBack, 0.7f, 1.0788335f},
      {Ease::InOutElastic, 0.4f, -0.1174616f},
      {Ease::InOutBounce, 0.25f, 0.1171875f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ease(c.e, c.t), c.want, 1e-5f)
        << "curve " << static_cast<int>(c.e) << " at " << c.t;
}

TEST(EaseTest, OutMirrorsInAndInOutIsSymmetric) {
  // Depends on the enum's layout: value 0 stands outside the families, then come triples of in,
  // out and in-out. Family 0 is 1, 2, 3 and family 9 is 28, 29, 30, so reordering the enum breaks
  // this test even if the curves are right.
  for (int family = 0; family < 10; ++family) {
    const auto in = static_cast<Ease>(1 + 3 * family);
    const auto out = static_cast<Ease>(2 + 3 * family);
    const auto inOut = static_cast<Ease>(3 + 3 * family);
    EXPECT_NEAR(ease(inOut, 0.5f), 0.5f, 1e-6f) << "family " << family;
    for (float t : {0.1f, 0.3f, 0.45f, 0.7f, 0.95f}) {
      EXPECT_NEAR(ease(out, t), 1 - ease(in, 1 - t), 1e-5f) << "family " << family << " at " << t;
      EXPECT_NEAR(ease(inOut, t), 1 - ease(inOut, 1 - t), 1e-5f)
          << "family " << family << " at " << t;
    }
  }
}

class TweenTest : public ::testing::Test {
 protected:
  TweenTest() { log.setEcho(false); }

  // The objects all get the same name, so tests tell them apart by reference.
  Object& make(Vec3 position = {}) {
    Object& o = game.createObject("x");
    o.localPosition = position;
    return o;
  }
  // Frames of kFrame until the time is used up.
  void run(float seconds) {
    // The division is cut to a whole number of frames: 0.5 s gives exactly 32, and a remainder
    // shorter than a frame is dropped.
    for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) tw.advance(kFrame);
  }

  // Declaration order matters: store is built on log, game on reg, log and store, and tw refers
  // into game. Destruction runs in reverse, so game goes while the others still exist.
  Log log;
  Store store{log};
  Registry reg;
  Game game{reg, nullptr, log, store};
  TweenSet& tw = game.tweens();
};

TEST_F(TweenTest, ZeroDurationTakesEffectAtTheNextAdvanceNotAtTheCall) {
  struct Case {
    std::string name;
    std::function<void(TweenSet&, Object&)> start;
    std::function<float(const Object&)> read;
    float before, after;
  };
  const TweenParams now{.duration = 0};
  // The expected values also pin the units: scaleBy takes a factor, and rotateBy takes turns, so
  // 0.25 reads back as 90 degrees.
  const std::vector<Case> cases = {
      {"moveTo", [&](TweenSet& t, Object& o) { t.moveTo(o, {.x = 5}, now); },
       [](const Object& o) { return o.position().x; }, 1, 5},
      {"moveBy", [&](TweenSet& t, Object& o) { t.moveBy(o, {.x = 2}, now); },
       [](const Object& o) { return o.position().x; }, 1, 3},
      {"scaleTo", [&](TweenSet& t, Object& o) { t.scaleTo(o, {.y = 3}, now); },
       [](const Object& o) { return o.localScale.y; }, 1, 3},
      {"scaleBy", [&](TweenSet& t, Object& o) { t.scaleBy(o, {.y = 0.5f}, now); },
       [](const Object& o) { return o.localScale.y; }, 1, 0.5f},
      {"rotateBy", [&](TweenSet& t, Object& o) { t.rotateBy(o, {.z = 0.25f}, now); },
       [](const Object& o) { return o.localEuler.z; }, 0, 90},
      {"fadeTo", [&](TweenSet& t, Object& o) { t.fadeTo(o, 0.25f, now); },
       [](const Object& o) { return o.opacity(); }, 1, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object& o = make({1, 0, 0});
    // fadeTo works on the sprite's opacity, so the object needs a sprite; the other cases do not
    // read it.
    o.sprite.emplace();
    c.start(tw, o);
    EXPECT_EQ(c.read(o), c.before);
    tw.advance(kFrame);
    EXPECT_EQ(c.read(o), c.after);
    // One advance both applies the final value and drops the tween.
    EXPECT_EQ(tw.count(), 0u);
  }
}

TEST_F(TweenTest, ClockStartsAtTheFirstAdvanceAndDefaultsAreOneSecondEaseOutExpo) {
  Object& o = make();
  tw.moveTo(o, {.x = 1});
  tw.advance(0.5f);  // started this frame: shown at its start, none of this frame's time
  EXPECT_EQ(o.position().x, 0);
  tw.advance(0.5f);
  // OutExpo at half time is 1 - 2^-5 = 0.96875, which confirms both the default curve and the one
  // second duration.
  EXPECT_FLOAT_EQ(o.position().x, 0.96875f);
  tw.advance(0.5f);
  EXPECT_EQ(o.position().x, 1);
  EXPECT_EQ(tw.count(), 0u);
}

TEST_F(TweenTest, DelayIsWaitedOutAndTheStartIsTakenWhenItEnds) {
  Object& o = make();
  tw.moveTo(o, {.x = 10}, {.duration = 1, .delay = 0.5f, .ease = Ease::Linear});
  tw.advance(0.25f);
  o.localPosition.x = 4;  // moved by something else while the tween waits
  tw.advance(0.25f);
  EXPECT_EQ(o.position().x, 4);
  tw.advance(0.5f);  // the delay ends halfway through this frame; the rest counts
  // The clock stands at 0 + 0.25 + 0.5 = 0.75, which is 0.25 past the delay, so x is 4 + 0.25 *
  // (10 - 4) = 5.5. A start taken at the call would give 2.5.
  EXPECT_FLOAT_EQ(o.position().x, 5.5f);
  tw.advance(0.75f);
  EXPECT_EQ(o.position().x, 10);
  EXPECT_EQ(tw.count(), 0u);
}

TEST_F(TweenTest, AxesACallDoesNotNameStayExactlyAsTheyWere) {
  struct Case {
    std::string name;
    std::function<void(TweenSet&, Object&)> start;
    std::function<Vec3(const Object&)> read;
    // 0 is x, 1 is y and 2 is z.
    int named;  // the one axis the call changes
  };
  const TweenParams p{.duration = 0.5f, .ease = Ease::OutBack};
  const std::vector<Case> cases = {
      {"moveTo", [&](TweenSet& t, Object& o) { t.moveTo(o, {.y = 9}, p); },
       [](const Object& o) { return o.position(); }, 1},
      {"moveBy", [&](TweenSet& t, Object& o) { t.moveBy(o, {.x = -3}, p); },
       [](const Object& o) { return o.position(); }, 0},
      {"shake", [&](TweenSet& t, Object& o) { t.shakePosition(o, {.z = 1}, p); },
       [](const Object& o) { return o.position(); }, 2},
      {"scaleTo", [&](TweenSet& t, Object& o) { t.scaleTo(o, {.z = 0.5f}, p); },
       [](const Object& o) { return o.localScale; }, 2},
      {"scaleBy", [&](TweenSet& t, Object& o) { t.scaleBy(o, {.x = 2}, p); },
       [](const Object& o) { return o.localScale; }, 0},
      {"rotateBy", [&](TweenSet& t, Object& o) { t.rotateBy(o, {.y = 1.5f}, p); },
       [](const Object& o) { return o.localEuler; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 1.1, 2.2 and 3.3 have no exact float form, so adding an offset to an unnamed axis and taking
    // it off again could change the last bit and fail the exact comparisons below.
    Object& o = make({1.1f, 2.2f, 3.3f});
    o.localScale = {1.5f, 2.5f, 3.5f};
    o.localEuler = {10, 20, 30};
    const Vec3 before = c.read(o);
    c.start(tw, o);
    // The tween needs 33 frames, one to show the start and 32 for its half second; the rest are
    // spare.
    for (int frame = 0; frame < 40; ++frame) {
      tw.advance(kFrame);
      const Vec3 now = c.read(o);
      if (c.named != 0) {
        EXPECT_EQ(now.x, before.x);
      }
      if (c.named != 1) {
        EXPECT_EQ(now.y, before.y);
      }
      if (c.named != 2) {
        EXPECT_EQ(now.z, before.z);
      }
    }
    EXPECT_EQ(tw.count(), 0u);
  }
}

TEST_F(TweenTest, MoveByTweensAddUpWithEachOtherAndWithOtherMovers) {
  Object& o = make({1, 0, 0});
  tw.moveBy(o, {.x = 2}, linear(1));
  tw.advance(kFrame);
  tw.advance(0.5f);
  EXPECT_FLOAT_EQ(o.position().x, 2);
  tw.moveBy(o, {.x = -1}, linear(1));
  o.localPosition.x += 0.25f;  // pushed by something else meanwhile
  tw.advance(0.5f);            // the first ends; the second shows its start
  // The first tween adds its remaining 1 to x = 2 and the push adds 0.25. The second contributes
  // nothing yet, since this is its first advance.
  EXPECT_FLOAT_EQ(o.position().x, 3.25f);
  tw.advance(0.5f);
  EXPECT_FLOAT_EQ(o.position().x, 2.75f);
  tw.advance(0.5f);
  // The sum of it all: 1 + 2 - 1 + 0.25. A moveBy that wrote absolute positions would lose the
  // push or the other tween's share.
  EXPECT_FLOAT_EQ(o.position().x, 2.25f);
  EXPECT_EQ(tw.count(), 0u);
}

TEST_F(TweenTest, ScaleByFactorsMultiplyIntoADipAndSwell) {
  Object& o = make();
  tw.scaleBy(o, {.x = 0.8f, .y = 0.8f}, linear(1));
  tw.advance(kFrame);
  run(0.5f);
  EXPECT_FLOAT_EQ(o.localScale.x, 0.9f);
  tw.scaleBy(o, {.x = 1.2f, .y = 1.2f}, linear(1));
  float lowest = o.localScale.x;
  // Two seconds, enough for the half second left of the first tween and the whole of the second.
  for (int i = 0; i < 128; ++i) {
    tw.advance(kFrame);
    lowest = std::min(lowest, o.localScale.x);
    EXPECT_EQ(o.localScale.y, o.localScale.x);
  }
  // While the two overlap the shrinking wins at first: when the first reaches 0.8 the second is
  // near 1.1, a product of about 0.88.
  EXPECT_LT(lowest, 0.9f);
  // Factors multiply, so the end is 0.8 * 1.2 = 0.96 and not back at 1.
  EXPECT_FLOAT_EQ(o.localScale.x, 0.96f);
  EXPECT_EQ(o.localScale.z, 1);
  EXPECT_EQ(tw.count(), 0u);
}

TEST_F(TweenTest, RotateByTurnsAddUpInDegrees) {
  Object& o = make();
  o.localEuler.z = 10;
  tw.rotateBy(o, {.z = 0.25f}, linear(1));
  tw.rotateBy(o, {.z = -1}, linear(0.5f));
  tw.advance(kFrame);
  tw.advance(0.25f);
  // After 0.25 s the quarter turn is a quarter done, 22.5 degrees, and the full backward turn is
  // half done, -180.
  EXPECT_FLOAT_EQ(o.localEuler.z, 10 + 22.5f - 180);
  tw.advance(0.75f);
  // The result is -260: the angle is not wrapped into 0 to 360.
  EXPECT_FLOAT_EQ(o.localEuler.z, 10 + 90 - 360);
  EXPECT_EQ(tw.count(), 0u);
}

TEST_F(TweenTest, ToTweensMayOvershootButEndExactlyOnTheTarget) {
  for (Ease e : {Ease::OutBack, Ease::InOutElastic}) {
    Object& o = make({0.1f, 0, 0});
    tw.moveTo(o, {.x = 0.7f}, {.duration = 0.5f, .ease = e});
    float highest = 0;
    for (int i = 0; i < 40; ++i) {
      tw.advance(kFrame);
      highest = std::max(highest, o.position().x);
    }
    EXPECT_GT(highest, 0.7f) << static_cast<int>(e);
    // Exact on purpose: adding the rounded difference to 0.1 need not give 0.7f, so the last step
    // has to land on the target itself.
    EXPECT_EQ(o.position().x, 0.7f) << static_cast<int>(e);
  }
}

TEST_F(TweenTest, RestartRunsAgainFromTheStartEachCycle) {
  Object& to = make({2, 0, 0});
  Object& by = make({2, 0, 0});
  tw.moveTo(to, {.x = 3}, linear(1, Loop::Restart));
  tw.moveBy(by, {.x = 1}, linear(1, Loop::Restart));
  tw.advance(kFrame);
  for (int i = 1; i <= 12; ++i) {
    tw.advance(0.25f);
    // At i = 4 the remainder is 0, so a cycle's end already shows the start of the next, 2 and not
    // 3. The moveBy also goes back to 2 instead of climbing by 1 each cycle.
    const float want = 2 + 0.25f * static_cast<float>(i % 4);
    EXPECT_FLOAT_EQ(to.position().x, want) << "quarter " << i;
    EXPECT_FLOAT_EQ(by.position().x, want) << "quarter " << i;
  }
  EXPECT_EQ(tw.count(), 2u);
}

TEST_F(TweenTest, PingPongGoesThereAndBackWithoutEnd) {
  Object& o = make();
  tw.moveTo(o, {.x = 4}, linear(1, Loop::PingPong));
  tw.advance(kFrame);
  // The duration covers one way only, so there and back takes two seconds. The turning point is
  // shown at its full value, 4, unlike the end of a Restart cycle.
  const float want[] = {2, 4, 2, 0};
  for (int i = 0; i < 12; ++i) {
    tw.advance(0.5f);
    EXPECT_FLOAT_EQ(o.position().x, want[i % 4]) << "half second " << i + 1;
  }
  EXPECT_EQ(tw.count(), 1u);
}

TEST_F(TweenTest, ShakeDiesAwayAndReturnsExactlyToTheStart) {
  const Vec3 start{1.3f, -2.7f, 0.4f};
  Object& o = make(start);
  // A copy, so that its next number can be compared with the game's after the shake.
  const Random before = game.random();
  tw.shakePosition(o, {.x = 0.5f, .y = 0.25f}, {.duration = 0.5f});
  tw.advance(kFrame);
  float widest = 0;
  for (int i = 1; i <= 32; ++i) {
    tw.advance(kFrame);
    const float left = 1 - static_cast<float>(i) / 32;  // what is left of the amount
    const Vec3 p = o.position();
    // The limit shrinks in a straight line: at frame 16 half is left, so x may be at most 0.25
    // from its start.
    EXPECT_LE(std::abs(p.x - start.x), 0.5f * left + 1e-5f) << "frame " << i;
    EXPECT_LE(std::abs(p.y - start.y), 0.25f * left + 1e-5f) << "frame " << i;
    EXPECT_EQ(p.z, start.z);
    widest = std::max(widest, std::abs(p.x - start.x));
  }
  // Without this a shake that never moved the object would pass the limits above.
  EXPECT_GT(widest, 0.05f);
  EXPECT_EQ(o.position(), start);
  EXPECT_EQ(tw.count(), 0u);
  Random after = game.random();
  EXPECT_EQ(Random(before).next(), after.next()) << "the shake must not draw on the game's random";
}

TEST_F(TweenTest, CalmTweensStartNoShakeAndEveryOtherTweenAsUsual) {
  Object& o = make({1, 2, 0});
  tw.setCalm(true);
  tw.shakePosition(o, {.x = 0.5f}, {.duration = 0.5f});
  tw.moveBy(o, {.y = 1}, {.duration = 0.1f, .ease = Ease::Linear});
  // 12 frames give the moveBy 11/64 s of its clock, more than the 0.1 s it needs.
  for (int i = 0; i < 12; ++i) {
    tw.advance(kFrame);
    EXPECT_EQ(o.position().x, 1) << "frame " << i;
  }
  EXPECT_FLOAT_EQ(o.position().y, 3);
}

TEST_F(TweenTest, ShakeLeavesMovesFromElsewhereInPlace) {
  Object& o = make({1, 1, 0});
  tw.shakePosition(o, {.x = 1, .y = 1}, {.duration = 0.5f});
  for (int i = 0; i < 40; ++i) {
    o.localPosition.x += 0.125f;
    tw.advance(kFrame);
  }
  // The pushes sum to 5, so x ends near 6. It gets a tolerance because the shake's offset goes on
  // and off a moving base, while y, which nothing else moves, must come back exactly.
  EXPECT_NEAR(o.position().x, 1 + 40 * 0.125f, 1e-5f);
  EXPECT_EQ(o.position().y, 1);
}

TEST_F(TweenTest, FadeChangesTheSpriteOpacity) {
  Object& o = make();
  o.sprite.emplace();
  tw.fadeTo(o, 0.2f, linear(1));
  tw.advance(kFrame);
  tw.advance(0.5f);
  // Halfway from the full opacity of 1 down to 0.2.
  EXPECT_FLOAT_EQ(o.sprite->color.a, 0.6f);
  tw.advance(0.5f);
  EXPECT_EQ(o.sprite->color.a, 0.2f);
  EXPECT_EQ(tw.count(), 0u);
}

TEST_F(TweenTest, StopAllDropsOnlyThatObjectsTweensAndLeavesItsValues) {
  Object& o = make();
  Object& other = make();
  o.sprite.emplace();
  tw.moveBy(o, {.x = 1}, linear(1));
  tw.fadeTo(o, 0, linear(1));
  tw.moveBy(other, {.x = 1}, linear(1));
  tw.advance(kFrame);
  tw.advance(0.5f);
  tw.stopAll(o);
  // The count falls at once, without waiting for an advance.
  EXPECT_EQ(tw.count(), 1u);
  EXPECT_FLOAT_EQ(o.position().x, 0.5f);
  EXPECT_FLOAT_EQ(o.opacity(), 0.5f);
  // Time goes on for the other object, which finishes, while the stopped values neither run back
  // nor jump to their ends.
  tw.advance(0.5f);
  EXPECT_FLOAT_EQ(o.position().x, 0.5f);
  EXPECT_FLOAT_EQ(o.opacity(), 0.5f);
  EXPECT_EQ(other.position().x, 1);
}

TEST_F(TweenTest, PausedTimeFreezesEverything) {
  Object& o = make();
  Object& shaken = make();
  Object& later = make();
  tw.moveBy(o, {.x = 1}, linear(1));
  tw.shakePosition(shaken, {.x = 1}, {.duration = 1});
  tw.advance(kFrame);
  tw.advance(0.25f);
  const Vec3 a = o.position(), b = shaken.position();
  tw.moveTo(later, {.x = 7}, {.duration = 0});  // started during the pause
  // An advance of 0 does not count as a tween's first, or the zero-duration moveTo would already
  // have put later at 7.
  for (int i = 0; i < 5; ++i) tw.advance(0);
  game.time().timeScale = 0;
  // The same pause by the other route: whole game steps whose time is scaled to nothing.
  for (int i = 0; i < 5; ++i) game.step(kFrame);
  EXPECT_EQ(o.position(), a);
  EXPECT_EQ(shaken.position(), b);
  EXPECT_EQ(later.position().x, 0);
  game.time().timeScale = 1;
  tw.advance(0.25f);
  // Only the two quarter seconds count, 0.25 + 0.25; the ten paused calls added no time.
  EXPECT_FLOAT_EQ(o.position().x, 0.5f);
  EXPECT_EQ(later.position().x, 7);
}

TEST_F(TweenTest, TweensOfAnObjectThatIsGoneAreDropped) {
  Object& doomed = make();
  Object& kept = make();
  tw.moveBy(doomed, {.x = 1}, linear(1));
  tw.moveBy(kept, {.x = 1}, linear(1));
  // Here the game's own step drives the tweens. This first one only shows their start, so kept
  // begins to move in the second.
  game.step(kFrame);
  game.destroy(doomed);
  game.step(kFrame);
  EXPECT_EQ(tw.count(), 1u);
  EXPECT_GT(kept.position().x, 0);

  // Gone between frames, without the engine's removal step.
  auto loose = std::make_unique<Object>(game, "loose");
  // Nothing but the unique_ptr owns this object, so reset ends it at once and the next advance has
  // to notice that without reading it.
  tw.moveBy(*loose, {.x = 1}, linear(1));
  tw.advance(kFrame);
  loose.reset();
  tw.advance(kFrame);
  // The one left is kept's, which is still far from the end of its second.
  EXPECT_EQ(tw.count(), 1u);
}

}  // namespace
}  // namespace sv
