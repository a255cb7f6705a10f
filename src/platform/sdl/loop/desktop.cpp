#include "platform/sdl/loop/desktop.h"

#include <SDL.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/sdl/audio/mixer.h"
#include "platform/sdl/drawing/renderer.h"
#include "platform/sdl/drawing/view.h"
#include "platform/sdl/input/translation.h"
#include "platform/sdl/loop/frame_clock.h"

namespace sv::sdl {
namespace {

using Clock = std::chrono::steady_clock;

bool quitRequested(Game& g) {
  AppControl* app = g.services().app.get();
  return app && app->quitRequested();
}

}  // namespace

struct Desktop::Impl {
  explicit Impl(Log* l) : log(l ? *l : ownLog), window(log), mixer(log), input(log) {
    input.toWorld = [this](float x, float y, bool normalised) {
      return window.toWorld(x, y, normalised);
    };
    input.onFullscreenKey = [this] { window.toggleFullscreen(game); };
    input.onScreenshotKey = [this] { screenshotWanted = true; };
  }

  Log ownLog;
  Log& log;
  Window window;
  Mixer mixer;
  InputTranslation input;
  FrameInput<SDL_Event> pending;  // input events waiting for their game frame
  bool paused = false, screenshotWanted = false, firstPresented = false;
  Game* game = nullptr;  // the game that has the window: the top run's

  // A game given the window by start(), until it ends.
  struct Run {
    Game* game = nullptr;
    FrameHooks hooks;
    std::function<void()> ended;
    FrameClock clock;
    bool clockStale = true;     // starts afresh at the next turn (a start, a pause, a return)
    bool waitedPaused = false;  // the last turn found the game waiting paused in the background
    uint64_t gameFrames = 0, drawn = 0;
    Clock::time_point began{};
  };
  std::vector<std::unique_ptr<Run>> runs;      // the last one has the window
  std::vector<std::unique_ptr<Run>> starting;  // take the window at the next turn

  static Nanos nanos() {
    return std::chrono::duration_cast<Nanos>(Clock::now().time_since_epoch());
  }

  void attach(Game* g) {
    game = g;
    input.attach(g);
  }

  void releaseEverything() {
    input.releaseEverything();
    pending.clear();
  }

  // Focus lost or minimised: the sound stops until the window is back, and the game either
  // pauses itself (FrameHooks::inactive) or stops too.
  bool updatePause() {
    bool want = window.options().pauseWhenInactive && window.inactive();
    if (want == paused) return paused;
    paused = want;
    mixer.pause(paused);
    if (paused) releaseEverything();
    if (paused && game) game->saveNow();  // the player may not come back: save what changed
    log.line(paused ? "window: inactive, game paused" : "window: active again, game resumed");
    return paused;
  }

  // One game frame: the driver's turn, the step, the tracer's turn, the sound. False when the
  // game asks to quit.
  bool gameFrame(Game& g, Run& run) {
    const FrameHooks& hooks = run.hooks;
    const uint64_t frame = ++run.gameFrames;
    g.keepPoses();  // drawing blends from here to the frame's end
    if (input.takeUnplugged() && hooks.padUnplugged) hooks.padUnplugged(g);
    if (hooks.before) hooks.before(g, frame);
    g.step(run.clock.frameTime());
    input.frameDone(g.input());
    if (hooks.after) hooks.after(g, frame);
    mixer.sync(g);
    return !quitRequested(g);
  }

  // Audio, gamepads and the window's icon wait until the first frame is up, so the window
  // appears at once.
  void afterFirstFrame() {
    firstPresented = true;
    window.firstFrameShown();
#ifdef __GLIBC__
    // The start-up's jobs are done: what they left free in their heaps goes back to the system.
    malloc_trim(0);
#endif
    if (window.options().audio)
      mixer.open(window.options().genDir);
    else
      log.line("audio: off");
    input.startPads();
  }

