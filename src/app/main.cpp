// star-volley: the game in a window, or headless for tests, benchmarks and automation.
#include <fcntl.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/cli.h"
#include "app/data_dirs.h"
#include "app/exit_codes.h"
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
    return kExitBadInput;
  }
  if (!note.empty()) std::cerr << "star-volley: " << note << "\n";
  SessionOptions quiet = so;
  quiet.echoLog = false;
  auto rs = startReplay(quiet, std::move(r), err);
  if (!rs) {
    std::cerr << "star-volley: " << o.replayFile << ": cannot start the replay: " << err << "\n";
    return kExitBadInput;
  }
  VerifyResult v = verifyReplay(*rs);
  (v.ok ? std::cout : std::cerr) << v.text << "\n";
  return v.ok ? kExitOk : kExitDesync;
}

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The run's id and seed from the world board before a stage starts: a headless run may wait for
// them (the window never does).
void waitForWorldTicket(const CliOptions& o, Game& g, WorldBoardClient* world) {
  LoadError notStage;
  const auto first = g.content()->scene(o.scene, notStage);
  if (!world || !first || !gameRunRules().isStage(*first)) return;
  world->requestRun();
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.worldWait);
  while (!world->runAnswered() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// After the run: what the world board made of it, and what talking to it cost.
void reportWorldBoard(const CliOptions& o, Game& g, WorldBoardClient& world, const RecordTo& rec,
                      double answeredMs) {
  const auto ended = std::chrono::steady_clock::now();
  g.saveNow();
  world.waitSettled(o.worldWait);
  if (answeredMs < 0 && rec.finished) answeredMs = msSince(ended);
  const WorldRunState st = world.lastRun();
  std::cout << "world board: " << (st.line.empty() ? "nothing sent" : st.line)
            << (st.run.empty() ? "" : " (run " + st.run + ")") << "; " << world.requests()
            << " requests, " << world.bytesSent() << " bytes sent"
            << (answeredMs >= 0 ? "; answered " + std::to_string(static_cast<int>(answeredMs)) +
                                      " ms after the run ended"
                                : std::string())
            << "\n";
}

// --dump FILE: opened (emptied) before the run starts; false, said, when it cannot be written.
bool openDump(const CliOptions& o, std::ofstream& dump) {
  if (o.dumpFile.empty()) return true;
  dump.open(o.dumpFile, std::ios::trunc);
  if (dump) return true;
  std::cerr << "star-volley: cannot write dump file '" << o.dumpFile << "'\n";
  return false;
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
    return kExitBadInput;
  }
  std::ofstream dump;
  if (!openDump(o, dump)) return kExitBadInput;
  if (dump.is_open()) run.dump = &dump;
  Autopilot pilot;
  run.beforeStep = [&](Game& game) {
    if (o.autoplay || shared(game).demo) pilot.drive(game);
  };
  auto* world = dynamic_cast<WorldBoardClient*>(g.services().world.get());
  double answeredMs = -1;  // from the run's end to the board's last word on it
  waitForWorldTicket(o, g, world);
  if (!g.loadSceneNow(o.scene)) {
    std::cerr << "star-volley: " << g.lastError() << "\n";
    return kExitNoData;
  }
  run.afterStep = [&](Game& game, uint64_t f, std::string& e) {
    // Once the run is over the board's answer is waited for, so that the frames after it (and
    // their screenshots) show it.
    if (world && rec.finished) {
      rec.finished = false;
      const auto ended = std::chrono::steady_clock::now();
      game.saveNow();
      world->waitSettled(o.worldWait);
      answeredMs = msSince(ended);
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
  // The runner's own codes are the program's: 2 for a bad input event (kExitBadInput), 4 for a
  // screenshot that was not written (kExitNotWritten).
  if (int rc = runHeadless(g, run, err); rc != 0) {
    std::cerr << "star-volley: " << err << "\n";
    return rc;
  }
  if (o.printSummary) std::cout << snapshot(g, o.frames, persistedKeys())["shared"].dump() << "\n";
  rec.stop(g);
  if (world) reportWorldBoard(o, g, *world, rec, answeredMs);
  return rec.failed ? kExitNotWritten : kExitOk;
}

// The command line read; an exit code when the program is done with it already (a bad option,
// --help, --version).
std::optional<int> readCommandLine(int argc, char** argv, CliOptions& o) {
  std::string err;
  if (!parseCli(argc, argv, o, err)) {
    std::cerr << "star-volley: " << err << "\n" << cliUsage();
    return kExitBadInput;
  }
  if (o.help) {
    std::cout << cliUsage();
    return kExitOk;
  }
  if (o.version) {
    std::cout << "star-volley " SV_VERSION "\n";
    return kExitOk;
  }
  return std::nullopt;
}

SessionOptions sessionOptionsFor(const CliOptions& o, const DataDirs& data) {
  SessionOptions so;
  so.contentRoot = data.content;
  so.genDir = data.gen;
  so.seed = o.seed;
  // Headless runs keep everything in memory unless told where (so test runs never touch the
  // player's data); a window uses the player's data folder by default.
  if (o.headless)
    so.dataDir = o.dataDir;
  else
    so.dataDir = o.dataDir.empty() ? sdl::prefPath() : fs::path(o.dataDir);
  so.prefsFile = o.prefsFile;
  so.writeDelay = o.writeDelay;
  return so;
}

// --trace-writes FILE: a line for each file once it is on the disk.
bool traceWrites(const CliOptions& o, SessionOptions& so, std::unique_ptr<WriteTrace>& trace) {
  if (o.traceWrites.empty()) return true;
  trace = std::make_unique<WriteTrace>(o.traceWrites);
  if (!trace->ok()) {
    std::cerr << "star-volley: cannot write the trace file '" << o.traceWrites << "'\n";
    return false;
  }
  so.onWritten = [t = trace.get()](const fs::path& f, const std::string& b) { t->add(f, b); };
  return true;
}

// The world board in a window (when an address is set), or for a headless run that asks.
void addWorldBoard(const CliOptions& o, SessionOptions& so) {
  if (!o.headless) {
    so.worldBoard = true;
  } else if (!o.worldBoard.empty()) {
    so.worldBoard = true;
    so.worldBoardAddress = o.worldBoard;
    so.shareRuns = true;  // asking for it on the command line is the player's yes
  }
}

// What stops the program before the scene plays: the reason it cannot be read, or "".
std::string sceneProblem(Session& s, const std::string& scene) {
  LoadError bad;
  if (s.game().content()->scene(scene, bad)) return {};
  return bad.message.empty() ? "scene '" + scene + "' cannot be read" : bad.message;
}

// What the command line asks of the session before anything plays: the log, stored values, the
// scene to start in (a name that is none refused here; one that cannot be read is refused here
// too, or for a window beside the display's start-up, before the window opens), the run's lives.
int prepareSession(CliOptions& o, Session& s) {
  s.log().setDebug(o.debugLog);
  for (auto& [k, v] : o.sets) s.store().set(k, v);
  std::string err;
  if (o.scene.empty()) {
    o.scene = s.game().content()->hasScene("Splash") ? "Splash" : "Stage1";
  } else if (!pickScene(s.game().content()->sceneNames(), o.scene, err)) {
    std::cerr << "star-volley: " << err << "\n";
    return kExitNoData;
  }
  if (const std::string bad = o.headless ? sceneProblem(s, o.scene) : ""; !bad.empty()) {
    std::cerr << "star-volley: " << bad << "\n";
    return kExitNoData;
  }
  if (o.lives >= 0) s.state().AppManager.STA_lfeCnt = o.lives;
  return kExitOk;
}

// --replay FILE in a window: a file that cannot be watched is refused before the window opens.
bool readReplayToWatch(const CliOptions& o, LaterValue& contentId, Replay& r) {
  if (o.replayFile.empty()) return true;
  std::string err, note;
  if (!readReplay(o.replayFile, r, err) ||
      !playableHere(o.replayFile, r, contentId.get(), note, err)) {
    std::cerr << "star-volley: " << err << "\n";
    return false;
  }
  if (!note.empty()) std::cerr << "star-volley: " << note << "\n";
  return true;
}

// The window opens once the first scene has been read (it was read beside the display's start-up):
// a scene that cannot be read stops the program with no window shown, as it did before the
// display was reached.
int openWindow(sdl::Desktop& desk, const CliOptions& o, const SessionOptions& so, Session& s,
               Background& background, LaterValue& firstScene,
               const std::function<sdl::FontFiles()>& font) {
  sdl::DesktopOptions d;
  d.writer = s.writer();
  d.background = &background;
  d.title = "Star Volley " SV_VERSION;
  d.genDir = so.genDir;
  d.prefDir = so.dataDir;
  d.software = o.software;
  d.fullscreen = o.fullscreen || s.game().settings().fullscreen;
  d.maxFps = o.maxFps;
  d.vsync = o.vsync;
  d.font = font;
  d.beforeWindow = [&firstScene](std::string& why) {
    why = firstScene.get();
    return why.empty();
  };
  std::string err;
  if (!desk.open(d, err)) {
    // With no display either, the scene's trouble is the one told.
    const std::string& bad = firstScene.get();
    std::cerr << "star-volley: " << (bad.empty() ? err : bad) << "\n";
    return bad.empty() ? kExitNoWindow : kExitNoData;
  }
  if (!desk.fontLoaded()) {
    std::cerr << "star-volley: the font is missing from " << (so.genDir / "font").string()
              << "; build the project first (scripts/play.sh)\n";
    return kExitNoData;
  }
  return kExitOk;
}

// The runs played in the window: every one recorded (to the world board, to --record FILE) and
// kept (the last one, and the run of each board entry), and the kept runs the player or the
// title's demo asks to watch, started between frames.
struct WindowRuns {
  const CliOptions& o;
  const SessionOptions& so;
  Session& s;
  LaterValue& contentId;
  RunKeeper* keep = nullptr;  // owned by the game's services once installed
  std::unique_ptr<RunRecorder> recorder;
  std::optional<Replay> toWatch;
  bool watchAsDemo = false;

  void install() {
    auto* board = dynamic_cast<LocalLeaderboard*>(s.game().services().leaderboard.get());
    Game* game = &s.game();
    auto keeper = std::make_unique<RunKeeper>(
        s.log(), so.dataDir / "replays", board, [game] { return boardName(*game); }, s.writer());
    keep = keeper.get();
    recorder = std::make_unique<RunRecorder>(
        gameRunRules(), SV_VERSION, [this] { return contentId.get(); }, o.seed, 1.0f / 60);
    recorder->setAutopilot(o.autoplay);
    WorldBoard* world = s.game().services().world.get();
    recorder->takeTicket = [world](std::string& run, uint64_t& seed) {
      return takeWorldTicket(world, run, seed);
    };
    recorder->onStarted = [this] { keep->runStarted(); };
    recorder->onFinished = [this, world](Replay&& r) {
      // Autopilot runs and offline runs are told too: the game-over panel says what became of
      // it.
      if (world) world->runFinished(r.run, encodeReplay(r), r.autopilot);
      std::string why;
      if (!o.recordFile.empty()) {
        if (FileWriter* w = s.writer())
          w->write(o.recordFile, encodeReplay(r));
        else if (!writeReplay(o.recordFile, r, why))
          s.log().line("--record: " + why);
      }
      keep->runFinished(std::move(r));
    };
    recordRuns(s, *recorder);
    keep->onWatch = [this](const Replay& r) {
      toWatch = r;
      watchAsDemo = false;
    };
    keep->onDemo = [this](const Replay& r) {
      toWatch = r;
      watchAsDemo = true;
    };
    keep->content = [this] { return contentId.get(); };
    s.game().services().replays = std::move(keeper);
  }

  // A run asked for in the last frame starts in the window from its next turn.
  void watchAsked(sdl::Desktop& desk, Game& g) {
    if (!toWatch) return;
    Replay r = std::move(*toWatch);
    toWatch.reset();
    std::string why;
    if (!watchInWindow(desk, so, r, g.log(), why, watchAsDemo)) {
      g.log().line("replay: " + why);
      if (watchAsDemo) keep->onDemo = nullptr;  // the autopilot plays the demos from now on
    }
  }

  void finish() {
    recorder->stop(s.game());
    keep->settle();
  }
};

// What the window does around each game frame: the autopilot (attract mode plays itself with
// it), pausing while away, the runs asked for, the traces, dumps and screenshots asked for.
sdl::Desktop::FrameHooks windowHooks(const CliOptions& o, sdl::Desktop& desk, WindowRuns& runs,
                                     Autopilot& pilot, std::ofstream& dump,
                                     std::string& shownScene) {
  sdl::Desktop::FrameHooks hooks;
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
    runs.watchAsked(desk, g);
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
  return hooks;
}

int runInWindow(const CliOptions& o, const SessionOptions& so, Session& s, Background& background) {
  // Every run recorded carries the content's hash: it is worked out beside the window's
  // start-up and waited for, if at all, when the first run starts.
  LaterValue contentId(background, [root = so.contentRoot] { return contentHash(root); });
  // The first scene and the font are read beside the display's start-up.
  LaterValue firstScene(background, [&s, scene = o.scene] { return sceneProblem(s, scene); });
  sdl::FontFiles font;
  LaterValue fontRead(background, [&font, gen = so.genDir] {
    font = sdl::readFontFiles(gen);
    return std::string();
  });
  const std::function<sdl::FontFiles()> takeFont = [&] {
    fontRead.get();
    return std::move(font);
  };
  Replay toReplay;
  if (!o.replayFile.empty() && !firstScene.get().empty()) {  // told before the replay's trouble
    std::cerr << "star-volley: " << firstScene.get() << "\n";
    return kExitNoData;
  }
  if (!readReplayToWatch(o, contentId, toReplay)) return kExitBadInput;
  sdl::Desktop desk(s.game().log());
  if (int rc = openWindow(desk, o, so, s, background, firstScene, takeFont); rc != kExitOk)
    return rc;
  if (!o.replayFile.empty()) {
    // --replay FILE: watch it, then leave.
    std::string err;
    if (!watchInWindow(desk, so, toReplay, s.log(), err)) {
      std::cerr << "star-volley: " << err << "\n";
      return kExitBadInput;
    }
    desk.loop();
    return kExitOk;
  }

  WindowRuns runs{o, so, s, contentId};
  runs.install();
  if (!s.game().loadSceneNow(o.scene)) {
    std::cerr << "star-volley: " << s.game().lastError() << "\n";
    return kExitNoData;
  }
  std::ofstream dump;
  if (!openDump(o, dump)) return kExitBadInput;
  Autopilot pilot;
  std::string shownScene;
  const int rc = desk.run(s.game(), windowHooks(o, desk, runs, pilot, dump, shownScene));
  runs.finish();
  return rc;  // kExitOk: the window is open
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // The heap hands freed memory at its top back at once, not once 128 KiB of it has gathered
  // with another 128 KiB kept in reserve; and, headless, every thread shares it (the file
  // writer's few small strings need no heap of their own, 64 KiB more memory otherwise).
  mallopt(M_TRIM_THRESHOLD, 32 << 10);
  mallopt(M_TOP_PAD, 16 << 10);
  mallopt(M_ARENA_MAX, 1);
#endif
  CliOptions o;
  if (auto done = readCommandLine(argc, argv, o)) return *done;
#if defined(__GLIBC__)
  // In a window, the jobs beside the display's start-up (the first scene, the font, the
  // content's hash) and the display's start-up itself all allocate at a great rate: with one
  // heap they take turns at its lock, and the first frame waits for the slowest of them. Each
  // of them gets a heap of its own instead (set before any thread allocates: the heap fixes its
  // limit then), the later threads take the heaps these leave, and what the start-up leaves free
  // in them goes back once the first frame is up (Desktop).
  if (!o.headless) mallopt(M_ARENA_MAX, 4);
#endif
  const fs::path dir = exeDir(argv[0]);
  const auto data = findDataDirs(dir);
  if (!data) {
    std::cerr << "star-volley: cannot find the game's data (looked in " << dataDirsLookedIn(dir)
              << "); install the game or run it from its build folder\n";
    return kExitNoData;
  }
  SessionOptions so = sessionOptionsFor(o, *data);
  std::unique_ptr<WriteTrace> trace;
  if (!traceWrites(o, so, trace)) return kExitBadInput;
  if (o.headless && !o.replayFile.empty()) return runReplayHeadless(o, so);
  // The file writer and the content's hash each work on a thread of their own.
  const std::unique_ptr<Background> background = threadBackground();
  so.background = background.get();
  addWorldBoard(o, so);
  Session s(so);
  if (!s.ok()) {
    std::cerr << "star-volley: " << s.error() << "\n";
    return kExitNoData;
  }
  if (int rc = prepareSession(o, s); rc != kExitOk) return rc;
  if (o.headless) {
    RecordTo rec;
    rec.install(s, so.contentRoot, o.seed, o.dt, o.autoplay, o.recordFile);
    return runHeadless(o, s, data->gen, rec);
  }
  return runInWindow(o, so, s, *background);
}
