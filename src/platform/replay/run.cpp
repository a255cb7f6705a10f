/*
 * Records a live game into a Replay and plays a Replay back into a game. Recorder and player are
 * both frame hooks that mirror each other: what sceneStarting snapshots, ReplayPlayer::start puts
 * back, and what the recorder's beforeInput stores, the player's beforeInput feeds in again. Both
 * number frames from 1 and take their checks through checkGame, so a change to one side needs the
 * same change on the other. The player holds its Replay by reference, so the Replay must outlive
 * it.
 */
#include "platform/replay/run.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/content/content.h"
#include "platform/store/log.h"
#include "platform/store/saved_file.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

// FNV-1a in 32 bits, fed piece by piece: the result depends on the order of the calls.
struct Fnv32 {
  uint32_t h = 2166136261u;
  void bytes(const void* p, size_t n) {
    auto* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 16777619u;
  }
  void text(std::string_view s) {
    bytes(s.data(), s.size());
    // Hashes the literal's closing zero as a separator, so "ab" then "c" differs from "a" then
    // "bc".
    bytes("", 1);
  }
  void f32(float v) {
    // The bits are hashed, not a rounded value: the smallest drift in a place shows, and 0 and -0
    // differ.
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);  // the web build's standard library has no std::bit_cast
    bytes(&b, 4);
  }
};

// Takes the hash so far and returns the new one, so calls chain over several pieces.
uint64_t fnv64(std::string_view s, uint64_t h) {
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace

std::string contentHash(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const char* folder : {"scenes", "templates"})
    for (auto it = fs::recursive_directory_iterator(root / folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), root, ec));
  if (fs::is_regular_file(root / "settings.json", ec)) files.emplace_back("settings.json");
  // Directory order is unspecified, and the hash depends on order.
  std::sort(files.begin(), files.end());
  uint64_t h = 1469598103934665603ull;
  for (const fs::path& f : files) {
    // What the loader would refuse (a file too large, one replaced by a FIFO) counts as empty.
    std::string bytes, why;
    readRegularFile(root / f, kMaxContentFileBytes, bytes, why);
    h = fnv64(f.generic_string(), h);
    // No path holds a zero byte, so this marks where the path ends and the contents begin.
    h = fnv64(std::string_view("\0", 1), h);
    h = fnv64(bytes, h);
  }
  static const char* d = "0123456789abcdef";
  std::string s(16, '0');
  // Fills from the last digit with the lowest four bits, keeping leading zeros: 0x2f ends in
  // "002f".
  for (int i = 15; i >= 0; --i, h >>= 4) s[static_cast<size_t>(i)] = d[h & 15];
  return s;
}

namespace {
// Asks the topmost parent, so a child of a kept object counts as kept too.
bool keptTree(const Object& o) {
  const Object* t = &o;
  while (t->parent()) t = t->parent();
  return t->keptAcrossLoads();
}
}  // namespace

ReplayCheck checkGame(Game& g, const RunRules& rules, uint64_t frame) {
  ReplayCheck c;
  c.frame = frame;
  c.score = rules.score ? rules.score(g) : 0;
  Fnv32 shared;
  if (g.state()) {
    nlohmann::json j = nlohmann::json::object();
    g.state()->dump(j);
    shared.text(j.dump());
  }
  // With no state nothing was hashed, and this is the low half of the starting value 0x811c9dc5,
  // that is 0x9dc5.
  c.shared = shared.h & 0xffff;
  Fnv32 places;
  for (const auto& op : g.objects()) {
    const Object& o = *op;
    // Skipped before the count, so these objects affect neither the number nor the places hash.
    if (o.destroyed() || o.tag == kReplayTag || keptTree(o) || (rules.ignored && rules.ignored(o)))
      continue;
    ++c.objects;
    places.text(o.name);
    const Vec3 p = o.position();
    places.f32(p.x);
    places.f32(p.y);
    places.f32(p.z);
    const char shown = o.activeInHierarchy() ? 1 : 0;
    places.bytes(&shown, 1);
  }
  c.places = places.h;
  return c;
}

std::string describeDifference(const ReplayCheck& rec, const ReplayCheck& now) {
  std::vector<std::string> parts;
  if (rec.score != now.score)
    parts.push_back("score " + std::to_string(now.score) + ", recorded " +
                    std::to_string(rec.score));
  if (rec.objects != now.objects)
    parts.push_back(std::to_string(now.objects) + " objects, recorded " +
                    std::to_string(rec.objects));
  if (rec.shared != now.shared) parts.push_back("the game-wide values differ");
  // A different number of objects changes this hash as well, so places are mentioned only when the
  // counts agree.
  if (rec.places != now.places && rec.objects == now.objects)
    parts.push_back("the objects' places differ");
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? "; " : "") + parts[i];
  return s;
}

