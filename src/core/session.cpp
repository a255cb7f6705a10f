#include "core/session.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/register_all.h"
#include "platform/replay/run.h"
#include "platform/services/services_local.h"
#include "platform/services/world_board_client.h"
#include "platform/store/saved_file.h"

namespace sv {
namespace {
// The names of the generated pictures and sounds, so that scenes naming a missing one are
// refused at load time.
void readGeneratedNames(const std::filesystem::path& gen, Content& c) {
  if (gen.empty()) return;
  std::ifstream in(gen / "sprites" / "index.json");
  if (in) {
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_object())
      for (auto& [k, v] : j.items()) c.pictures.insert(k);
  }
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(gen / "sounds", ec))
    if (e.path().extension() == ".wav") c.sounds.insert(e.path().stem().string());
}
}  // namespace

// The player's settings, read by the store's rules: a missing file is the defaults, silently; a
// damaged one is kept aside and its last good copy taken; a bad field falls back alone.
void Session::loadPlayerSettings(const std::filesystem::path& file) {
  game_->setSettingsFile(file);
  game_->settings() = sv::loadPlayerSettings(file, *writer_, log_);
  game_->runChoices().holdToFire = game_->settings().holdToFire;
}

Session::Session(const SessionOptions& opts) {
  log_.setEcho(opts.echoLog);
  registerAll(registry_);
  if (!opts.dataDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(opts.dataDir, ec);
    log_.openFile(opts.dataDir / "star-volley.log");
    // Each run's part of the log starts with the version that wrote it.
    log_.line("star-volley " SV_VERSION);
  }
  std::filesystem::path prefs = opts.prefsFile;
  if (prefs.empty() && !opts.dataDir.empty()) prefs = opts.dataDir / "prefs.json";
  if (!prefs.empty() || !opts.dataDir.empty()) {
    writer_ = opts.background
                  ? std::make_unique<FileWriter>(log_, *opts.background, opts.writeDelay)
                  : std::make_unique<FileWriter>(log_, opts.writeDelay);
    writer_->onWritten = opts.onWritten;
    writer_->onSecretWritten = opts.onSecretWritten;
  }
  store_ = prefs.empty() ? std::make_unique<Store>(log_)
                         : std::make_unique<Store>(log_, prefs, *writer_);
  content_ = std::make_unique<Content>(opts.contentRoot, registry_);
  readGeneratedNames(opts.genDir, *content_);
  game_ = std::make_unique<Game>(registry_, content_.get(), log_, *store_);
  game_->setWriter(writer_.get());
  game_->setDataDir(opts.dataDir);
  game_->setState(std::make_unique<SharedState>());
  game_->random().seed(opts.seed);
  if (!opts.dataDir.empty()) loadPlayerSettings(opts.dataDir / "settings.json");

  LoadError err;
  ContentSettings shipped = content_->loadSettings(err);
  if (!err.message.empty()) {
    error_ = err.message;
    return;
  }
  Services& sv = game_->services();
  sv.contentSettings = shipped;
  std::filesystem::path board =
      opts.dataDir.empty() ? std::filesystem::path() : opts.dataDir / "leaderboard.json";
  // The name last typed for the board, else the game's default.
  const std::string& name =
      game_->settings().playerName.empty() ? shipped.playerName : game_->settings().playerName;
  auto lb = std::make_unique<LocalLeaderboard>(log_, board, name, writer_.get());
  Game* g = game_.get();
  // The local board has its own screen; a real online service would open its own instead.
  lb->onShow = [g] {
    if (g->content() && g->content()->hasScene("LeaderBoard")) g->loadScene("LeaderBoard");
  };
  sv.leaderboard = std::move(lb);
  auto ads = std::make_unique<HouseAds>(log_, [g] { return g->time().unscaledTime; });
  // House interstitials: a full-screen card about the game itself, kept across scene loads
  // until it is over or skipped.
  ads->onShow = [g] {
    LoadError e;
    TemplateRef card = g->content() ? g->content()->templ("prf_HouseAd", e) : nullptr;
    if (!card) {
      g->log().line("house ad: " +
                    (e.message.empty() ? std::string("no card template") : e.message));
      return;
    }
    if (Object* o = g->instantiate(card, {0, 0, 90})) g->keepAcrossLoads(*o);
  };
  sv.ads = std::move(ads);
  sv.links = std::make_unique<SystemLinks>(log_);
  sv.app = std::make_unique<LocalApp>();
  if (opts.worldBoard) {
    std::string address = opts.worldBoardAddress;
    if (address.empty()) address = game_->settings().worldBoard;
    if (address.empty()) address = shipped.worldBoard;
    if (address.empty()) address = opts.worldBoardFallback;
    if (!address.empty() && !worldBoardAddressOk(address)) {
      log_.line("world board: the address \"" + address +
                "\" is not an http or https address; no world board");
      address.clear();
    }
    if (!address.empty()) {
      WorldBoardOptions w;
      w.address = address;
      w.dataDir = opts.dataDir;
      w.writer = writer_.get();
      // Where there are no threads to spare (a browser) the requests run in the writer's turns
      // after each frame; elsewhere the client has threads of its own.
      if (opts.background && !opts.background->threaded()) w.background = opts.background;
      w.content = opts.contentHash;
      if (!w.content) w.content = [root = opts.contentRoot] { return contentHash(root); };
      w.playerName = name;
      w.sharing = opts.shareRuns.value_or(game_->settings().shareRuns.value_or(false));
      sv.world = std::make_unique<WorldBoardClient>(log_, std::move(w));
    }
  }
  ok_ = true;
}

Session::~Session() {
  // The end of the game: everything queued goes to the disk before the process ends.
  game_.reset();
  if (writer_) writer_->finish();
}

}  // namespace sv
