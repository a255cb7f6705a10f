#pragma once
// A whole game put together: the behaviours, the content, the store, the log, the services and
// the shared record. Used by the application, the scenario tests and the benchmarks alike.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/shared_state.h"
#include "platform/game.h"

namespace sv {

struct SessionOptions {
  std::filesystem::path contentRoot;  // the content folder (scenes/, templates/, ...)
  std::filesystem::path genDir;       // generated art and sound (for the names they offer)
  std::filesystem::path dataDir;      // where the store, log and local board live; empty: memory
  std::filesystem::path prefsFile;    // overrides dataDir/prefs.json
  uint64_t seed = 1;
  bool echoLog = true;
  // Files reach the disk at most this long after a change (at once on a pause, a stage clear,
  // a game over, a scene change and at the end).
  double writeDelay = FileWriter::kDelaySeconds;
  // Where the writer writes (background.h): none, a thread of its own.
  Background* background = nullptr;
  // The world board: used at all only when asked (the game in a window, the headless runner
  // with --world-board), never by a replay or a verifier. The address is this one, else the
  // data folder's settings.json, else content/settings.json, else worldBoardFallback; none of
  // them: no world board.
  bool worldBoard = false;
  std::string worldBoardAddress;
  std::optional<bool> shareRuns;             // overrides the player's answer (--world-board agrees)
  std::function<std::string()> contentHash;  // asked off the game thread, when a run starts
  // Told of every file once it is on the disk, on the writer's thread (tracing, tests).
  std::function<void(const std::filesystem::path&, const std::string&)> onWritten;
  std::function<void(const std::filesystem::path&)> onSecretWritten;  // a key: no bytes
  // The world board's address when neither settings file names one (a page served by a board:
  // that board).
  std::string worldBoardFallback;
};

class Session {
 public:
  explicit Session(const SessionOptions& opts);
  ~Session();
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  Game& game() { return *game_; }
  SharedState& state() { return shared(*game_); }
  Log& log() { return log_; }
  Store& store() { return *store_; }
  FileWriter* writer() { return writer_.get(); }  // none when everything lives in memory
  const Registry& registry() const { return registry_; }

 private:
  void loadPlayerSettings(const std::filesystem::path& file);
  Registry registry_;
  Log log_;
  std::unique_ptr<FileWriter> writer_;  // outlives everything that queues files on it
  std::unique_ptr<Store> store_;
  std::unique_ptr<Content> content_;
  std::unique_ptr<Game> game_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace sv
