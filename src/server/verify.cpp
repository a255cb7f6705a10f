#include "server/verify.h"

#include <time.h>

#include <cmath>

#include "core/prefs.h"
#include "core/replays.h"
#include "core/session.h"
#include "frontend/ship_unlocks.h"
#include "platform/scene/random.h"

namespace sv::board {
namespace {

Verdict refuse(std::string code, std::string reason) {
  Verdict v;
  v.code = std::move(code);
  v.reason = std::move(reason);
  return v;
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

SessionOptions quietSession(const std::filesystem::path& root, uint64_t seed) {
  SessionOptions so;
  so.contentRoot = root;
  so.seed = seed;
  so.echoLog = false;
  return so;
}

// How a new run of this seed starts: a fresh game loads the first stage and the recorder
// notes what it starts from.
std::optional<ReplayStart> startOfARun(const std::filesystem::path& root, uint64_t seed,
                                       std::string& err) {
  Session s(quietSession(root, seed));
  if (!s.ok()) {
    err = s.error();
    return std::nullopt;
  }
  std::optional<ReplayStart> start;
  RunRecorder rec(gameRunRules(), SV_VERSION, std::string(), seed, 1.0f / 60);
  rec.onFinished = [&](Replay&& r) { start = r.start; };
  s.game().setFrameHook(&rec);
  if (!s.game().loadSceneNow(kFirstStage)) {
    err = s.game().lastError();
    return std::nullopt;
  }
  s.game().step(1.0f / 60);
  rec.stop(s.game());
  s.game().setFrameHook(nullptr);
  if (!start) err = "the first stage started no run";
  return start;
}

// Whether the replay starts as a new run of this seed starts; empty when it does.
std::string startDifference(const Replay& r, const ReplayStart& fresh, int64_t best) {
  const ReplayStart& s = r.start;
  if (s.scene != fresh.scene) return "it starts on " + s.scene + "; a run starts on " + fresh.scene;
  if (s.random != fresh.random) return "its random numbers are not those of its seed";
  // (The frame rate the game asks the window for is not compared: no rule reads it, and the
  // splash and every stage set it, so a run played after either starts with another one.)
  if (s.timeScale != fresh.timeScale || s.maxDeltaTime != fresh.maxDeltaTime)
    return "its game clock is not the game's";
  if (!(s.physicsPending >= 0 && s.physicsPending < r.dt) || s.time < 0 || s.unscaledTime < 0)
    return "its game clock is not the game's";
  for (auto& [k, v] : s.store) {
    bool known = false;
    for (std::string_view key : keys::all) known = known || key == k;
    if (!known) return "it stores '" + k + "', which the game does not";
  }
  auto stored = [&](std::string_view k) {
    auto it = s.store.find(std::string(k));
    return it == s.store.end() ? 0 : it->second;
  };
  if (stored(keys::ShipSlec) != s.ship)
    return "its ship " + std::to_string(s.ship) + " is not the stored choice " +
           std::to_string(stored(keys::ShipSlec));
  const std::optional<int> opens = shipUnlockScore(s.ship);
  if (!opens) return "it flies ship " + std::to_string(s.ship) + ", which the game does not have";
  if (*opens > best)
    return "it flies ship " + std::to_string(s.ship) + ", which opens on the board at a best of " +
           std::to_string(*opens) + " (this player's best here is " + std::to_string(best) + ")";
  return "";
}

}  // namespace

bool timeFits(uint64_t frames, double wall) {
  return std::abs(wall - static_cast<double>(frames) / 60.0) <= 0.05 * wall + 15.0;
}

Verifier::Verifier(std::filesystem::path contentRoot, VerifyLimits limits)
    : root_(std::move(contentRoot)), limits_(limits) {
  std::error_code ec;
  if (!std::filesystem::is_directory(root_ / "scenes", ec))
    throw std::runtime_error("--content " + root_.string() + ": no scenes/ folder there");
  content_ = contentHash(root_);
  std::string err;
  fresh_ = startOfARun(root_, 1, err);
  if (!fresh_) throw std::runtime_error("--content " + root_.string() + ": " + err);
  // A run's start differs from seed to seed in its random numbers alone, and those are what
  // the seed gives: then one start serves every seed. Otherwise each run works its own out.
  if (fresh_->random != Random(1).state()) fresh_.reset();
}

std::optional<ReplayStart> Verifier::freshStart(uint32_t seed, std::string& err) const {
  if (!fresh_) return startOfARun(root_, seed, err);
  ReplayStart s = *fresh_;
  s.seed = seed;
  s.random = Random(seed).state();
  return s;
}

Verdict Verifier::check(const RunRecord& run, std::string_view bytes, int64_t best) const {
  ReplayParse p = parseReplay(bytes);
  if (!p.replay) return refuse("malformed", "malformed file: " + p.error);
  const Replay& r = *p.replay;
  if (r.content != content_)
    return refuse("other-content",
                  "other content: recorded by version " + r.version + " with content " + r.content +
                      "; this server plays version " SV_VERSION " with content " + content_);
  if (r.version != run.version)
    return refuse("other-content", "other content: the replay says version " +
                                       r.version.substr(0, 32) + ", the run was started for " +
                                       run.version + "; this server plays version " SV_VERSION);
  if (r.run != run.id)
    return refuse("player",
                  "player mismatch: the replay is of " +
                      (r.run.empty() ? std::string("no board run") : "run " + r.run.substr(0, 64)) +
                      ", not of run " + run.id);
  if (r.start.seed != run.seed)
    return refuse("seed", "seed mismatch: the replay was played with seed " +
                              std::to_string(r.start.seed) + ", the run's seed is " +
                              std::to_string(run.seed));
  if (r.autopilot) return refuse("autopilot", "played by the autopilot");
  if (r.frames > limits_.maxFrames)
    return refuse("frames", "over the frame limit: " + std::to_string(r.frames) +
                                " frames, at most " + std::to_string(limits_.maxFrames));
  if (r.dt != 1.0f / 60)
    return refuse("malformed", "malformed file: its frames are not the game's 1/60 s");
  const double wall = static_cast<double>(run.uploadedMs - run.startedMs) / 1000.0;
  if (!timeFits(r.frames, wall)) {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "time: %llu frames are %.1f s of play, but the run was uploaded %.1f s after "
                  "it started",
                  static_cast<unsigned long long>(r.frames), static_cast<double>(r.frames) / 60,
                  wall);
    return refuse("time", buf);
  }
  std::string err;
  const auto fresh = freshStart(run.seed, err);
  if (!fresh) return refuse("server", "the server cannot start a run: " + err);
  if (std::string d = startDifference(r, *fresh, best); !d.empty())
    return refuse("start", "not started as a new run: " + d);

