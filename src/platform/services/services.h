#pragma once
// The services part owns the outside services and their local stand-ins. On store.
//
// Outside services behind small interfaces, each with an embedded default that works on one
// machine with no network. A real online service can be put in later without touching a
// behaviour.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sv {

class Game;

class Leaderboard {
 public:
  virtual ~Leaderboard() = default;
  virtual void initialise() = 0;                            // with default configuration
  virtual void signIn(std::function<void(bool)> done) = 0;  // signs the local player in
  virtual bool signedIn() const = 0;
  // A run may report several times (each stage clear, its game over, and again when a base is
  // hit after the game over): the reports of one run, from one beginRun() to the next, keep one
  // entry on the board, the run's, at the latest score reported.
  virtual void reportScore(int64_t score, const std::string& board,
                           std::function<void(bool)> done) = 0;
  virtual void beginRun() {}
  virtual void showBoard() = 0;  // opens the leaderboard screen
  // The name later scores go under (already cleaned by the caller).
  virtual void setPlayerName(const std::string& name) { (void)name; }
  // Whether the run's entry is on the board, and a new name for that entry (the player names it
  // once the run is over). A board that cannot rename keeps the name it was given.
  virtual bool lastReportPlaced() const { return false; }
  virtual bool renameLastReport(const std::string& name) {
    (void)name;
    return false;
  }
};

class Ads {
 public:
  virtual ~Ads() = default;
  virtual void initialise(const std::string& gameId) = 0;  // may be called again
  virtual bool ready() const = 0;                          // answers at once
  virtual void show() = 0;                                 // does not wait for the end
};

class Links {
 public:
  virtual ~Links() = default;
  // Opens an outside link in the system's handler. Only http and https links are opened;
  // anything else is refused with a log line. Returns whether it was handed over.
  virtual bool open(const std::string& url) = 0;
};

class AppControl {
 public:
  virtual ~AppControl() = default;
  virtual void quit() = 0;
  virtual bool quitRequested() const = 0;
};

// Recorded runs the player can watch: the last run, and the run of each entry of the local
// board that still has one.
class Replays {
 public:
  virtual ~Replays() = default;
  virtual bool hasLastRun() = 0;
  virtual void watchLast() = 0;
  virtual bool hasRun(const std::string& board, size_t rank) = 0;  // rank 0 is the best
  virtual void watch(const std::string& board, size_t rank) = 0;
};

// Text settings of the game (content/settings.json): outside links, service identifiers.
struct Settings {
  std::string iosStorePage;
  std::string androidStorePage;
  std::string privacyPage;
  std::string adsGameId;
  std::string playerName = "Player";
};

struct Services {
  std::unique_ptr<Leaderboard> leaderboard;
  std::unique_ptr<Ads> ads;
  std::unique_ptr<Links> links;
  std::unique_ptr<AppControl> app;
  std::unique_ptr<Replays> replays;  // none in tests and replays themselves
  Settings settings;
};

}  // namespace sv
