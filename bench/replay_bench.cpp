// A 10-minute run of the autopilot from the first stage, recorded: how big its file is, and how
// long playing it again headless and comparing every check takes (one verification per
// iteration, CPU time).
#include <benchmark/benchmark.h>

#include <optional>

#include "core/autopilot.h"
#include "core/replays.h"

namespace sv {
namespace {

constexpr float kDt = 1.0f / 60;
// Comes to 36000 steps. This is a ceiling: the loop in tenMinutes() ends sooner if the recorder
// stops by itself.
constexpr uint64_t kFrames = 10 * 60 * 60;

SessionOptions options() {
  SessionOptions o;
  o.contentRoot = SV_SOURCE_DIR "/content";
  o.seed = 7;
  o.echoLog = false;
  return o;
}

const std::optional<Replay>& tenMinutes() {
  // Recorded once, on the first call, because the benchmark library may enter the benchmark
  // function several times while it settles the iteration count. Stays empty if the session or the
  // scene fails, or if onFinished never delivers a replay.
  static const std::optional<Replay> run = [] {
    std::optional<Replay> out;
    Session s(options());
    if (!s.ok()) return out;
    // The 7 repeats the seed set in options(); change both together, or the recording names a seed
    // the session did not use.
    RunRecorder rec(gameRunRules(), SV_VERSION, contentHash(options().contentRoot), 7, kDt);
    rec.onFinished = [&](Replay&& r) { out = std::move(r); };
    recordRuns(s, rec);
    Game& g = s.game();
    if (!g.loadSceneNow("Stage1")) return out;
    Autopilot pilot;
    for (uint64_t f = 0; f < kFrames && rec.recording(); ++f) {
      pilot.drive(g);
      g.step(kDt);
    }
    rec.stop(g);
    return out;
  }();
  return run;
}

void BM_VerifyTenMinuteRun(benchmark::State& state) {
  const auto& run = tenMinutes();
  if (!run) {
    state.SkipWithError("the run could not be recorded");
    return;
  }
  const std::string bytes = encodeReplay(*run);
  for (auto _ : state) {
    ReplayParse p = parseReplay(bytes);
    std::string err;
    // startReplay takes the replay by move, so the bytes are parsed anew in each iteration, and
    // that parse is part of the measured time.
    auto rs = p.replay ? startReplay(options(), std::move(*p.replay), err) : nullptr;
    if (!rs) {
      state.SkipWithError("the run could not be started");
      return;
    }
    VerifyResult v = verifyReplay(*rs);
    if (!v.ok) {
      state.SkipWithError(v.text.c_str());
      return;
    }
  }
  state.counters["frames"] = static_cast<double>(run->frames);
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
  state.counters["score"] = static_cast<double>(run->score);
}
BENCHMARK(BM_VerifyTenMinuteRun)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace sv
