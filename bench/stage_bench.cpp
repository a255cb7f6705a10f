// The first stage as it is played: the real content, the autopilot at the keys, 60 frames a
// second of game time. Reports frames per second on one core, heap allocations per frame, the
// objects the game creates per frame (shots, explosions, sounds), the allocations of the frames
// that create none, which should be zero, and the autopilot's own, which should be zero too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "alloc_counter.h"
#include "core/autopilot.h"
#include "core/session.h"

namespace sv {
namespace {

constexpr float kDt = 1.0f / 60;
constexpr int kOpening = 240;  // frames of the opening wait and the formation's entry

SessionOptions options() {
  SessionOptions o;
  o.contentRoot = SV_SOURCE_DIR "/content";
  o.genDir = SV_GEN_DIR;
  o.seed = 11;
  o.echoLog = false;
  return o;
}

uint32_t newestId(const Game& g) { return g.objects().empty() ? 0 : g.objects().back()->id(); }

// Still sweeping: the stage is the first one, play runs and aliens are left.
bool sweeping(Session& s) {
  const SharedState& st = s.state();
  return s.game().sceneName() == "Stage1" && st.AppManager.inPly && st.AlnWveMan.AlnCnt > 0 &&
         st.AppManager.STA_lfeCnt > 0 && !st.AppManager.STA_StgClr;
}

void BM_Stage1(benchmark::State& state) {
  const bool piloted = state.range(0) != 0;
  Session s(options());
  if (!s.ok()) {
    state.SkipWithError(s.error().c_str());
    return;
  }
  Game& g = s.game();
  Autopilot pilot;
  auto restart = [&] {
    if (!g.loadSceneNow("Stage1")) return false;
    for (int i = 0; i < kOpening; ++i) {
      if (piloted) pilot.drive(g);
      g.step(kDt);
    }
    return true;
  };
  if (!restart()) {
    state.SkipWithError(g.lastError().c_str());
    return;
  }

  uint64_t pilotAllocs = 0;
  uint64_t frames = 0, allocs = 0, created = 0, quietFrames = 0, quietAllocs = 0, restarts = 0;
  uint32_t newest = newestId(g);
  for (auto _ : state) {
    const uint64_t before = bench::allocations.load(std::memory_order_relaxed);
    if (piloted) pilot.drive(g);
    pilotAllocs += bench::allocations.load(std::memory_order_relaxed) - before;
    g.step(kDt);
    const uint64_t used = bench::allocations.load(std::memory_order_relaxed) - before;
    const uint32_t now = std::max(newest, newestId(g));
    const uint32_t made = now - newest;
    newest = now;
    ++frames;
    allocs += used;
    created += made;
    if (made == 0) {
      ++quietFrames;
      quietAllocs += used;
    }
    if (!sweeping(s)) {
      state.PauseTiming();
      ++restarts;
      if (!restart()) state.SkipWithError(g.lastError().c_str());
      newest = newestId(g);
      state.ResumeTiming();
    }
  }
  const auto perFrame = [&](uint64_t n, uint64_t of) {
    return of ? static_cast<double>(n) / static_cast<double>(of) : 0.0;
  };
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["allocs_per_frame"] = perFrame(allocs, frames);
  state.counters["created_per_frame"] = perFrame(created, frames);
  state.counters["allocs_per_created"] = perFrame(allocs - quietAllocs, created);
  state.counters["allocs_per_quiet_frame"] = perFrame(quietAllocs, quietFrames);
  state.counters["autopilot_allocs_per_frame"] = perFrame(pilotAllocs, frames);
  state.counters["restarts"] = static_cast<double>(restarts);
  if (frames >= 10000)
    std::printf(
        "Stage1 %s: %llu frames, %.4f allocations/frame, %.4f objects created/frame, "
        "%.4f allocations/frame in %llu frames that created nothing\n",
        piloted ? "with the autopilot" : "untouched", static_cast<unsigned long long>(frames),
        perFrame(allocs, frames), perFrame(created, frames), perFrame(quietAllocs, quietFrames),
        static_cast<unsigned long long>(quietFrames));
}
BENCHMARK(BM_Stage1)->ArgName("autopilot")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The autopilot's own share of a frame: its decision on a stage in full sweep, the game held
// still between decisions.
void BM_AutopilotDecision(benchmark::State& state) {
  Session s(options());
  if (!s.ok() || !s.game().loadSceneNow("Stage1")) {
    state.SkipWithError("cannot load Stage1");
    return;
  }
  Game& g = s.game();
  Autopilot pilot;
  for (int i = 0; i < kOpening + 300; ++i) {
    pilot.drive(g);
    g.step(kDt);
  }
  const uint64_t before = bench::allocations.load(std::memory_order_relaxed);
  uint64_t n = 0;
  for (auto _ : state) {
    pilot.drive(g);
    ++n;
  }
  const uint64_t used = bench::allocations.load(std::memory_order_relaxed) - before;
  state.counters["allocs_per_decision"] =
      n ? static_cast<double>(used) / static_cast<double>(n) : 0;
  state.counters["objects"] = static_cast<double>(g.objects().size());
}
BENCHMARK(BM_AutopilotDecision)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sv
