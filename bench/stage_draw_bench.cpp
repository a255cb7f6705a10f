// The first stage as the window draws it, without the window: the real content, the autopilot at
// the keys, every game frame drawn at 1280x600 (the default window) and 1920x1080 (a full HD
// screen) with the software renderer, only what changed (as in the window, less the sending to
// X). A fixed count of frames, so that an instruction count (valgrind --tool=callgrind) of two
// builds compares the same work:
//   valgrind --tool=callgrind build/release/bench/sv_bench --benchmark_filter=Stage1Drawn/1280
#include <benchmark/benchmark.h>

#include "core/autopilot.h"
#include "core/session.h"
#include "platform/sdl/drawing/offscreen.h"

namespace sv {
namespace {

void BM_Stage1Drawn(benchmark::State& state) {
  SessionOptions o;
  o.contentRoot = SV_SOURCE_DIR "/content";
  o.genDir = SV_GEN_DIR;
  o.seed = 7;
  o.echoLog = false;
  Session s(o);
  Game& g = s.game();
  sdl::Offscreen off(s.log());
  std::string err;
  if (!s.ok() || !g.loadSceneNow("Stage1") ||
      !off.open(SV_GEN_DIR, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                err)) {
    state.SkipWithError(s.ok() ? (err.empty() ? g.lastError() : err).c_str() : s.error().c_str());
    return;
  }
  Autopilot pilot;
  auto frame = [&] {
    pilot.drive(g);
    g.step(1.0f / 60);
    off.draw(g, true);
  };
  for (int i = 0; i < 60; ++i) frame();  // pictures loaded, the formation on its way in
  for (auto _ : state) frame();
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Stage1Drawn)
    ->Args({1280, 600})
    ->Args({1920, 1080})
    ->Iterations(1200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sv