  // The game-wide values are played from a new run's, whatever the replay says: what the menus
  // left there is set afresh as the stage loads, and anything else would show as a desync. The
  // on-screen buttons held as the stage loads are the player's input and are kept.
  Replay played = r;
  played.start.shared = fresh->shared;
  if (auto it = r.start.shared.find("CtrlButtons"); it != r.start.shared.end())
    played.start.shared["CtrlButtons"] = *it;
  const double cpu0 = threadCpuSeconds();
  auto rs = startReplay(quietSession(root_, r.start.seed), std::move(played), err);
  if (!rs) return refuse("desync", "desync at frame 0: " + err);
  ReplayPlayer& player = *rs->player;
  Game& g = rs->game();
  uint64_t n = 0;
  while (!player.finished() && !player.desync()) {
    g.step(r.dt);
    if (++n % 600 == 0 && threadCpuSeconds() - cpu0 > limits_.cpuSeconds)
      return refuse("cpu", "over the CPU budget: " + std::to_string(n) + " of " +
                               std::to_string(r.frames) + " frames played in " +
                               std::to_string(static_cast<int>(limits_.cpuSeconds)) + " s");
  }
  player.checkEnd(g);
  if (player.desync())
    return refuse("desync", "desync at frame " + std::to_string(player.desync()->first) + ": " +
                                player.desync()->second);
  Verdict v;
  v.verified = true;
  v.score = r.score;
  v.frames = r.frames;
  return v;
}

}  // namespace sv::board
