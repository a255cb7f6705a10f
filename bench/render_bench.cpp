// Drawing cost of a full stage with the software renderer, offscreen at 1280x600: the alien
// formation, four bases, the ship, shots, the score texts and the touch controls. Reports frames
// per second (goal: 600 or more), drawing everything and drawing only what changed. A second
// measurement runs the same scene for 10 s capped at 60 frames per second and reports the
// process's CPU time over wall time (goal: under 10%). The window itself under Xvfb:
// bench/window.sh. SV_BENCH_SHOT=FILE.png saves the last drawn frame, to look at what was measured.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/game.h"
#include "platform/sdl/drawing/offscreen.h"

#ifndef SV_GEN_DIR
#define SV_GEN_DIR "gen"
#endif

namespace sv {
namespace {

std::filesystem::path genDir() {
  const char* env = std::getenv("SV_GEN_DIR");
  return env ? env : SV_GEN_DIR;
}

Object& spriteAt(Game& g, const char* pic, Vec3 pos, Vec3 scale = {1, 1, 1}) {
  Object& o = g.createObject(pic);
  o.localPosition = pos;
  o.localScale = scale;
  o.sprite = Sprite{};
  o.sprite->picture = Picture::named(pic);
  return o;
}

Object& textAt(Game& g, const std::string& s, Vec3 pos, float size, Align a) {
  Object& o = g.createObject("text");
  o.localPosition = pos;
  o.text = Text{.text = s, .size = size, .align = a};
  return o;
}

// A stage as the game shows it mid-fight. Returns the formation, which the frames sweep.
Object& buildStage(Game& g) {
  spriteAt(g, "bg_stage", {0, 0, -10});
  Object& formation = g.createObject("formation");
  const char* rows[5][2] = {{"alien2_0", "alien2_1"},
                            {"alien1_a", "alien1_b"},
                            {"alien1_a", "alien1_b"},
                            {"alien0_a", "alien0_b"},
                            {"alien0_a", "alien0_b"}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 11; ++c) {
      Object& a = spriteAt(g, rows[r][0], {(c - 5) * 1.1f, 4.0f - r * 0.8f, 0});
      a.setParent(&formation);
      a.sprite->anim.frames = {Picture::named(rows[r][0]), Picture::named(rows[r][1])};
      a.sprite->anim.fps = 2;
      a.sprite->anim.loop = true;
    }
  for (int b = 0; b < 4; ++b)
    for (int i = 0; i < 20; ++i)
      spriteAt(g, "base_piece", {-7.5f + b * 5.0f + (i % 5) * 0.25f, -2.5f - (i / 5) * 0.25f, 0});
  spriteAt(g, "ship0", {0, -4.2f, 1});
  for (int i = 0; i < 6; ++i)
    spriteAt(g, i % 2 ? "bullet_alien" : "bullet_player", {i * 1.5f - 4, i * 0.7f - 1, 0.5f});
  Object& boom = spriteAt(g, "expl_green_1", {3, 1.5f, 0.5f});
  boom.localEuler.z = 30;

  textAt(g, "SCORE 0001230", {-11, 4.9f, 5}, 0.5f, Align::Left);
  textAt(g, "HI 0045600", {0, 4.9f, 5}, 0.5f, Align::Center);
  textAt(g, "STAGE 3", {11, 4.9f, 5}, 0.5f, Align::Right);
  textAt(g, "x3", {-9.5f, -4.9f, 5}, 0.4f, Align::Left);
  const char* bonuses[] = {"+10", "+20", "+30", "+40", "+50", "+60"};
  for (int i = 0; i < 6; ++i) textAt(g, bonuses[i], {i * 2.0f - 6, 0.5f, 5}, 0.3f, Align::Center);
  for (int i = 0; i < 3; ++i) spriteAt(g, "life", {-10.8f + i * 0.7f, -4.9f, 5});

  for (int i = 0; i < 2; ++i) {
    Object& m = g.createObject("meter");
    m.localPosition = {7.5f, -4.4f - i * 0.45f, 5};
    m.slider = Slider{.value = 0.35f + 0.4f * i,
                      .background = Picture::named("meter_bg"),
                      .fill = Picture::named("meter_fill"),
                      .size = {4, 0.375f}};
  }
  const char* pads[] = {"button_left", "button_right", "button_fire", "icon_pause"};
  for (int i = 0; i < 4; ++i) {
    Object& b = spriteAt(g, pads[i], {-10 + i * 2.0f, -3.5f, 6});
    b.button = Button{.interactable = i != 3, .size = {1.5f, 1.5f}};
  }
  return formation;
}

struct Bench {
  Log log;
  Store store{log};
  Registry reg;
  Game game{reg, nullptr, log, store};
  sdl::Offscreen off{log};
  Object* formation = nullptr;
  bool ok = false;

  Bench() {
    log.setEcho(false);
    formation = &buildStage(game);
    std::string err;
    ok = off.open(genDir(), 1280, 600, err);
    if (!ok) log.line(err);
  }
  // changed: only what changed since the last frame is drawn, as in the window.
  void frame(float dt, bool changed = false) {
    formation->localPosition.x = 2.0f * std::sin(static_cast<float>(game.time().time));
    game.step(dt);
    off.draw(game, changed);
  }
  void maybeSave() {
    if (const char* shot = std::getenv("SV_BENCH_SHOT")) {
      std::string err;
      if (!off.savePng(shot, err)) log.line(err);
    }
  }
};

void BM_RenderStage(benchmark::State& state) {
  Bench b;
  if (!b.ok) {
    state.SkipWithError("no offscreen renderer");
    return;
  }
  for (int i = 0; i < 30; ++i) b.frame(1.0f / 60);  // pictures loaded, vectors grown
  for (auto _ : state) b.frame(1.0f / 60);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["objects"] = static_cast<double>(b.game.objects().size());
  b.maybeSave();
}
BENCHMARK(BM_RenderStage)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same, drawing and copying out only what changed (the formation sweeping, the rest still).
void BM_RenderStageChanged(benchmark::State& state) {
  Bench b;
  if (!b.ok) {
    state.SkipWithError("no offscreen renderer");
    return;
  }
  for (int i = 0; i < 30; ++i) b.frame(1.0f / 60, true);
  for (auto _ : state) b.frame(1.0f / 60, true);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderStageChanged)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The same stage for 10 s at 60 frames a second, sleeping between frames like the window does.
void BM_CpuAt60(benchmark::State& state) {
  Bench b;
  if (!b.ok) {
    state.SkipWithError("no offscreen renderer");
    return;
  }
  using Clock = std::chrono::steady_clock;
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
  double share = 0;
  int frames = 0;
  for (auto _ : state) {
    double cpu0 = cpuSeconds();
    auto start = Clock::now(), deadline = start;
    frames = 0;
    while (Clock::now() - start < std::chrono::seconds(10)) {
      b.frame(1.0f / 60);
      ++frames;
      deadline += period;
      std::this_thread::sleep_until(deadline);
    }
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    share = (cpuSeconds() - cpu0) / wall;
  }
  state.counters["cpu_percent"] = share * 100.0;
  state.counters["frames"] = frames;
}
BENCHMARK(BM_CpuAt60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace sv
