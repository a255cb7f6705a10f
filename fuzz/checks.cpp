/*
 * Runs one fuzz input through the game's own loaders, parsers and stores, and throws Finding when
 * a rule breaks, such as a refusal without a reason or data that reads back differently after
 * being written out. Accepted scenes, templates, scripts and replays are then played for a limited
 * number of frames, so the game code behind the parser meets them too. The folders must be set
 * first: the shared registry, content and settings are built from them at first use and kept for
 * later inputs. The store and board checks work on real files in a scratch folder, which they
 * empty before they start.
 */
#include "checks.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "core/register_all.h"
#include "core/replays.h"
#include "core/shared_state.h"
#include "platform/game.h"
#include "platform/headless/runner.h"
#include "platform/replay/replay_file.h"
#include "platform/services/services_local.h"

namespace sv::fuzz {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr float kDt = 1.0f / 60;
constexpr int kFrames = 20;              // how long an accepted scene or template runs
constexpr uint64_t kScriptFrames = 120;  // how far an input script is played
// The content folder caches the templates it has read; it is made afresh now and then so that
// the templates the inputs replace do not pile up.
constexpr int kContentUses = 500;

[[noreturn]] void found(const std::string& what) { throw Finding(what); }

struct Folders {
  fs::path content, gen;
};
// Both paths are empty until setFolders fills them. Shared reads its settings through them only
// once, so a later change reaches the content at its next refresh but not the settings.
Folders& folders() {
  static Folders f;
  return f;
}

// The behaviours, the settings and a content folder shared by all inputs.
class Shared {
 public:
  // The behaviours are registered before fresh() hands the registry to the content. If this
  // throws, the static in shared() stays unmade and the next input tries again.
  Shared() {
    registerAll(registry);
    fresh();
    LoadError err;
    settings = content->loadSettings(err);
    if (!err.message.empty()) found("the content folder's settings are refused: " + err.message);
  }
  // Calls 1 to 499 share the content made by the constructor; call 500 replaces it, then call
  // 1000, and so on. A replacement destroys the old content, so a reference from an earlier call
  // must not be kept: each check calls this once and its Box is gone before the next input.
  Content& use() {
    if (++uses_ % kContentUses == 0) fresh();
    return *content;
  }

  // Declared before the content that is made with it, so it is destroyed after it.
  Registry registry;
  std::unique_ptr<Content> content;
  ContentSettings settings;

 private:
  void fresh() {
    // Frees the old content before the new one is made, so the two never take up memory together.
    content.reset();
    content = std::make_unique<Content>(folders().content, registry);
    const fs::path gen = folders().gen;
    if (gen.empty()) return;
    std::ifstream in(gen / "sprites" / "index.json");
    if (in) {
      // With exceptions off, broken JSON gives a discarded value, which is not an object, so the
      // picture names simply stay empty.
      json j = json::parse(in, nullptr, false);
      if (j.is_object())
        for (auto& [k, v] : j.items()) content->pictures.insert(k);
    }
    // With an error code, a sounds folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(gen / "sounds", ec))
      if (e.path().extension() == ".wav") content->sounds.insert(e.path().stem().string());
  }
  int uses_ = 0;
};

Shared& shared() {
  static Shared s;
  return s;
}

// One game for one input: quiet log, memory-only store and board, links that open nothing.
struct Box {
  explicit Box(Content& content) : game(shared().registry, &content, log, store) {
    log.setEcho(false);
    game.setState(std::make_unique<SharedState>());
    Services& s = game.services();
    s.contentSettings = shared().settings;
    s.leaderboard = std::make_unique<LocalLeaderboard>(log, fs::path(), "Fuzz");
    // The clock captures this Box and reads the game's time at each call, so a Box must stay where
    // it was made.
    s.ads = std::make_unique<HouseAds>(log, [this] { return double(game.time().unscaledTime); });
    auto links = std::make_unique<SystemLinks>(log);
    links->launcher = [](const std::string&) { return true; };
    s.links = std::move(links);
    s.app = std::make_unique<LocalApp>();
  }
  // The quit request is looked at before each step, so a game that asks to quit during its third
  // frame gets no fourth.
  void run(int frames) {
    for (int i = 0; i < frames && !game.services().app->quitRequested(); ++i) game.step(kDt);
  }
  // The order matters: the game is handed the log and the store, so it is built last and destroyed
  // first.
  Log log;
  Store store{log};
  Game game;
};

// A folder of this process's own for the store and board files.
const fs::path& scratch() {
  static const fs::path dir = [] {
    std::string t = (fs::temp_directory_path() / "sv-fuzz-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, which is why the path is held in a
    // string that can be changed.
    if (!::mkdtemp(t.data())) found("cannot make a scratch folder in " + t);
    return fs::path(t);
  }();
  // Made after dir and therefore destroyed before it, so the path is still there when the folder
  // is removed at exit.
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup;
  return dir;
}

// Without this, a backup left by one input could be read by the next, and a finding would not
// repeat from its input alone.
void clearScratch() {
  std::error_code ec;
  for (auto& e : fs::directory_iterator(scratch(), ec)) fs::remove_all(e.path(), ec);
}

void writeFile(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) found("cannot write " + p.string());
}

// A refusal must say what went wrong.
void expectMessage(const std::string& message, std::string_view what) {
  if (message.empty()) found(std::string(what) + " refused without a message");
}
// A content file's refusal must also say which file and line ("fuzz.json:12: ...").
void expectMessage(const std::string& message, std::string_view what, std::string_view file) {
  expectMessage(message, what);
  // In "fuzz.json:12: ..." the name is found at 0 and is 9 long, so the character looked at is
  // number 10, the '1'. A message that ends at the colon, or goes on with anything but a digit, is
  // a finding.
  const size_t at = message.find(std::string(file) + ":");
  const size_t digit = at == std::string::npos ? at : at + file.size() + 1;
  if (digit == std::string::npos || digit >= message.size() ||
      !std::isdigit(static_cast<unsigned char>(message[digit])))
    found(std::string(what) + " refused without naming " + std::string(file) +
          " and a line: " + message);
}

// An accepted script written out again in the plain form reads back the same.
std::string plainScript(const std::vector<InputEvent>& events) {
  // Only frame, kind, key and button state are written, as in "5 down KEY". The layout of the
  // input is lost, so inputScript compares two outputs of this function and not an output with the
  // input.
  std::string s;
  for (const InputEvent& e : events) {
    s += std::to_string(e.frame);
    switch (e.kind) {
      case InputEvent::Kind::Down:
        s += " down ";
        break;
      case InputEvent::Kind::Up:
        s += " up ";
        break;
      case InputEvent::Kind::Press:
        s += " press ";
        break;
      case InputEvent::Kind::Button:
        s += " button ";
        break;
    }
    s += e.key;
    if (e.kind == InputEvent::Kind::Button) s += e.press ? " press" : " release";
    s += "\n";
  }
  return s;
}

}  // namespace

