// star-volley in a browser: the desktop's window, input, drawing and sound, driven one step per
// animation frame by the browser instead of a loop of our own. The page (index.html) holds the
// canvas; its saved files live in the browser's storage, mounted at /save (pre.js).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/watch.h"
#include "core/autopilot.h"
#include "core/game_paused.h"
#include "core/prefs.h"
#include "core/replay_keeper.h"
#include "core/replays.h"
#include "core/session.h"
#include "platform/headless/runner.h"
#include "platform/replay/replay_file.h"
#include "platform/sdl/loop/desktop.h"
#include "platform/store/background.h"

namespace fs = std::filesystem;
using namespace sv;

namespace {

// Everything the page's game keeps between animation frames.
struct WebGame {
  SessionOptions so;
  std::unique_ptr<Session> session;
  std::unique_ptr<sdl::Desktop> desk;
  std::unique_ptr<Background> background;  // the writer's turns come after each frame
  std::unique_ptr<LaterValue> contentId;
  std::unique_ptr<RunRecorder> recorder;
  RunKeeper* keeper = nullptr;
  std::optional<Replay> toWatch;
  std::shared_ptr<WatchProgress> watching = std::make_shared<WatchProgress>();
  Autopilot pilot;
  bool autoplay = false;
  bool dirty = false;  // a saved file changed since the storage last took them
  int controlsShown = -1;
  uint64_t gameFrames = 0;  // of the main game
  WorldRunState::Stage worldStage = WorldRunState::Stage::none;
  std::string held[3];  // the on-screen buttons the page's controls hold, by control
};

std::unique_ptr<WebGame> web;

// A query parameter of the page's address ("" when absent).
std::string queryValue(const char* name) {
  char* v = reinterpret_cast<char*>(static_cast<uintptr_t>(EM_ASM_INT(
      {
        var v = new URLSearchParams(window.location.search).get(UTF8ToString($0));
        if (!v) return 0;
        var n = lengthBytesUTF8(v) + 1;
        var p = _malloc(n);
        stringToUTF8(v, p, n);
        return p;
      },
      name)));
  if (!v) return {};
  std::string out(v);
  free(v);
  return out;
}

bool queryHas(const char* name) {
  return EM_ASM_INT(
             { return new URLSearchParams(window.location.search).has(UTF8ToString($0)) ? 1 : 0; },
             name) != 0;
}

// The origin of a page served at /play/ (by star-volley-board), else "".
// clang-format off
EM_JS(char*, sv_page_board, (), {
  var l = window.location;
  if ((l.protocol !== "http:" && l.protocol !== "https:") || l.pathname.indexOf("/play/") !== 0)
    return 0;
  var n = lengthBytesUTF8(l.origin) + 1;
  var p = _malloc(n);
  stringToUTF8(l.origin, p, n);
  return p;
});
// clang-format on

std::string pageBoard() {
  char* v = sv_page_board();
  if (!v) return {};
  std::string out(v);
  free(v);
  return out;
}

// What changed under /save goes to the browser's storage now.
void syncSaves() {
  if (!web->dirty) return;
  web->dirty = false;
  EM_ASM({ Module['svSync'](); });
}

// The page shows its own large controls while the scene has the on-screen ones they stand for
// (1), and keeps its buttons off the playfield while a stage or a replay plays (2: a replay).
void tellControls() {
  const WatchProgress& p = *web->watching;
  const int now = p.game ? 2 : web->session->game().findByName("BtnFire") ? 1 : 0;
  if (now == web->controlsShown) return;
  web->controlsShown = now;
  EM_ASM(
      {
        if (Module['svControls']) Module['svControls']($0);
      },
      now);
}

void frame() {
  WebGame& w = *web;
  if (w.desk->step() == sdl::Desktop::Turn::kOver) {
    // The game asked to quit (the title's quit button): what it kept goes out, and the page
    // says so.
    w.recorder->stop(w.session->game());
    w.keeper->settle();
    w.session->game().saveNow();
    if (FileWriter* fw = w.session->writer()) fw->flush();
    emscripten_cancel_main_loop();
    syncSaves();
    EM_ASM({
      if (Module['svEnded']) Module['svEnded']();
    });
    return;
  }
  tellControls();
  // A run the board has answered left the outbox: the storage hears of the file gone (only
  // what is written marks the saves changed), so a reload does not send it again.
  if (WorldBoard* world = w.session->game().services().world.get()) {
    const WorldRunState::Stage st = world->lastRun().stage;
    if (st != w.worldStage) w.dirty = true;
    w.worldStage = st;
  }
  syncSaves();
}

}  // namespace

