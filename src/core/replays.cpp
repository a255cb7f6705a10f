#include "core/replays.h"

#include "core/prefs.h"
#include "core/shared_state.h"
#include "core/tags.h"
#include "platform/replay/replay_ads.h"
#include "platform/store/log.h"
#include "platform/store/saved_file.h"
#include "platform/store/store.h"

namespace sv {

namespace fs = std::filesystem;

namespace {

// Searches the scene description depth first, so a manager nested at any level counts and no scene
// has to be instantiated. Behaviours without a resolved type are passed over.
bool holdsStageManager(const ObjectDesc& o) {
  for (const BehaviourDesc& b : o.behaviours)
    if (b.type && b.type->name == "AppManager") return true;
  for (const ObjectDesc& c : o.children)
    if (holdsStageManager(c)) return true;
  return false;
}

}  // namespace

RunRules gameRunRules() {
  RunRules r;
  r.isStage = [](const SceneDesc& d) {
    for (const ObjectDesc& o : d.objects)
      if (holdsStageManager(o)) return true;
    return false;
  };
  r.recordable = [](Game& g) { return !shared(g).demo; };
  r.over = [](Game& g) {
    // The stage manager shows the panel of this name at every game over (see the stages).
    Object* panel = g.findByName("GameOver");
    return panel && panel->activeInHierarchy();
  };
  r.score = [](Game& g) { return static_cast<int64_t>(shared(g).UI_TextManager.presScre); };
  r.ship = [](Game& g) { return prefs(g).shipSlec(); };
  // Every stage holds a ship-unlock watcher, and one of them is kept from stage to stage: which
  // one depends on the stages played before the run. The settings panel, which a player may open
  // over a paused run, is no part of the run, and neither is what the world board shows (it
  // depends on the network).
  r.ignored = [](const Object& o) {
    if (o.tag == tags::Settings || o.tag == tags::WorldBoard) return true;
    for (const auto& b : o.behaviours)
      if (b->type().name == "ShpUnlckManager") return true;
    return false;
  };
  return r;
}

bool readReplay(const fs::path& file, Replay& out, std::string& err) {
  std::string bytes, why;
  switch (readRegularFile(file, kReplayMaxBytes, bytes, why)) {
    case FileOpen::missing:
      err = file.string() + ": no such replay file";
      return false;
    case FileOpen::refused:
      err = file.string() + ": " + why +
            (why.starts_with("is over ") ? ", too large for a replay" : "");
      return false;
    case FileOpen::ok:
      break;
  }
  ReplayParse p = parseReplay(bytes);
  if (!p.replay) {
    err = file.string() + ": not a usable replay: " + p.error;
    return false;
  }
  out = std::move(*p.replay);
  return true;
}

bool playableHere(const fs::path& file, const Replay& r, const std::string& content,
                  std::string& note, std::string& err) {
  const bool sameVersion = r.version == SV_VERSION;
  if (r.content != content) {
    err = file.string() + ": recorded by version " + printable(r.version) +
          (sameVersion ? " with other content" : " (this is " SV_VERSION ") with other content") +
          "; it cannot be played here";
    return false;
  }
  if (!sameVersion)
    note = file.string() + ": recorded by version " + printable(r.version) +
           " (this is " SV_VERSION "); its content is the same, so it plays";
  return true;
}

bool writeReplay(const fs::path& file, const Replay& r, std::string& err) {
  return writeFileAtomically(file, encodeReplay(r), err);
}

// The hook and the ad callback both refer to the caller's recorder, so it must outlive their use.
// Call this once per session, as each call wraps the ad service again.
void recordRuns(Session& s, RunRecorder& recorder) {
  Game& g = s.game();
  g.setFrameHook(&recorder);
  auto& ads = g.services().ads;
  if (ads)
    ads = std::make_unique<RecordedAds>(std::move(ads),
                                        [&recorder](bool r) { recorder.adAnswered(r); });
}

std::unique_ptr<ReplaySession> startReplay(const SessionOptions& base, Replay r, std::string& err) {
  SessionOptions so = base;
  // Both paths have to be cleared: a session with either one set creates a file writer and a store
  // on disk, and the replay would then touch the player's own data.
  so.dataDir.clear();
  so.prefsFile.clear();
  so.seed = r.start.seed;
  auto rs = std::make_unique<ReplaySession>();
  // Moved into its final place first, because the player is built from rs->replay. The seed has
  // been read from r by now.
  rs->replay = std::move(r);
  rs->session = std::make_unique<Session>(so);
  if (!rs->session->ok()) {
    err = rs->session->error();
    return nullptr;
  }
  rs->player = std::make_unique<ReplayPlayer>(rs->replay, gameRunRules());
  Game& g = rs->session->game();
  // The raw pointer stays good when rs is returned, since the player itself lives on the heap and
  // only its owner moves.
  ReplayPlayer* p = rs->player.get();
  auto& ads = g.services().ads;
  if (ads) ads = std::make_unique<ReplayedAds>(std::move(ads), [p] { return p->nextAdAnswer(); });
  // A replay never opens a link or reaches the player's board.
  g.services().links.reset();
  shared(g).watching = true;
  g.setFrameHook(p);
  if (!p->start(g, err)) return nullptr;
  return rs;
}

// Steps by the recorded dt, not by real time, and stops at the first difference. checkEnd runs
// before the result is chosen, so what it finds counts too.
VerifyResult verifyReplay(ReplaySession& rs) {
  VerifyResult res;
  ReplayPlayer& p = *rs.player;
  Game& g = rs.game();
  while (!p.finished() && !p.desync()) g.step(rs.replay.dt);
  p.checkEnd(g);
  if (p.desync()) {
    res.text =
        "replay desync at frame " + std::to_string(p.desync()->first) + ": " + p.desync()->second;
    return res;
  }
  res.ok = true;
  // Score and frame count are the recorded ones, which the checks have just been compared with.
  res.text = "replay ok: score " + std::to_string(rs.replay.score) + ", frames " +
             std::to_string(rs.replay.frames);
  return res;
}

}  // namespace sv