void setFolders(std::string contentRoot, std::string genDir) {
  folders() = {std::move(contentRoot), std::move(genDir)};
}

void scene(std::string_view data) {
  Content& content = shared().use();
  LoadError err;
  auto desc = content.parseScene(std::string(data), "fuzz.json", err);
  if (!desc) return expectMessage(err.message, "a scene was", "fuzz.json");
  Box box(content);
  // A scene may parse and still be refused here. No file or line is asked for then, only a
  // message.
  if (!box.game.loadSceneDesc(*desc)) return expectMessage(box.game.lastError(), "a scene load");
  box.run(kFrames);
}

void templ(std::string_view data) {
  Content& content = shared().use();
  LoadError err;
  TemplateRef t = content.parseTemplate(std::string(data), "FuzzTemplate", err);
  // The parser is given the bare template name, yet its refusal has to name the file with ".json"
  // added.
  if (!t) return expectMessage(err.message, "a template was", "FuzzTemplate.json");
  LoadError sceneErr;
  auto empty =
      content.parseScene(R"({"scene": "FuzzEmpty", "objects": []})", "fuzz.json", sceneErr);
  // From here on a failure is a finding and not a refusal: the scene is a fixed text and the
  // template has already been accepted.
  if (!empty) found("the empty scene is refused: " + sceneErr.message);
  Box box(content);
  if (!box.game.loadSceneDesc(*empty)) found("the empty scene does not load");
  if (!box.game.instantiate(t, {0, 0, 0})) found("an accepted template cannot be placed");
  box.run(kFrames);
}

void inputScript(std::string_view data) {
  std::vector<InputEvent> events;
  std::string err;
  if (!parseInputScript(data, events, err)) {
    if (err.rfind("input line ", 0) != 0) found("an input script refusal names no line: " + err);
    return;
  }
  uint64_t last = 0;
  for (const InputEvent& e : events) {
    // Frames and lines both count from 1, so a zero means the parser let through an event that
    // would never be played or could not be traced to its line.
    if (e.frame == 0 || e.line <= 0) found("an accepted event has no frame or no line");
    last = std::max(last, e.frame);
  }
  std::vector<InputEvent> again;
  const std::string plain = plainScript(events);
  if (!parseInputScript(plain, again, err)) found("a script written out again is refused: " + err);
  if (plainScript(again) != plain) found("a script written out again reads back otherwise");
  Box box(shared().use());
  if (!box.game.loadSceneNow("Fixture")) found("the fixture scene does not load");
  // A last event at frame 30 gives 30 frames, one at 5000 gives 120, and a script without events
  // gives none.
  const uint64_t frames = std::min(last, kScriptFrames);
  for (uint64_t f = 1; f <= frames; ++f) {
    std::string why;
    // An event may be refused while playing, as long as it says why; the remaining frames still
    // run.
    if (!applyInput(box.game, events, f, why)) expectMessage(why, "an input event was");
    box.game.step(kDt);
  }
}

