// Frame cost of the engine: N objects, each with a behaviour, a sprite and a collider, moved by
// a parent that sweeps like the alien formation. Reports ns per object per frame and heap
// allocations per frame in steady state.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "platform/game.h"

namespace sv {
namespace {

struct Sweeper : Behaviour {
  float dir = 1;
  void update() override {
    Object& o = object();
    o.localPosition.x += dir * 2.0f * game().time().deltaTime;
    if (o.localPosition.x > 1 || o.localPosition.x < -1) dir = -dir;
  }
  static void describe(Describer<Sweeper>&) {}
};

struct Blinker : Behaviour {
  float clock = 0;
  void update() override {
    clock += game().time().deltaTime;
    if (clock > 0.25f) {
      clock = 0;
      object().sprite->flipX = !object().sprite->flipX;
    }
  }
  static void describe(Describer<Blinker>&) {}
};

void BM_EngineFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Log log;
  log.setEcho(false);
  Store store(log);
  Registry reg;
  reg.add<Sweeper>("Sweeper");
  reg.add<Blinker>("Blinker");
  Game game(reg, nullptr, log, store);
  Object& parent = game.createObject("formation");
  game.addBehaviour(parent, "Sweeper");
  int side = 1;
  while (side * side < n) ++side;
  for (int i = 0; i < n; ++i) {
    Object& o = game.createObject("unit");
    o.setParent(&parent);
    o.localPosition = {static_cast<float>(i % side) * 0.9f - side * 0.45f, static_cast<float>(i / side) * 0.7f, 0};
    o.sprite = Sprite{};
    o.sprite->picture = Picture::named("alien0_a");
    o.body = RigidBody{.type = BodyType::Kinematic, .gravityScale = 0};
    o.collider = BoxCollider{.size = {0.6f, 0.4f}};
    game.attach(o);
    game.addBehaviour(o, "Blinker");
  }
  const float dt = 1.0f / 60;
  for (int i = 0; i < 120; ++i) game.step(dt);  // warm up: set-ups, first contacts, vectors grown
  uint64_t allocBefore = bench::allocations.load();
  uint64_t frames = 0;
  for (auto _ : state) {
    game.step(dt);
    ++frames;
  }
  uint64_t allocs = bench::allocations.load() - allocBefore;
  // Seconds per object per frame (shown with an SI prefix, e.g. 150n = 150 ns).
  state.counters["per_object_frame"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0;
  state.counters["objects"] = n;
}
BENCHMARK(BM_EngineFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sv
