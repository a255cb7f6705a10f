// star-volley: the game in a window, or headless for tests, benchmarks and automation.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/cli.h"
#include "app/data_dirs.h"
#include "app/watch.h"
#include "core/autopilot.h"
#include "core/game_paused.h"
#include "core/prefs.h"
#include "core/replay_keeper.h"
#include "core/replays.h"
#include "core/session.h"
#include "platform/headless/runner.h"
#include "platform/sdl/drawing/offscreen.h"
#include "platform/sdl/loop/desktop.h"
#include "platform/services/world_board_client.h"

namespace fs = std::filesystem;
using namespace sv;

namespace {

fs::path exeDir(const char* argv0) {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) p = fs::absolute(argv0, ec);
  return p.parent_path();
}

// One JSON line per file on the disk, each appended with a single write() so that a kill never
// leaves half a line, and no line names a file that is not yet on the disk.
class WriteTrace {
 public:
  explicit WriteTrace(const std::string& file)
      : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}
  ~WriteTrace() {
    if (fd_ >= 0) ::close(fd_);
  }
  WriteTrace(const WriteTrace&) = delete;
  WriteTrace& operator=(const WriteTrace&) = delete;
  bool ok() const { return fd_ >= 0; }
  void add(const fs::path& file, const std::string& bytes) {
    const std::string line = nlohmann::json{{"file", file.string()}, {"bytes", bytes}}.dump(
                                 -1, ' ', false, nlohmann::json::error_handler_t::replace) +
                             "\n";
    (void)!::write(fd_, line.data(), line.size());
  }

 private:
  int fd_;
};

std::vector<std::string_view> persistedKeys() {
  return {std::begin(keys::all), std::end(keys::all)};
}

// A run from the world board, when there is one: its id and seed as the run starts.
bool takeWorldTicket(WorldBoard* world, std::string& run, uint64_t& seed) {
  if (!world) return false;
  auto t = world->takeTicket();
  if (!t) return false;
  run = t->run;
  seed = t->seed;
  return true;
}

// --record FILE: every run of this process ends up in the file (the last one wins). With
// --world-board each run also goes to the world board.
struct RecordTo {
  std::unique_ptr<RunRecorder> recorder;
  fs::path file;
  bool failed = false;
  bool finished = false;  // a run ended in the last frame
  void install(Session& s, const fs::path& contentRoot, uint64_t seed, float dt, bool autoplay,
               const std::string& path) {
    WorldBoard* world = s.game().services().world.get();
    if (path.empty() && !world) return;
    file = path;
    recorder = std::make_unique<RunRecorder>(gameRunRules(), SV_VERSION, contentHash(contentRoot),
                                             seed, dt);
    recorder->setAutopilot(autoplay);
    recorder->takeTicket = [world](std::string& run, uint64_t& sd) {
      return takeWorldTicket(world, run, sd);
    };
    recorder->onFinished = [this, world](Replay&& r) {
      finished = true;
      std::string why;
      if (!file.empty() && !writeReplay(file, r, why)) {
        std::cerr << "star-volley: --record: " << why << "\n";
        failed = true;
      }
      if (world) world->runFinished(r.run, encodeReplay(r), r.autopilot);
    };
    recordRuns(s, *recorder);
  }
  void stop(Game& g) {
    if (recorder) recorder->stop(g);
  }
};

int runReplayHeadless(const CliOptions& o, const SessionOptions& so) {
  Replay r;
  std::string err, note;
  if (!readReplay(o.replayFile, r, err) ||
      !playableHere(o.replayFile, r, contentHash(so.contentRoot), note, err)) {
    std::cerr << "star-volley: " << err << "\n";
    return 2;
  }
  if (!note.empty()) std::cerr << "star-volley: " << note << "\n";
  SessionOptions quiet = so;
  quiet.echoLog = false;
  auto rs = startReplay(quiet, std::move(r), err);
  if (!rs) {
    std::cerr << "star-volley: " << o.replayFile << ": cannot start the replay: " << err << "\n";
    return 2;
  }
  VerifyResult v = verifyReplay(*rs);
  (v.ok ? std::cout : std::cerr) << v.text << "\n";
  return v.ok ? 0 : 1;
}

