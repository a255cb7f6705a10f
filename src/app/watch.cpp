#include "app/watch.h"

#include <algorithm>
#include <optional>
#include <memory>
#include <string>

namespace sv {
namespace {

constexpr uint64_t kTailFrames = 3 * 60;  // the end of the run stays on screen this long

// The speed a key asks for while watching: 1, 2 and 4 by name, the arrows a step slower or
// faster; 0 for any other key (which stops the replay).
int speedOfKey(const std::string& key, int now) {
  if (key == "1") return 1;
  if (key == "2") return 2;
  if (key == "4") return 4;
  if (key == "left") return std::max(1, now / 2);
  if (key == "right") return std::min(4, now * 2);
  return 0;
}

// The banner's button of the speed in use is lit (gold label), the others dimmed.
void showSpeed(Game& g, int speed) {
  for (int s : {1, 2, 4}) {
    const std::string name = "ReplaySpeed" + std::to_string(s);
    const bool on = s == speed;
    if (Object* b = g.findByName(name); b && b->sprite)
      b->sprite->color = on ? Color{} : Color{0.45f, 0.45f, 0.55f, 1};
    if (Object* t = g.findByName(name + "Text"); t && t->text)
      t->text->color = on ? Color{1.0f, 0.88f, 0.44f, 1} : Color{0.62f, 0.66f, 0.75f, 1};
  }
}

// Between the window's input and the replay: notices the speed keys and buttons and any other
// press (which stops the replay), then lets the replay feed the recorded input over it.
class WatchHook : public FrameHook {
 public:
  WatchHook(ReplayPlayer& p, Log& log) : player_(p), log_(log) {}
  void beforeInput(Game& g) override {
    int asked = 0;
    for (const Input::ButtonEvent& e : g.input().queuedButtons()) {
      const Object* b = e.button.get();
      if (!b || !e.press || b->name.rfind("ReplaySpeed", 0) != 0) continue;
      asked = b->name.back() - '0';
    }
    if (!g.input().physicalFed().empty() && !demo)
      if (int s = speedOfKey(g.input().physicalFed(), speed)) asked = s;
    if (g.input().outsidePresses() != presses_ && !asked && started_) stop = true;
    if (asked && asked != speed) {
      speed = asked;
      showSpeed(g, speed);
      log_.line("replay: speed x" + std::to_string(speed));
    }
    presses_ = g.input().outsidePresses();
    started_ = true;
    player_.beforeInput(g);
  }
  void afterFrame(Game& g) override {
    player_.afterFrame(g);
    if (checkEnd && player_.finished() && !endScore) {  // the last recorded frame
      player_.checkEnd(g);
      const RunRules rules = gameRunRules();
      endScore = rules.score ? rules.score(g) : 0;
    }
  }

  int speed = 1;
  bool stop = false;
  bool checkEnd = false;
  std::optional<int64_t> endScore;  // the score as the recorded frames ran out
  bool demo = false;  // the title's demo: every key stops it

 private:
  ReplayPlayer& player_;
  Log& log_;
  uint64_t presses_ = 0;
  bool started_ = false;
};

}  // namespace

bool watchInWindow(sdl::Desktop& desk, const SessionOptions& base, const Replay& r, Log& log,
                   std::string& err, bool demo, std::shared_ptr<WatchProgress> progress) {
  SessionOptions so = base;
  so.echoLog = false;
  auto rs = startReplay(so, r, err);
  if (!rs) return false;
  // What the watching needs lives until the window's run of it ends.
  struct Watching {
    Watching(std::unique_ptr<ReplaySession> s, Log& log)
        : rs(std::move(s)), hook(*rs->player, log) {}
    std::unique_ptr<ReplaySession> rs;
    WatchHook hook;
    uint64_t tail = 0;
    std::shared_ptr<WatchProgress> progress;
  };
  auto w = std::make_shared<Watching>(std::move(rs), log);
  Game& g = w->rs->game();
  g.setFrameHook(&w->hook);
  w->rs->player->checkEveryFrame(progress != nullptr);
  w->hook.checkEnd = progress != nullptr;
  if (progress) {
    *progress = WatchProgress{};
    progress->game = &g;
    progress->frames = r.frames;
    progress->recordedScore = r.score;
    w->progress = std::move(progress);
  }
  LoadError e;
  if (TemplateRef banner = g.content()->templ("prf_ReplayBanner", e)) {
    if (Object* b = g.instantiate(banner, banner->root.position)) g.keepAcrossLoads(*b);
    showSpeed(g, w->hook.speed);
    if (demo) {
      // The title's demo: no speeds, and any key at all goes back to the title.
      w->hook.demo = true;
      if (Object* t = g.findByName("ReplayText"); t && t->text) t->text->text = "DEMO";
      if (Object* t = g.findByName("ReplayHint"); t && t->text)
        t->text->text = "the best run on the board   any key goes back";
      for (int s : {1, 2, 4})
        if (Object* b = g.findByName("ReplaySpeed" + std::to_string(s))) b->setActive(false);
    }
  } else {
    g.log().line("replay: no banner: " + e.message);
  }
  log.line(
      std::string(demo ? "replay: the demo plays a run from " : "replay: watching a run from ") +
      r.start.scene + ", " + std::to_string(r.frames) + " frames, score " +
      std::to_string(r.score));
  sdl::Desktop::FrameHooks hooks;
  hooks.after = [w](Game& game, uint64_t) {
    for (int k = 1; k < w->hook.speed && !w->hook.stop; ++k) game.step(w->rs->replay.dt);
    if (w->rs->player->finished()) ++w->tail;
    if (WatchProgress* p = w->progress.get()) {
      const ReplayPlayer& player = *w->rs->player;
      p->frame = player.frame();
      p->finished = w->hook.endScore.has_value();
      p->endScore = w->hook.endScore.value_or(0);
      if (player.desync())
        p->desync =
            "frame " + std::to_string(player.desync()->first) + ": " + player.desync()->second;
    }
    if (w->hook.stop || w->tail > kTailFrames) game.services().app->quit();
  };
  desk.start(g, hooks, [w, &log] {
    log.line(w->hook.stop ? "replay: stopped" : "replay: over");
    if (w->progress) w->progress->game = nullptr;
  });
  return true;
}

}  // namespace sv
