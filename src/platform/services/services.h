#pragma once
// The services part owns the outside services and their local stand-ins. On store.
//
// Outside services behind small interfaces, each with an embedded default that works on one
// machine with no network. A real online service can be put in later without touching a
// behaviour.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  // A run from elsewhere (the world board), as the bytes of its file: played as a kept run is.
  // False, with a line for the player, when it cannot be played here.
  virtual bool watchBytes(const std::string& bytes, std::string& why) {
    (void)bytes;
    why = "replays cannot be watched here";
    return false;
  }
  // The title's demo: plays the board's best kept run as a watched replay marked DEMO. False
  // when there is none, or nothing to play it in (then the autopilot plays the demo).
  virtual bool playDemo(const std::string& board) {
    (void)board;
    return false;
  }
};

// The world board: a server that verifies recorded runs and ranks them. Everything here answers
// at once; the talking happens on threads of the service's own, and what it learnt is read back
// on later frames. Nothing is sent unless the player agreed (setSharing(true)).
struct WorldEntry {
  int64_t rank = 0;
  std::string name;
  int64_t score = 0;
  std::string date;
  uint64_t frames = 0;
  std::string run;
};

struct WorldBoardView {
  enum class State { idle, loading, ready, failed };
  State state = State::idle;
  std::string line;  // one short line for the player when failed
  std::string version;
  int64_t total = 0;
  std::vector<WorldEntry> top;
  std::optional<WorldEntry> player;  // the player's best, when they have one
  std::vector<WorldEntry> around;    // the runs around it
};

// What became of the run that ended last.
struct WorldRunState {
  enum class Stage { none, offline, notSent, waiting, sending, queued, verified, refused };
  Stage stage = Stage::none;
  std::string run;
  std::string line;  // what the game-over panel says
};

class WorldBoard {
 public:
  virtual ~WorldBoard() = default;
  virtual std::string host() const = 0;  // as the consent question names it
  virtual void setSharing(bool on) = 0;  // the player's answer; off sends nothing at all
  virtual bool sharing() const = 0;
  // The board name (the name entry's). A name taken by someone else gives nameProblem().
  virtual void setPlayerName(const std::string& name) = 0;
  virtual std::string nameProblem() const = 0;

  // PLAY: asks for a run id and seed. runAnswered() is true once an answer (or a failure) is in.
  virtual void requestRun() = 0;
  virtual bool runAnswered() const = 0;
  // The run starts: its id and seed when the answer came in time (it is used up), nothing for
  // an offline run. A later answer to the same request is dropped.
  struct Ticket {
    std::string run;
    uint32_t seed = 0;
  };
  virtual std::optional<Ticket> takeTicket() = 0;
  // The run ended: its replay file, and whether it can go to the board at all (autopilot runs,
  // offline runs and runs with no id stay here).
  virtual void runFinished(const std::string& run, std::string replayBytes, bool autopilot) = 0;
  virtual WorldRunState lastRun() const = 0;

  // The board: asked for, then read on later frames.
  virtual void requestBoard() = 0;
  virtual WorldBoardView board() const = 0;
  // A verified run's replay (from a small cache, or the server). replay() gives its bytes once
  // it is in; replayLine() a line for the player while it is not (loading, or why it failed).
  virtual void requestReplay(const std::string& run) = 0;
  virtual std::optional<std::string> takeReplay(const std::string& run) = 0;
  virtual std::string replayLine(const std::string& run) const = 0;

  // The question whether to share was put in this session (NOT NOW asks again next time).
  bool consentAsked = false;
};

// The game's own settings, shipped in content/settings.json: outside links, service
// identifiers, the name a player has before choosing one, the world board. Not the player's
// (PlayerSettings, the data folder's settings.json), which are Game::settings().
struct ContentSettings {
  std::string iosStorePage;
  std::string androidStorePage;
  std::string privacyPage;
  std::string adsGameId;
  std::string playerName = "Player";
  std::string worldBoard;  // the world board's address; empty: no world board
};

struct Services {
  std::unique_ptr<Leaderboard> leaderboard;
  std::unique_ptr<Ads> ads;
  std::unique_ptr<Links> links;
  std::unique_ptr<AppControl> app;
  std::unique_ptr<Replays> replays;   // none in tests and replays themselves
  std::unique_ptr<WorldBoard> world;  // none without an address, and in replays
  ContentSettings contentSettings;
};

}  // namespace sv
