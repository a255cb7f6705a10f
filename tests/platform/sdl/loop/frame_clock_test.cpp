// The window's game frames on a clock of our own: 60 a second of clock time whatever the drawn
// rate, a stall caught up only a little (all of it when the game waited paused), input reaching the
// game frame it arrived in, and the same play at every drawn rate.
#include "platform/sdl/loop/frame_clock.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/game_keys.h"
#include "platform/sdl/input/key_sources.h"
#include "support/world.h"

namespace sv::sdl {
namespace {

using std::chrono::milliseconds;

constexpr int64_t kSecond = 1'000'000'000;
Nanos at(double seconds) { return Nanos(static_cast<int64_t>(seconds * 1e9 + 0.5)); }

// Drawn-frame times over a span of clock time: a steady rate, or a jittered mix of rates.
struct Pace {
  const char* name;
  std::vector<int64_t> gaps;  // nanoseconds between drawn frames, repeated
};

std::vector<Pace> paces() {
  std::vector<Pace> p = {{"30 Hz", {kSecond / 30}},
                         {"60 Hz", {kSecond / 60}},
                         {"144 Hz", {kSecond / 144}},
                         {"240 Hz", {kSecond / 240}}};
  // A variable-refresh display on a busy machine: anything from 4 to 40 ms.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int64_t> gap(4'000'000, 40'000'000);
  Pace mixed{"jittered", {}};
  for (int i = 0; i < 997; ++i) mixed.gaps.push_back(gap(rng));
  p.push_back(std::move(mixed));
  return p;
}

TEST(FrameClockTest, SixtyGameFramesPerSecondAtAnyDrawnRate) {
  for (const Pace& pace : paces()) {
    SCOPED_TRACE(pace.name);
    FrameClock clock;
    clock.reset(Nanos(0));
    int64_t t = 0;
    size_t k = 0;
    uint64_t atSecond = 0;
    for (int second = 1; second <= 10; ++second) {
      for (; t <= second * kSecond; t += pace.gaps[k++ % pace.gaps.size()]) {
        clock.advance(Nanos(t));
        const float a = clock.alpha(Nanos(t));
        ASSERT_GE(a, 0.0f);
        ASSERT_LE(a, 1.0f);
      }
      const uint64_t n = clock.frames() - atSecond;
      atSecond = clock.frames();
      EXPECT_NEAR(static_cast<double>(n), 60.0, 1.0) << "second " << second;
    }
    EXPECT_NEAR(static_cast<double>(clock.frames()), 600.0, 1.0);
    EXPECT_EQ(clock.dropped(), 0u);
  }
}

TEST(FrameClockTest, CatchesUpAtMostATenthOfASecondAfterAStall) {
  FrameClock clock;
  clock.reset(Nanos(0));
  EXPECT_EQ(clock.advance(Nanos(0)), 1);  // the first game frame at once
  EXPECT_EQ(clock.advance(at(0.010)), 0);
  EXPECT_EQ(clock.advance(at(0.017)), 1);
  EXPECT_EQ(clock.advance(at(0.050)), 2);  // frames 3 and 4: a 30 Hz drawn frame
  // Half a second stuck writing to a slow disk: six frames (0.1 s) run, the rest is dropped.
  EXPECT_EQ(clock.advance(at(0.550)), 6);
  EXPECT_EQ(clock.dropped(), 24u);
  // The kept frames end where the due ones would have (frame 34, at 33/60 s), and the clock
  // goes on from there.
  EXPECT_NEAR(static_cast<double>(clock.due(5).count()), 33.0 * kSecond / 60, 2);
  EXPECT_EQ(clock.advance(at(0.560)), 0);
  EXPECT_EQ(clock.advance(at(0.567)), 1);
  EXPECT_GE(clock.alpha(at(0.567)), 0.0f);
  EXPECT_LT(clock.alpha(at(0.567)), 0.1f);
}

// After a wait in the background with the game paused, the frames of the wait are owed: all
// run, a turn's worth at a time, none dropped; input that arrives meanwhile waits for the frames
// of its time. Then a stall drops frames again.
TEST(FrameClockTest, OwedFramesAreAllRunAndInputWaitsForTheirTime) {
  FrameClock clock;
  clock.reset(Nanos(0));
  FrameInput<int> input;
  std::vector<int> appliedAt;  // the frame (from 1) each event reached
  int frame = 0;
  auto apply = [&](int) { appliedAt.push_back(frame + 1); };
  auto step = [&] {
    ++frame;
    return true;
  };
  EXPECT_EQ(input.run(clock, Nanos(0), apply, step), 1);
  clock.owe();
  // A hundred seconds later, with a key that came just now: 6,000 frames owed, 3,600 a turn.
  input.push(at(100.0), 7);
  EXPECT_EQ(input.run(clock, at(100.0), apply, step), FrameClock::kOwedPerTurn);
  EXPECT_TRUE(clock.owing());
  EXPECT_TRUE(appliedAt.empty()) << "the key reached a frame of the time away";
  EXPECT_EQ(input.run(clock, at(100.0), apply, step), 2400);
  EXPECT_FALSE(clock.owing());
  EXPECT_EQ(appliedAt, std::vector<int>{6001});
  EXPECT_EQ(clock.frames(), 6001u);
  EXPECT_EQ(clock.dropped(), 0u);
  // Caught up, the clock is as before: half a second's stall keeps six frames.
  EXPECT_EQ(clock.advance(at(100.5)), 6);
  EXPECT_EQ(clock.dropped(), 24u);
}

TEST(FrameClockTest, AlphaRunsFromTheLastGameFrameToTheNext) {
  FrameClock clock;
  clock.reset(Nanos(0));
  clock.advance(Nanos(0));
  EXPECT_FLOAT_EQ(clock.alpha(Nanos(0)), 0.0f);
  EXPECT_NEAR(clock.alpha(at(0.25 / 60)), 0.25, 1e-4);
  EXPECT_NEAR(clock.alpha(at(0.75 / 60)), 0.75, 1e-4);
  clock.advance(at(1.0 / 60));
  EXPECT_NEAR(clock.alpha(at(1.0 / 60)), 0.0, 1e-4);
  EXPECT_FLOAT_EQ(clock.alpha(at(1.0)), 1.0f);  // never past the next frame
}

// Input events as the window gives them: a key going down or up at a moment.
struct KeyEvent {
  int key;
  bool down;
};
enum { kD, kSpace, kKeys };
constexpr std::array<std::string_view, kKeys> kNames{gameKeys::D, gameKeys::Space};

// The real ship between two far bounds, fed by the window's frame loop on a clock of our own.
class Loop {
 public:
  Loop() {
    EXPECT_TRUE(w.loadText(R"({"scene": "Field", "objects": [
      {"name": "L", "tag": "L_Bnd", "position": [-10.5, 0, 0]},
      {"name": "R", "tag": "R_Bnd", "position": [10.5, 0, 0]},
      {"name": "Ship", "template": "prf_TestShip", "position": [-8, -3.9, 0],
       "body": {"gravityScale": 0}}
    ]})"));
    clock.reset(Nanos(0));
  }

