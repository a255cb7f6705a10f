#pragma once
// A whole game put together: the behaviours, the content, the store, the log, the services and
// the shared record. Used by the application, the scenario tests and the benchmarks alike.
#include <filesystem>
#include <memory>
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
  const Registry& registry() const { return registry_; }

 private:
  Registry registry_;
  Log log_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Content> content_;
  std::unique_ptr<Game> game_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace sv