int runHeadless(const CliOptions& o, Session& s, const fs::path& gen, RecordTo& rec) {
  Game& g = s.game();
  HeadlessRun run;
  run.frames = o.frames;
  run.dt = o.dt;
  run.dumpAt = o.dumpAt;
  run.keys = persistedKeys();
  run.inputName = o.inputFile;
  std::string err;
  if (!o.inputFile.empty() && !readInputScript(o.inputFile, run.events, err)) {
    std::cerr << "star-volley: " << err << "\n";
    return 2;
  }
  std::ofstream dump;
  if (!o.dumpFile.empty()) {
    dump.open(o.dumpFile, std::ios::trunc);
    if (!dump) {
      std::cerr << "star-volley: cannot write dump file '" << o.dumpFile << "'\n";
      return 2;
    }
    run.dump = &dump;
  }
  Autopilot pilot;
  run.beforeStep = [&](Game& game) {
    if (o.autoplay || shared(game).demo) pilot.drive(game);
  };
  auto* world = dynamic_cast<WorldBoardClient*>(g.services().world.get());
  double answeredMs = -1;  // from the run's end to the board's last word on it
  LoadError notStage;
  const auto first = g.content()->scene(o.scene, notStage);
  if (world && first && gameRunRules().isStage(*first)) {
    // The run's id and seed first: a headless run may wait for them (the window never does).
    world->requestRun();
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(o.worldWait);
    while (!world->runAnswered() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!g.loadSceneNow(o.scene)) {
    std::cerr << "star-volley: " << g.lastError() << "\n";
    return 3;
  }
  run.afterStep = [&](Game& game, uint64_t f, std::string& e) {
    // Once the run is over the board's answer is waited for, so that the frames after it (and
    // their screenshots) show it.
    if (world && rec.finished) {
      rec.finished = false;
      const auto ended = std::chrono::steady_clock::now();
      game.saveNow();
      world->waitSettled(o.worldWait);
      answeredMs =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ended)
              .count();
    }
    for (auto& [frame, path] : o.screenshots) {
      if (frame != f) continue;
      std::string why;
      if (!sdl::renderToPng(game, gen, 1280, 600, path, why)) {
        e = "screenshot at frame " + std::to_string(frame) + ": " + why;
        return false;
      }
    }
    return true;
  };
  if (int rc = runHeadless(g, run, err); rc != 0) {
    std::cerr << "star-volley: " << err << "\n";
    return rc;
  }
  if (o.printSummary) std::cout << snapshot(g, o.frames, persistedKeys())["shared"].dump() << "\n";
  rec.stop(g);
  if (world) {
    const auto ended = std::chrono::steady_clock::now();
    g.saveNow();
    world->waitSettled(o.worldWait);
    if (answeredMs < 0 && rec.finished)
      answeredMs =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ended)
              .count();
    const WorldRunState st = world->lastRun();
    std::cout << "world board: " << (st.line.empty() ? "nothing sent" : st.line)
              << (st.run.empty() ? "" : " (run " + st.run + ")") << "; " << world->requests()
              << " requests, " << world->bytesSent() << " bytes sent"
              << (answeredMs >= 0 ? "; answered " + std::to_string(static_cast<int>(answeredMs)) +
                                        " ms after the run ended"
                                  : std::string())
              << "\n";
  }
  return rec.failed ? 4 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  CliOptions o;
  std::string err;
  if (!parseCli(argc, argv, o, err)) {
    std::cerr << "star-volley: " << err << "\n" << cliUsage();
    return 2;
  }
  if (o.help) {
    std::cout << cliUsage();
    return 0;
  }
  if (o.version) {
    std::cout << "star-volley " SV_VERSION "\n";
    return 0;
  }
  fs::path dir = exeDir(argv[0]);
  auto data = findDataDirs(dir);
  if (!data) {
    std::cerr << "star-volley: cannot find the game's data (looked in " << dataDirsLookedIn(dir)
              << "); install the game or run it from its build folder\n";
    return 3;
  }
  const fs::path gen = data->gen;

  SessionOptions so;
  so.contentRoot = data->content;
  so.genDir = gen;
  so.seed = o.seed;
  // Headless runs keep everything in memory unless told where (so test runs never touch the
  // player's data); a window uses the player's data folder by default.
  if (o.headless)
    so.dataDir = o.dataDir;
  else
    so.dataDir = o.dataDir.empty() ? sdl::prefPath() : fs::path(o.dataDir);
  so.prefsFile = o.prefsFile;
  so.writeDelay = o.writeDelay;
  std::unique_ptr<WriteTrace> trace;
  if (!o.traceWrites.empty()) {
    trace = std::make_unique<WriteTrace>(o.traceWrites);
    if (!trace->ok()) {
      std::cerr << "star-volley: cannot write the trace file '" << o.traceWrites << "'\n";
      return 2;
    }
    so.onWritten = [t = trace.get()](const fs::path& f, const std::string& b) { t->add(f, b); };
  }
  if (o.headless && !o.replayFile.empty()) return runReplayHeadless(o, so);
  // The file writer and the content's hash each work on a thread of their own.
  const std::unique_ptr<Background> background = threadBackground();
  so.background = background.get();
  // The world board in a window (when an address is set), or for a headless run that asks.
  if (!o.headless) {
    so.worldBoard = true;
  } else if (!o.worldBoard.empty()) {
    so.worldBoard = true;
    so.worldBoardAddress = o.worldBoard;
    so.shareRuns = true;  // asking for it on the command line is the player's yes
  }
  Session s(so);
  if (!s.ok()) {
    std::cerr << "star-volley: " << s.error() << "\n";
    return 3;
  }
  s.log().setDebug(o.debugLog);
  for (auto& [k, v] : o.sets) s.store().set(k, v);
  if (o.scene.empty()) {
    o.scene = s.game().content()->hasScene("Splash") ? "Splash" : "Stage1";
  } else if (!pickScene(s.game().content()->sceneNames(), o.scene, err)) {
    std::cerr << "star-volley: " << err << "\n";  // before any window opens
    return 3;
  }
  // A scene file that does not load is refused here too, once, and before a window opens.
  if (LoadError bad; !s.game().content()->scene(o.scene, bad)) {
    std::cerr << "star-volley: " << bad.message << "\n";
    return 3;
  }

  if (o.lives >= 0) s.state().AppManager.STA_lfeCnt = o.lives;
  if (o.headless) {
    RecordTo rec;
    rec.install(s, so.contentRoot, o.seed, o.dt, o.autoplay, o.recordFile);
    return runHeadless(o, s, gen, rec);
  }

  // Every run recorded carries the content's hash: it is worked out beside the window's
  // start-up and waited for, if at all, when the first run starts.
  LaterValue contentId(*background, [root = so.contentRoot] { return contentHash(root); });

  // --replay FILE: a file that cannot be watched is refused before a window opens.
  Replay toReplay;
  if (!o.replayFile.empty()) {
    std::string note;
    if (!readReplay(o.replayFile, toReplay, err) ||
        !playableHere(o.replayFile, toReplay, contentId.get(), note, err)) {
      std::cerr << "star-volley: " << err << "\n";
      return 2;
    }
    if (!note.empty()) std::cerr << "star-volley: " << note << "\n";
  }

  sdl::DesktopOptions d;
  d.writer = s.writer();
  d.background = background.get();
  d.title = "Star Volley " SV_VERSION;
  d.genDir = gen;
  d.prefDir = so.dataDir;
  d.software = o.software;
  d.fullscreen = o.fullscreen || s.game().settings().fullscreen;
  d.maxFps = o.maxFps;
  d.vsync = o.vsync;
  sdl::Desktop desk(s.game().log());
  if (!desk.open(d, err)) {
    std::cerr << "star-volley: " << err << "\n";
    return 5;
  }
  if (!desk.fontLoaded()) {
    std::cerr << "star-volley: the font is missing from " << (gen / "font").string()
              << "; build the project first (scripts/play.sh)\n";
    return 3;
  }
  if (!o.replayFile.empty()) {
    // --replay FILE: watch it, then leave.
    if (!watchInWindow(desk, so, toReplay, s.log(), err)) {
      std::cerr << "star-volley: " << err << "\n";
      return 2;
    }
    desk.loop();
    return 0;
  }

  // Every run is recorded: the last one is kept, and so is the run of each board entry.
  auto* board = dynamic_cast<LocalLeaderboard*>(s.game().services().leaderboard.get());
  Game* game = &s.game();
  auto keeper = std::make_unique<RunKeeper>(
      s.log(), so.dataDir / "replays", board,
      [game] {
        const std::string& named = shared(*game).Leaderboard_Google.thisLeaderBoard;
        return named.empty() ? std::string("sv_best_scores") : named;
      },
      s.writer());
  RunKeeper& keep = *keeper;
  RunRecorder recorder(
      gameRunRules(), SV_VERSION, [&contentId] { return contentId.get(); }, o.seed, 1.0f / 60);
  recorder.setAutopilot(o.autoplay);
  WorldBoard* world = s.game().services().world.get();
  recorder.takeTicket = [world](std::string& run, uint64_t& seed) {
    return takeWorldTicket(world, run, seed);
  };
  recorder.onStarted = [&keep] { keep.runStarted(); };
  recorder.onFinished = [&](Replay&& r) {
    // Autopilot runs and offline runs are told too: the game-over panel says what became of it.
    if (world) world->runFinished(r.run, encodeReplay(r), r.autopilot);
    std::string why;
    if (!o.recordFile.empty()) {
      if (FileWriter* w = s.writer())
        w->write(o.recordFile, encodeReplay(r));
      else if (!writeReplay(o.recordFile, r, why))
        s.log().line("--record: " + why);
    }
    keep.runFinished(std::move(r));
  };
  recordRuns(s, recorder);
  std::optional<Replay> toWatch;
  bool watchAsDemo = false;
  keep.onWatch = [&](const Replay& r) {
    toWatch = r;
    watchAsDemo = false;
  };
  keep.onDemo = [&](const Replay& r) {
    toWatch = r;
    watchAsDemo = true;
  };
  keep.content = [&contentId] { return contentId.get(); };
  s.game().services().replays = std::move(keeper);

  if (!s.game().loadSceneNow(o.scene)) {
    std::cerr << "star-volley: " << s.game().lastError() << "\n";
    return 3;
  }
  std::ofstream dump;
  if (!o.dumpFile.empty()) {
    dump.open(o.dumpFile, std::ios::trunc);
    if (!dump) {
      std::cerr << "star-volley: cannot write dump file '" << o.dumpFile << "'\n";
      return 2;
    }
  }
  Autopilot pilot;
  std::string shownScene;
  sdl::Desktop::FrameHooks hooks;
  // Attract mode plays itself with the same autopilot.
  hooks.before = [&](Game& g, uint64_t) {
    if (o.autoplay || shared(g).demo) pilot.drive(g);
  };
  // Away from the window a stage pauses as P would, and its frames go on counting.
  hooks.inactive = [](Game& g) { return pauseWhileAway(g); };
  // So does a gamepad pulled out mid-stage: the ship stops (its keys went with the pad) and the
  // game waits behind the pause dialog until the player resumes.
  hooks.padUnplugged = [](Game& g) { pauseWhileAway(g); };
  // Game frames are counted as a headless run counts them, so a dump means the same in both.
  hooks.after = [&](Game& g, uint64_t f) {
    if (toWatch) {
      Replay r = std::move(*toWatch);
      toWatch.reset();
      std::string why;
      if (!watchInWindow(desk, so, r, g.log(), why, watchAsDemo)) {
        g.log().line("replay: " + why);
        if (watchAsDemo) keep.onDemo = nullptr;  // the autopilot plays the demos from now on
      }
    }
    if (o.traceInput && g.sceneName() != shownScene) {
      shownScene = g.sceneName();
      g.log().line("scene: " + shownScene);
    }
    if (o.traceInput)
      for (int k = 0; k < Input::keyCount(); ++k)
        if (g.input().wentDown(Input::keyName(k)))
          g.log().line("input: " + std::string(Input::keyName(k)));
    if (dump && std::binary_search(o.dumpAt.begin(), o.dumpAt.end(), f))
      dump << snapshot(g, f, persistedKeys()).dump() << std::endl;
    // The frame as it ends, not blended with the one before: the same picture every run.
    for (auto& [frame, path] : o.screenshots) {
      if (frame != f) continue;
      g.setDrawAlpha(1);
      desk.screenshot(path);  // a failure is logged
    }
  };
  const int rc = desk.run(s.game(), hooks);
  recorder.stop(s.game());
  keep.settle();
  return rc;
}