  // Plays the events (by time) to the end, drawn frames spaced as the pace says.
  void play(const Pace& pace, std::vector<std::pair<double, KeyEvent>> events, double end) {
    size_t next = 0, k = 0;
    for (int64_t t = 0; t <= at(end).count(); t += pace.gaps[k++ % pace.gaps.size()]) {
      // What arrived by this drawn frame waits in the queue with its time.
      for (; next < events.size() && at(events[next].first).count() <= t; ++next)
        input.push(at(events[next].first), events[next].second);
      input.run(
          clock, Nanos(t),
          [&](const KeyEvent& e) { keys.set(w.game->input(), e.key, kSrcKey, e.down); },
          [&] {
            w.game->step(clock.frameTime());
            keys.frameDone(w.game->input());
            if (w.game->input().pressed("space")) ++presses;
            ++frames;
            return true;
          });
    }
  }
  float shipX() { return w.find("Ship")->position().x; }

  test::World w;
  FrameClock clock;
  FrameInput<KeyEvent> input;
  KeyFeed<kKeys> keys{kNames};
  int presses = 0, frames = 0;
};

TEST(FrameLoopTest, AHeldSecondMovesTheShipTheSameAtEveryDrawnRate) {
  const float step = 1.0f / 9.5f;  // the ship's step per game frame
  for (const Pace& pace : paces()) {
    SCOPED_TRACE(pace.name);
    Loop loop;
    const float start = loop.shipX();
    loop.play(pace, {{0.52, {kD, true}}, {1.52, {kD, false}}}, 2.5);
    EXPECT_NEAR(loop.frames, 150, 2);
    // Held from 0.52 s to 1.52 s: exactly 60 game frames of steps, though at 30 Hz both changes
    // arrive in the middle of a drawn frame's two game frames.
    EXPECT_NEAR(loop.shipX() - start, 60 * step, 1e-3);
  }
}

TEST(FrameLoopTest, EveryPressIsSeenOnceHoweverTheDrawnFramesFall) {
  // Quick taps (some shorter than a game frame), a let go and press again within one frame, two
  // presses within one frame, and a burst during a stall the clock only partly catches up.
  std::vector<std::pair<double, KeyEvent>> taps;
  int expected = 0;
  auto tap = [&](double t, double hold) {
    taps.push_back({t, {kSpace, true}});
    taps.push_back({t + hold, {kSpace, false}});
    ++expected;
  };
  for (int i = 0; i < 12; ++i) tap(0.2 + i * 0.09, 0.002 + 0.007 * (i % 5));
  tap(1.502, 0.002);
  tap(1.508, 0.004);  // both within one game frame
  tap(2.0, 0.305);
  tap(2.31, 0.05);  // let go and pressed again 5 ms later, within one game frame
  Pace stall{"stall", {}};
  for (int i = 0; i < 150; ++i) stall.gaps.push_back(kSecond / 60);
  stall.gaps.push_back(kSecond / 2);  // half a second stuck from 2.5 s
  for (int i = 0; i < 4; ++i) tap(2.55 + i * 0.1, 0.01);
  std::vector<Pace> all = paces();
  all.push_back(stall);
  for (const Pace& pace : all) {
    SCOPED_TRACE(pace.name);
    Loop loop;
    loop.play(pace, taps, 4.0);
    EXPECT_EQ(loop.presses, expected);
  }
}

}  // namespace
}  // namespace sv::sdl