// ---------------------------------------------------------------------------------------------

RunRecorder::RunRecorder(RunRules rules, std::string version, std::string content, uint64_t seed,
                         float dt)
    : rules_(std::move(rules)), seed_(seed) {
  r_.version = std::move(version);
  r_.content = std::move(content);
  r_.dt = dt;
}

RunRecorder::RunRecorder(RunRules rules, std::string version, std::function<std::string()> content,
                         uint64_t seed, float dt)
    : RunRecorder(std::move(rules), std::move(version), std::string(), seed, dt) {
  contentSource_ = std::move(content);
}

void RunRecorder::sceneStarting(Game& g, const SceneDesc& desc) {
  const bool stage = rules_.isStage && rules_.isStage(desc);
  if (active_) {
    if (!stage) finish(g, "left");
    return;  // otherwise the run goes on into its next stage
  }
  if (!stage || (rules_.recordable && !rules_.recordable(g))) return;
  // The exchange empties the source as it is asked, so later runs reuse the hash that finish()
  // carries over.
  if (contentSource_) r_.content = std::exchange(contentSource_, nullptr)();
  Replay fresh;
  fresh.version = r_.version;
  fresh.content = r_.content;
  fresh.dt = r_.dt;
  r_ = std::move(fresh);
  ReplayStart& s = r_.start;
  s.scene = desc.name;
  s.seed = seed_;
  std::string run;
  uint64_t seed = 0;
  // Must come before the random state is read below, so that the recorded state is the one the
  // ticket's seed gives.
  if (takeTicket && takeTicket(run, seed)) {
    g.random().seed(seed);
    s.seed = seed;
    r_.run = run;
  }
  s.random = g.random().state();
  s.ship = rules_.ship ? rules_.ship(g) : 0;
  for (auto& [k, v] : g.store().all()) s.store[k] = v;
  s.shared = nlohmann::json::object();
  if (g.state()) g.state()->dump(s.shared);
  const Time& t = g.time();
  s.time = t.time;
  s.unscaledTime = t.unscaledTime;
  s.timeScale = t.timeScale;
  s.maxDeltaTime = t.maxDeltaTime;
  s.targetFrameRate = t.targetFrameRate;
  s.frame = t.frame;
  s.physicsPending = g.physics().pendingTime();
  s.heldKeys = g.input().heldKeys();
  // Fixed once per run: going on into a next stage returns above and leaves the choice alone.
  g.runChoices().holdToFire = g.settings().holdToFire;
  s.holdToFire = g.runChoices().holdToFire;
  // Set before the callback, so that recording() is already true inside it.
  active_ = true;
  if (onStarted) onStarted();
}

void RunRecorder::beforeInput(Game& g) {
  if (!active_) return;
  // Added before the buttons, so that they carry this frame's number, 1 for the first.
  r_.addFrame(g.input().feed());
  for (const Input::ButtonEvent& e : g.input().queuedButtons()) {
    const Object* b = e.button.get();
    if (!b) continue;
    // Counts live objects of the same name ahead of this one: the second of three gives 1. The
    // player finds the button by the same count, so both loops must agree.
    uint32_t nth = 0;
    for (const auto& o : g.objects()) {
      if (o.get() == b) break;
      if (!o->destroyed() && o->name == b->name) ++nth;
    }
    r_.buttons.push_back({r_.frames, b->name, nth, e.press});
  }
}

void RunRecorder::afterFrame(Game& g) {
  // A run can begin after this frame's input was taken; until a frame is recorded there is nothing
  // to check.
  if (!active_ || r_.frames == 0) return;
  const bool over = rules_.over && rules_.over(g);
  // With a period of 60, a run that ends at frame 150 has checks at 60, 120 and 150; one that ends
  // at 120 gets a single check there.
  if (r_.frames % r_.period == 0 || over) r_.checks.push_back(checkGame(g, rules_, r_.frames));
  if (over) finish(g, "game over");
}

void RunRecorder::stop(Game& g, const std::string& why) {
  if (active_) finish(g, why);
}

void RunRecorder::adAnswered(bool ready) {
  if (active_) r_.adsReady.push_back(ready);
}

