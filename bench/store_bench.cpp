// What a changed value costs the game thread: the store written at once (a whole atomic write
// with its backup, four flushes to the disk, in the caller) against the file writer (queued,
// written on its own thread). The files live under $TMPDIR (default /tmp): point it at the disk
// you care about. Also the load of a store file at the size limit, which is refused unread.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/services/services_local.h"
#include "platform/store/log.h"
#include "platform/store/store.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

fs::path benchDir(const char* name) {
  const fs::path d = fs::temp_directory_path() / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// A point scored past the best: the best score changes and is saved.
void BM_StoreSet(benchmark::State& state) {
  const bool threaded = state.range(0) != 0;
  const fs::path dir = benchDir("sv_bench_store");
  Log log;
  log.setEcho(false);
  FileWriter writer(log, FileWriter::kDelaySeconds);
  auto store = threaded ? std::make_unique<Store>(log, dir / "prefs.json", writer)
                        : std::make_unique<Store>(log, dir / "prefs.json");
  for (const char* k : {"ShipSlec", "Mus_Status", "PlayCounter", "Shp1Unlck", "Shp2Unlck"})
    store->set(k, 1);
  int score = 0;
  for (auto _ : state) store->set("TopScore", ++score);
  state.SetLabel(threaded ? "file writer" : "at once");
  store.reset();
  writer.finish();
  fs::remove_all(dir);
}
BENCHMARK(BM_StoreSet)->ArgName("writer")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A score on the board (stage clear, game over): the board is rewritten.
void BM_BoardReport(benchmark::State& state) {
  const bool threaded = state.range(0) != 0;
  const fs::path dir = benchDir("sv_bench_board");
  Log log;
  log.setEcho(false);
  FileWriter writer(log, FileWriter::kDelaySeconds);
  LocalLeaderboard board(log, dir / "leaderboard.json", "Player", threaded ? &writer : nullptr);
  int64_t score = 0;
  for (auto _ : state) board.reportScore(++score, "sv_best_scores", {});
  state.SetLabel(threaded ? "file writer" : "at once");
  writer.finish();
  fs::remove_all(dir);
}
BENCHMARK(BM_BoardReport)->ArgName("writer")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Loading a store file: a usual one, and one of 100 MB, refused after reading past the limit.
void BM_StoreLoad(benchmark::State& state) {
  const size_t pad = static_cast<size_t>(state.range(0));
  const fs::path dir = benchDir("sv_bench_load");
  {
    std::ofstream out(dir / "prefs.json", std::ios::binary);
    out << "{\"TopScore\": 5000, \"ShipSlec\": 2, \"pad\": \"" << std::string(pad, 'x') << "\"}";
  }
  Log log;
  log.setEcho(false);
  for (auto _ : state) {
    StoreRead r = readStoreFile(dir / "prefs.json", log);
    benchmark::DoNotOptimize(r.values);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_StoreLoad)->ArgName("pad")->Arg(0)->Arg(100 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sv
