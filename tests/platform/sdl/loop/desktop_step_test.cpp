// The window's loop driven one turn at a time, as a host with no loop of its own (a browser's
// animation frame) drives it: games started over others play first and hand the window back,
// the background's same-thread jobs get a turn after every one, and a time away waiting paused
// keeps its frames.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/game.h"
#include "platform/sdl/loop/desktop.h"
#include "platform/store/background.h"
#include "support/temp_dir.h"

namespace sv::sdl {
namespace {

struct Quitter : AppControl {
  void quit() override { asked = true; }
  bool quitRequested() const override { return asked; }
  bool asked = false;
};

struct TestGame {
  explicit TestGame(Log& log) : store(log), game(reg, nullptr, log, store) {
    auto app = std::make_unique<Quitter>();
    quitter = app.get();
    game.services().app = std::move(app);
  }
  Store store;
  Registry reg;
  Game game;
  Quitter* quitter = nullptr;
};

TEST(DesktopStep, GamesStartedOverOthersPlayFirstAndHandTheWindowBack) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);  // asked for: a window with no display
  Log log;
  log.setEcho(false);
  auto bg = sameThreadBackground();
  int jobTurns = 0;
  bool stopping = false;
  Background::Job* job = bg->start([&] {
    if (stopping) return Background::Next::done();
    ++jobTurns;
    return Background::Next::whenWoken();
  });
  const auto dir = test::freshTestDir("sv_step_");
  Desktop desk(log);
  DesktopOptions opt{.genDir = SV_GEN_DIR, .prefDir = dir, .software = true, .remember = false};
  opt.audio = false;
  opt.pauseWhenInactive = false;
  opt.background = bg.get();
  std::string err;
  ASSERT_TRUE(desk.open(opt, err)) << err;

  TestGame outer(log), inner(log);
  std::vector<std::string> seen;  // which game ran each frame, and when each ended
  Desktop::FrameHooks outerHooks, innerHooks;
  bool innerEnded = false;
  // The outer game quits on its first frame after the inner one ended. Not on a frame count: a
  // loaded machine catches up several frames in one turn, and those can all be the outer's.
  outerHooks.after = [&](Game& g, uint64_t f) {
    seen.push_back("outer");
    if (f == 3)
      desk.start(inner.game, innerHooks, [&] {
        seen.push_back("inner ended");
        innerEnded = true;
      });
    if (innerEnded) g.services().app->quit();
  };
  innerHooks.after = [&](Game& g, uint64_t f) {
    seen.push_back("inner");
    if (f == 4) g.services().app->quit();
  };
  desk.start(outer.game, outerHooks, [&] { seen.push_back("outer ended"); });

  int turns = 0;
  Desktop::Turn t = Desktop::Turn::kDrawn;
  for (; turns < 2000 && t != Desktop::Turn::kOver; ++turns) {
    bg->wake(*job);
    t = desk.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(t, Desktop::Turn::kOver);
  // The outer game's frames of the turn that started the inner one still run (up to six in a
  // turn); then the inner one has the window until it ends, and the outer one goes on.
  const auto firstInner = std::find(seen.begin(), seen.end(), "inner") - seen.begin();
  const auto lastInner = std::find(seen.begin(), seen.end(), "inner ended") - seen.begin();
  ASSERT_LT(lastInner, static_cast<long>(seen.size()));
  EXPECT_GE(firstInner, 3);
  EXPECT_EQ(lastInner - firstInner, 4) << "the inner game ran its four frames in one stretch";
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[seen.size() - 3], "inner ended");
  EXPECT_EQ(seen[seen.size() - 2], "outer") << "the outer game goes on after the inner one";
  EXPECT_EQ(seen.back(), "outer ended");
  EXPECT_EQ(jobTurns, turns) << "the background gets a turn after every one of the window's";
  EXPECT_EQ(desk.step(), Desktop::Turn::kOver);
  stopping = true;
  bg->finish(*job);
  std::filesystem::remove_all(dir);
}

// A browser gives a hidden page no turns at all. A stage that waited paused meanwhile has the
// frames of the time away run when the page is back, as a window that goes on drawing would
// have run them, rather than dropped as after a stall: the world board counts a run's frames
// against the time it took.
TEST(DesktopStep, FramesOfATimeAwayWaitingPausedAreRunOnReturn) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  Log log;
  log.setEcho(false);
  const auto dir = test::freshTestDir("sv_away_");
  Desktop desk(log);
  DesktopOptions opt{.genDir = SV_GEN_DIR, .prefDir = dir, .software = true, .remember = false};
  opt.audio = false;
  opt.pauseWhenInactive = true;
  std::string err;
  ASSERT_TRUE(desk.open(opt, err)) << err;
  TestGame game(log);
  uint64_t frames = 0;
  Desktop::FrameHooks hooks;
  hooks.after = [&](Game&, uint64_t f) { frames = f; };
  hooks.inactive = [](Game&) { return true; };  // a stage: it pauses itself and waits
  desk.start(game.game, hooks);
  for (int i = 0; i < 10; ++i) {
    desk.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  auto windowEvent = [](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
  };
  // Hidden: one more turn takes it (the page's handler calls one), then none for a second.
  windowEvent(SDL_WINDOWEVENT_HIDDEN);
  desk.step();
  const auto hidden = std::chrono::steady_clock::now();
  const uint64_t before = frames;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  windowEvent(SDL_WINDOWEVENT_SHOWN);
  desk.step();
  const double away =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - hidden).count();
  EXPECT_GE(static_cast<double>(frames - before), 60 * away - 2)
      << "the frames of " << away << " s away were dropped";
  EXPECT_LE(static_cast<double>(frames - before), 60 * away + 2);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sv::sdl