// The page is hidden (another tab, the phone's home screen, a reload) or shown again: the game
// pauses as on a focus loss, and what changed goes to the storage now, as the page may not come
// back. Called after the window's own handler has queued the event.
extern "C" EMSCRIPTEN_KEEPALIVE void sv_page_hidden(int hidden) {
  if (!web) return;
  if (!hidden) return;
  // The browser gives no more animation frames: this turn takes the window's "hidden" (the
  // stage pauses as on a focus loss, the sound stops), then what changed goes out now.
  web->desk->step();
  web->session->game().saveNow();
  if (FileWriter* fw = web->session->writer()) fw->flush();
  syncSaves();
}

// One of the page's large controls (0 left, 1 right, 2 fire) went down or up: it holds the
// scene's own on-screen button of that name, as a finger on it would.
extern "C" EMSCRIPTEN_KEEPALIVE void sv_hold_control(int control, int down) {
  static const char* const names[3] = {"BtnLeft", "BtnRight", "BtnFire"};
  if (!web || web->watching->game || control < 0 || control > 2) return;
  Game& g = web->session->game();
  std::string& held = web->held[control];
  if (!held.empty()) {
    if (Object* b = g.findByName(held)) g.input().releaseButton(*b);
    held.clear();
  }
  if (!down) return;
  g.input().pointer(true);
  if (Object* b = g.findByName(names[control])) {
    g.input().pressButton(*b);
    held = names[control];
  }
}