void store(std::string_view data) {
  clearScratch();
  const fs::path file = scratch() / "prefs.json";
  fs::path backup = file;
  backup += ".bak";
  constexpr std::string_view cut = "\n----\n";
  // For "{}\n----\n{}" the cut is at 2 and is 6 long, so the backup starts at 8. Without a cut the
  // whole input is the store file and no backup is written.
  const size_t at = data.find(cut);
  writeFile(file, data.substr(0, at));
  if (at != std::string_view::npos) writeFile(backup, data.substr(at + cut.size()));

  Log log;
  log.setEcho(false);
  std::map<std::string, int, std::less<>> values;
  {
    // The block ends this store before the second one opens the same file.
    Store s(log, file);
    for (const auto& [k, v] : s.all()) {
      if (k.empty()) found("the store holds an empty key");
      if (s.get(k) != v) found("the store gives another value than it holds for \"" + k + "\"");
    }
    s.set("FuzzKey", 7);
    values = s.all();
    if (s.get("FuzzKey") != 7) found("a value just set reads back wrong");
  }
  // What was written must come back whole.
  Store again(log, file);
  if (again.all() != values) found("the store reads back other values than it wrote");
}

void board(std::string_view data) {
  clearScratch();
  const fs::path file = scratch() / "leaderboard.json";
  writeFile(file, data);
  // The boards the file names, as far as it is JSON at all.
  std::set<std::string> names{"Stage"};
  json doc = json::parse(data, nullptr, false);
  if (doc.is_object())
    for (auto& [k, v] : doc.items()) names.insert(k);

  Log log;
  log.setEcho(false);
  std::map<std::string, std::vector<ScoreEntry>> seen;
  bool saved = false;
  {
    LocalLeaderboard lb(log, file, "Fuzz");
    lb.initialise();
    for (const std::string& n : names) {
      auto list = lb.entries(n);
      if (list.size() > LocalLeaderboard::kKept) found("board \"" + n + "\" keeps too many scores");
      // Highest first; equal scores may stand next to each other.
      for (size_t i = 1; i < list.size(); ++i)
        if (list[i - 1].score < list[i].score) found("board \"" + n + "\" is out of order");
    }
    lb.reportScore(1000, "Stage", [&](bool ok) { saved = ok; });
    for (const std::string& n : names) seen[n] = lb.entries(n);
  }
  // If the board did not report a successful save, the file need not match what was seen, so there
  // is nothing to compare.
  if (!saved) return;
  LocalLeaderboard again(log, file, "Fuzz");
  again.initialise();
  for (const std::string& n : names)
    if (again.entries(n) != seen[n]) found("board \"" + n + "\" reads back other scores");
}

namespace {
void replayAsIs(std::string_view data) {
  ReplayParse p = parseReplay(data);
  if (!p.replay) return expectMessage(p.error, "a replay was");
  // The round trip comes before startReplay, which is given the replay by move and leaves nothing
  // here to rely on.
  const std::string again = encodeReplay(*p.replay);
  ReplayParse q = parseReplay(again);
  if (!q.replay) found("a replay written out again is refused: " + q.error);
  if (!(*q.replay == *p.replay)) found("a replay written out again reads back otherwise");

  SessionOptions base;
  base.contentRoot = folders().content;
  base.genDir = folders().gen;
  base.echoLog = false;
  std::string err;
  auto rs = startReplay(base, std::move(*p.replay), err);
  if (!rs) return expectMessage(err, "a replay start was");
  // Steps by the replay's own frame time, not by kDt, and stops early when the recording ends.
  for (int i = 0; i < kFrames && !rs->player->finished(); ++i) rs->game().step(rs->replay.dt);
}
}  // namespace

void replay(std::string_view data) {
  replayAsIs(data);
  if (data.size() < 4) return;
  std::string fixed(data);
  // The last four bytes hold the CRC of all bytes before them, lowest byte first: 0x12345678 is
  // stored as 78 56 34 12. An input whose checksum was already right is not run twice.
  const uint32_t crc = crc32(std::string_view(fixed).substr(0, fixed.size() - 4));
  for (int i = 0; i < 4; ++i)
    fixed[fixed.size() - 4 + static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xff);
  if (fixed != data) replayAsIs(fixed);
}

}  // namespace sv::fuzz
