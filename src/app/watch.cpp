#include "app/watch.h"

namespace sv {
namespace {

constexpr uint64_t kTailFrames = 3 * 60;  // the end of the run stays on screen this long

// Between the window's input and the replay: notices the speed buttons and any other press
// (which stops the replay), then lets the replay feed the recorded input over it.
class WatchHook : public FrameHook {
 public:
  explicit WatchHook(ReplayPlayer& p) : player_(p) {}
  void beforeInput(Game& g) override {
    bool speedPressed = false;
    for (const Input::ButtonEvent& e : g.input().queuedButtons()) {
      const Object* b = e.button.get();
      if (!b || !e.press || b->name.rfind("ReplaySpeed", 0) != 0) continue;
      speed = b->name.back() - '0';
      speedPressed = true;
    }
    if (g.input().outsidePresses() != presses_ && !speedPressed && started_) stop = true;
    presses_ = g.input().outsidePresses();
    started_ = true;
    player_.beforeInput(g);
  }
  void afterFrame(Game& g) override { player_.afterFrame(g); }

  int speed = 1;
  bool stop = false;

 private:
  ReplayPlayer& player_;
  uint64_t presses_ = 0;
  bool started_ = false;
};

}  // namespace

bool watchInWindow(sdl::Desktop& desk, const SessionOptions& base, const Replay& r, Log& log,
                   std::string& err) {
  SessionOptions so = base;
  so.echoLog = false;
  auto rs = startReplay(so, r, err);
  if (!rs) return false;
  Game& g = rs->game();
  ReplayPlayer& player = *rs->player;
  WatchHook hook(player);
  g.setFrameHook(&hook);
  player.checkEveryFrame(false);
  LoadError e;
  if (TemplateRef banner = g.content()->templ("prf_ReplayBanner", e)) {
    if (Object* b = g.instantiate(banner, banner->root.position)) g.keepAcrossLoads(*b);
  } else {
    g.log().line("replay: no banner: " + e.message);
  }
  log.line("replay: watching a run from " + r.start.scene + ", " + std::to_string(r.frames) +
           " frames, score " + std::to_string(r.score));
  uint64_t tail = 0;
  desk.run(g, [&](Game& game) {
    for (int k = 1; k < hook.speed && !hook.stop; ++k) game.step(rs->replay.dt);
    if (player.finished()) ++tail;
    if (hook.stop || tail > kTailFrames) game.services().app->quit();
  });
  log.line(hook.stop ? "replay: stopped" : "replay: over");
  return true;
}

}  // namespace sv