// For tests and benchmarks: the running game as the headless runner's snapshots show it (the
// replay's game while one is watched), and the window's frame counts.
extern "C" EMSCRIPTEN_KEEPALIVE const char* sv_snapshot() {
  static std::string text;
  if (!web) return "";
  const WatchProgress& p = *web->watching;
  Game& g = p.game ? *p.game : web->session->game();
  nlohmann::json j = snapshot(g, web->gameFrames, {std::begin(keys::all), std::end(keys::all)});
  j["watching"] = p.game != nullptr;
  j["replay"] = {{"frame", p.frame},
                 {"frames", p.frames},
                 {"finished", p.finished},
                 {"endScore", p.endScore},
                 {"recordedScore", p.recordedScore},
                 {"desync", p.desync}};
  j["gameFrames"] = web->gameFrames;
  text = j.dump();
  return text.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE double sv_game_frames() {
  return web ? static_cast<double>(web->gameFrames) : 0;
}

// A recorded run the player opened on the page (written to the given file): watch it.
extern "C" EMSCRIPTEN_KEEPALIVE int sv_watch_file(const char* path) {
  if (!web) return 0;
  Replay r;
  std::string err, note;
  if (!readReplay(path, r, err) || !playableHere(path, r, web->contentId->get(), note, err)) {
    web->session->log().line("replay: " + err);
    EM_ASM({ console.warn('replay: ' + UTF8ToString($0)); }, err.c_str());
    return 0;
  }
  if (!note.empty()) web->session->log().line("replay: " + note);
  web->toWatch = std::move(r);
  return 1;
}

int main() {
  web = std::make_unique<WebGame>();
  WebGame& w = *web;
  w.so.contentRoot = "/content";
  w.so.genDir = "/gen";
  w.so.dataDir = "/save";
  // Every file the game writes goes to the page's journal at once and to IndexedDB after the
  // frame (pre.js).
  w.so.onWritten = [](const fs::path& file, const std::string& bytes) {
    EM_ASM({ Module['svJournal'](UTF8ToString($0), $1, $2); }, file.c_str(), bytes.data(),
           bytes.size());
    if (web) web->dirty = true;
  };
  // A key is written to IndexedDB alone, never to the journal in local storage.
  w.so.onSecretWritten = [](const fs::path&) {
    if (web) web->dirty = true;
  };
  w.autoplay = queryHas("autoplay");
  // No threads in the page: the writer works on the game's thread after each frame, within
  // the same 0.25 s, and so do the world board's requests, whose answers come between frames.
  w.background = sameThreadBackground();
  w.so.background = w.background.get();
  // The world board: the one the settings name, else, for a page the board itself serves at
  // /play/, that board (the same origin, so no cross-origin request). Runs go there only once
  // the player has said yes in SETTINGS, as on the desktop.
  w.so.worldBoard = true;
  w.so.worldBoardFallback = pageBoard();
  w.so.contentHash = [] { return web->contentId->get(); };
  w.session = std::make_unique<Session>(w.so);
  Session& s = *w.session;
  if (!s.ok()) {
    EM_ASM({ console.error('star-volley: ' + UTF8ToString($0)); }, s.error().c_str());
    return 3;
  }

  w.contentId = std::make_unique<LaterValue>(
      *w.background, [root = w.so.contentRoot] { return contentHash(root); });
  sdl::DesktopOptions d;
  d.writer = s.writer();
  d.background = w.background.get();
  d.title = "Star Volley " SV_VERSION;
  d.genDir = w.so.genDir;
  d.prefDir = w.so.dataDir;
  d.software = queryHas("software");
  d.remember = false;  // the page, not the game, decides the canvas's size
  double cw = 0, ch = 0;
  emscripten_get_element_css_size("#canvas", &cw, &ch);
  if (cw >= 1 && ch >= 1) d.width = static_cast<int>(cw), d.height = static_cast<int>(ch);
  w.desk = std::make_unique<sdl::Desktop>(s.game().log());
  std::string err;
  if (!w.desk->open(d, err)) {
    EM_ASM({ console.error('star-volley: ' + UTF8ToString($0)); }, err.c_str());
    return 5;
  }

  // Every run is recorded, as on the desktop: the last one is kept, and so is the run of each
  // board entry.
  auto* board = dynamic_cast<LocalLeaderboard*>(s.game().services().leaderboard.get());
  Game* game = &s.game();
  auto keeper = std::make_unique<RunKeeper>(
      s.log(), w.so.dataDir / "replays", board, [game] { return boardName(*game); }, s.writer());
  w.keeper = keeper.get();
  w.recorder = std::make_unique<RunRecorder>(
      gameRunRules(), SV_VERSION, [] { return web->contentId->get(); }, 1, 1.0f / 60);
  w.recorder->setAutopilot(w.autoplay);
  // A run of the world board plays from its id and seed, and its replay goes to the outbox as
  // it ends (the autopilot's and offline runs are told too: the game-over panel says so).
  WorldBoard* world = s.game().services().world.get();
  w.recorder->takeTicket = [world](std::string& run, uint64_t& seed) {
    auto t = world ? world->takeTicket() : std::nullopt;
    if (!t) return false;
    run = t->run;
    seed = t->seed;
    return true;
  };
  w.recorder->onStarted = [] { web->keeper->runStarted(); };
  w.recorder->onFinished = [world](Replay&& r) {
    if (world) world->runFinished(r.run, encodeReplay(r), r.autopilot);
    web->keeper->runFinished(std::move(r));
  };
  recordRuns(s, *w.recorder);
  w.keeper->onWatch = [](const Replay& r) { web->toWatch = r; };
  w.keeper->content = [] { return web->contentId->get(); };
  s.game().services().replays = std::move(keeper);

  // ?scene=NAME starts in that scene (benchmarks, trying a stage), as --scene does.
  std::string scene = queryValue("scene");
  if (scene.empty() || !s.game().content()->hasScene(scene))
    scene = s.game().content()->hasScene("Splash") ? "Splash" : "Stage1";
  if (!s.game().loadSceneNow(scene)) {
    EM_ASM({ console.error('star-volley: ' + UTF8ToString($0)); }, s.game().lastError().c_str());
    return 3;
  }
  sdl::Desktop::FrameHooks hooks;
  hooks.before = [](Game& g, uint64_t) {
    if (web->autoplay || shared(g).demo) web->pilot.drive(g);
  };
  hooks.after = [](Game& g, uint64_t) {
    ++web->gameFrames;
    if (web->toWatch) {  // from a board's WATCH or the page's "Watch a run": over this game
      Replay r = std::move(*web->toWatch);
      web->toWatch.reset();
      std::string why;
      if (!watchInWindow(*web->desk, web->so, r, g.log(), why, false, web->watching))
        g.log().line("replay: " + why);
    }
  };
  // Away from the page a stage pauses as P would, and its frames go on counting; so does a
  // gamepad pulled out mid-stage.
  hooks.inactive = [](Game& g) { return pauseWhileAway(g); };
  hooks.padUnplugged = [](Game& g) { pauseWhileAway(g); };
  w.desk->start(s.game(), hooks);
  EM_ASM({
    if (Module['svStarted']) Module['svStarted']();
  });
  emscripten_set_main_loop(frame, 0, 0);
  return 0;
}