  void begin(std::unique_ptr<Run> r);
  void end();
  Turn turn();
};

Desktop::Desktop() : impl_(std::make_unique<Impl>(nullptr)) {}
Desktop::Desktop(Log& log) : impl_(std::make_unique<Impl>(&log)) {}

Desktop::~Desktop() {
  Impl& d = *impl_;
  d.window.savePrefs();
  d.mixer.close();
  d.input.closePads();
  d.window.close();
}

Renderer& Desktop::renderer() { return impl_->window.renderer(); }
Mixer& Desktop::mixer() { return impl_->mixer; }
bool Desktop::fontLoaded() const {
  return impl_->window.hasRenderer() && impl_->window.renderer().fontLoaded();
}

bool Desktop::open(const DesktopOptions& options, std::string& err) {
  return impl_->window.open(options, err);
}

std::filesystem::path Desktop::screenshot(const std::filesystem::path& file) {
  Impl& d = *impl_;
  if (!d.window.hasRenderer()) return {};
  if (d.game) d.window.renderer().draw(*d.game, true);
  return d.window.capture(file);
}

// A game takes the window: nothing stays held in the one below it, and the window's state is
// what its settings say now, without writing them.
void Desktop::Impl::begin(std::unique_ptr<Run> r) {
  if (game) releaseEverything();
  Game& g = *r->game;
  attach(&g);
  window.adopt(g);
  r->began = Clock::now();
  runs.push_back(std::move(r));
}

// The top game is over: the one below gets the window back, from now on with nothing to catch
// up.
void Desktop::Impl::end() {
  std::unique_ptr<Run> r = std::move(runs.back());
  runs.pop_back();
  const double secs = std::chrono::duration<double>(Clock::now() - r->began).count();
  char line[160];
  std::snprintf(line, sizeof line,
                "window: %llu game frames and %llu drawn in %.1f s (%.1f and %.1f a second), "
                "%llu game frames dropped after stalls",
                static_cast<unsigned long long>(r->gameFrames),
                static_cast<unsigned long long>(r->drawn), secs,
                secs > 0 ? static_cast<double>(r->gameFrames) / secs : 0.0,
                secs > 0 ? static_cast<double>(r->drawn) / secs : 0.0,
                static_cast<unsigned long long>(r->clock.dropped()));
  log.line(line);
  releaseEverything();
  window.savePrefs();
  attach(runs.empty() ? nullptr : runs.back()->game);
  if (!runs.empty()) runs.back()->clockStale = true;
  if (r->ended) r->ended();
}

void Desktop::start(Game& game, const FrameHooks& hooks, std::function<void()> ended) {
  auto r = std::make_unique<Impl::Run>();
  r->game = &game;
  r->hooks = hooks;
  r->ended = std::move(ended);
  impl_->starting.push_back(std::move(r));
}

Desktop::Turn Desktop::step() {
  Impl& d = *impl_;
  const Turn t = d.turn();
  if (Background* bg = d.window.options().background) bg->afterFrame();
  return t;
}

Desktop::Turn Desktop::Impl::turn() {
  if (!window.opened()) return Turn::kOver;
  for (auto& r : starting) begin(std::move(r));
  starting.clear();
  if (runs.empty()) return Turn::kOver;
  Run& run = *runs.back();
  Game& g = *run.game;
  if (run.clockStale) {
    run.clock.reset(nanos());
    run.clockStale = false;
  }
  // One time for what arrived together: a key and the text it typed go to the same game
  // frame.
  bool quit = false;
  SDL_Event e;
  const Nanos polled = nanos();
  while (SDL_PollEvent(&e))
    if (!window.windowLevel(e, quit)) pending.push(polled, e);
  if (quit || quitRequested(g)) {
    end();
    return runs.empty() && starting.empty() ? Turn::kOver : Turn::kDrawn;
  }
  // The game waited paused in the background at the last turn: the frames since are owed, not
  // dropped as after a stall. A window goes on drawing meanwhile and owes next to nothing; a
  // browser gives a hidden page no turns at all, and this keeps the run's frames in time with
  // the clock (the world board counts them against the time the run took).
  if (run.waitedPaused) run.clock.owe();
  run.waitedPaused = false;
  if (updatePause()) {
    if (!(run.hooks.inactive && run.hooks.inactive(g))) {
      // Nothing advances; the clocks start afresh on return.
      pending.clear();
      run.clockStale = true;
      return Turn::kInactive;
    }
    run.waitedPaused = true;
  }

  const Nanos now = nanos();
  bool ending = false;
  pending.run(
      run.clock, now, [&](const SDL_Event& ev) { input.apply(ev); },
      [&] {
        ending = !gameFrame(g, run);
        return !ending;
      });
  if (ending) {
    end();
    return runs.empty() && starting.empty() ? Turn::kOver : Turn::kDrawn;
  }
  window.followSettings(g);

  g.setDrawAlpha(run.clock.alpha(nanos()));
  // A frame that shows what the last one showed is neither drawn nor sent.
  if (window.renderer().draw(g, screenshotWanted)) {
    if (screenshotWanted) {
      screenshotWanted = false;
      window.capture();
    }
    window.renderer().present();
    ++run.drawn;
  }
  if (!firstPresented) afterFirstFrame();
  return Turn::kDrawn;
}

void Desktop::loop() {
  Impl& d = *impl_;
  const DesktopOptions& opt = d.window.options();
  const int fps = pacedFrameRate(opt.maxFps, opt.vsync, d.window.refreshHz());
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
  auto deadline = Clock::now();
  for (;;) {
    const Turn t = step();
    if (t == Turn::kOver) return;
    if (t == Turn::kInactive) {
      // Wake for events only.
      SDL_WaitEventTimeout(nullptr, 100);
      deadline = Clock::now();
      continue;
    }
    // Pace the drawing; after a stall carry on from now instead of rushing to catch up.
    deadline += period;
    auto after = Clock::now();
    if (deadline + period < after)
      deadline = after;
    else
      std::this_thread::sleep_until(deadline);
  }
}

int Desktop::run(Game& game, const FrameHooks& hooks) {
  if (!impl_->window.opened()) return 1;
  start(game, hooks);
  loop();
  return 0;
}

}  // namespace sv::sdl