// Callers make sure a run is active. The recorder is reset, keeping version, content and dt,
// before onFinished gets the run, so the callback finds it ready for another.
void RunRecorder::finish(Game& g, const std::string& why) {
  active_ = false;
  r_.score = rules_.score ? rules_.score(g) : 0;
  r_.ended = why;
  r_.autopilot = autopilot_;
  Replay done = std::move(r_);
  r_ = Replay{};
  r_.version = done.version;
  r_.content = done.content;
  r_.dt = done.dt;
  if (onFinished) onFinished(std::move(done));
}

// ---------------------------------------------------------------------------------------------

ReplayPlayer::ReplayPlayer(const Replay& r, RunRules rules) : r_(r), rules_(std::move(rules)) {}

// Everything is put back before the scene loads, so that the stage's set-up already sees the
// recorded values and random state.
bool ReplayPlayer::start(Game& g, std::string& err) {
  for (auto& [k, v] : r_.start.store) g.store().set(k, v);
  if (g.state() && !g.state()->restore(r_.start.shared, err)) return false;
  g.random().setState(r_.start.random);
  Time& t = g.time();
  t.time = r_.start.time;
  t.unscaledTime = r_.start.unscaledTime;
  t.timeScale = r_.start.timeScale;
  t.maxDeltaTime = r_.start.maxDeltaTime;
  t.targetFrameRate = r_.start.targetFrameRate;
  t.frame = r_.start.frame;
  g.physics().setPendingTime(r_.start.physicsPending);
  g.input().setHeldKeys(r_.start.heldKeys);
  g.runChoices().holdToFire = r_.start.holdToFire;
  if (!g.loadSceneNow(r_.start.scene)) {
    err = g.lastError();
    return false;
  }
  return true;
}

void ReplayPlayer::beforeInput(Game& g) {
  Input& in = g.input();
  // Drops live button events, leaving only the recorded ones.
  in.clearQueuedButtons();
  ++frame_;
  if (frame_ > r_.frames) {
    in.setFeed(0);
    return;
  }
  // run_ points past the run in use, hence run_ - 1 below. Runs of 3 and 2 frames serve frames 1-3
  // and 4-5; the second is fetched at frame 4, when runLeft_ has reached 0.
  if (runLeft_ == 0 && run_ < r_.input.size()) runLeft_ = r_.input[run_++].frames;
  if (runLeft_ > 0) --runLeft_;
  in.setFeed(run_ > 0 ? r_.input[run_ - 1].feed : 0);
  // Relies on the buttons being in frame order, as the recorder writes them.
  for (; button_ < r_.buttons.size() && r_.buttons[button_].frame == frame_; ++button_) {
    const ButtonInput& b = r_.buttons[button_];
    Object* found = nullptr;
    uint32_t nth = 0;
    for (const auto& o : g.objects())
      if (!o->destroyed() && o->name == b.name && nth++ == b.nth) {
        found = o.get();
        break;
      }
    if (!found || !found->button) {
      // Keeps the first difference only; playing goes on without this press.
      if (!desync_) desync_.emplace(frame_, "no button '" + printable(b.name) + "' to press");
      continue;
    }
    if (b.press)
      in.pressButton(*found);
    else
      in.releaseButton(*found);
  }
}

void ReplayPlayer::afterFrame(Game& g) {
  for (; check_ < r_.checks.size() && r_.checks[check_].frame <= frame_; ++check_) {
    const ReplayCheck& rec = r_.checks[check_];
    // Checks that are not compared are still passed over, so check_ keeps pace with the frames.
    if (!checking_ || desync_ || rec.frame != frame_) continue;
    ReplayCheck now = checkGame(g, rules_, frame_);
    if (now != rec) desync_.emplace(frame_, describeDifference(rec, now));
  }
}

// An earlier difference stands, as it is nearer the cause. The score falls back to 0 without a
// rule, just as in finish().
void ReplayPlayer::checkEnd(Game& g) {
  if (desync_) return;
  const int64_t score = rules_.score ? rules_.score(g) : 0;
  if (score != r_.score)
    desync_.emplace(
        frame_, "final score " + std::to_string(score) + ", recorded " + std::to_string(r_.score));
}

// Answers are matched by the order of asking, not by frame; ad_ moves only while some are left.
bool ReplayPlayer::nextAdAnswer() { return ad_ < r_.adsReady.size() && r_.adsReady[ad_++]; }

}  // namespace sv
