#pragma once
// The embedded defaults of the outside services: they work on one machine with no network.
// A local leaderboard kept in a file, house ads (our own full-screen card), links handed to the
// desktop's URL handler, and a quit flag.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/services.h"
#include "platform/store/file_writer.h"
#include "platform/store/saved_file.h"

namespace sv {

class Log;

struct ScoreEntry {
  std::string name;
  int64_t score = 0;
  std::string date;  // YYYY-MM-DD, local time of the report
  bool operator==(const ScoreEntry&) const = default;
};

using Boards = std::map<std::string, std::vector<ScoreEntry>>;

// What one board file holds and how its read went: the entries it could use, the boards that
// lost entries to damage (each problem logged by board and entry), and its bytes.
struct BoardRead {
  FileRead status = FileRead::missing;
  Boards boards;
  std::vector<std::string> damagedBoards;
  std::string bytes;
};

// The board file's bytes, read as a board file named `name` in the log.
BoardRead parseBoardBytes(std::string_view bytes, const std::string& name, Log& log);
// A board file from the disk (missing, too large, unreadable or its bytes parsed as above).
BoardRead readBoardFile(const std::filesystem::path& file, Log& log);

// The best ten scores of each board, in one JSON file: {"board": [{name, score, date}, ...]}.
// It keeps the store's discipline: every change goes to the file writer, which keeps the last
// good copy as "<file>.bak"; a damaged file is reported, kept aside as "<file>.damaged" and
// recovered from that backup. With an empty file path the board lives in memory only (tests,
// no data folder).
class LocalLeaderboard : public Leaderboard {
 public:
  static constexpr size_t kKept = 10;

  // Without a writer the board writes at once, in the caller.
  LocalLeaderboard(Log& log, std::filesystem::path boardFile, std::string playerName,
                   FileWriter* writer = nullptr);
  void initialise() override;  // loads the file once; later calls do nothing
  void signIn(std::function<void(bool)> done) override;
  bool signedIn() const override { return signedIn_; }
  // Works whether or not signed in: the local player always owns the local board.
  void reportScore(int64_t score, const std::string& board,
                   std::function<void(bool)> done) override;
  void beginRun() override;
  void showBoard() override;
  void setPlayerName(const std::string& name) override;
  const std::string& playerName() const { return player_; }
  bool lastReportPlaced() const override { return placed_.has_value(); }
  bool renameLastReport(const std::string& name) override;

  std::vector<ScoreEntry> entries(const std::string& board);  // high to low, at most ten
  const std::filesystem::path& file() const { return file_; }

  std::function<void()> onShow;  // the game opens its leaderboard screen here
  // An entry was added (was empty) or changed (renamed, or its run reported a new score), and
  // the change has gone to the writer. The kept runs follow their entries here.
  std::function<void(const std::string& board, const std::optional<ScoreEntry>& was,
                     const ScoreEntry& now)>
      onEntry;

 private:
  void load();
  void save();
  Log& log_;
  std::filesystem::path file_;
  std::unique_ptr<FileWriter> ownWriter_;
  FileWriter* writer_ = nullptr;
  std::string player_;
  Boards boards_;
  bool loaded_ = false;
  bool signedIn_ = false;
  struct Placed {
    std::string board;
    ScoreEntry entry;
  };
  std::optional<Placed> placed_;  // the entry the run made, while it is on its board
};

// Our own full-screen card between rounds, at most once per cool-down.
class HouseAds : public Ads {
 public:
  // The cool-down runs on the game's unscaled clock, never the wall clock: a run that is
  // slowed down or stopped for a while (a loaded machine, a debugger, a sanitizer build)
  // offers the same ads at the same frames. A paused game (time scale 0) still counts.
  // clock gives the game's unscaled seconds (Time::unscaledTime); there is no default.
  HouseAds(Log& log, std::function<double()> clock, double coolDownSeconds = 30);
  void initialise(const std::string& gameId) override;
  bool ready() const override;
  void show() override;
  int shown() const { return shown_; }

  std::function<void()> onShow;  // the game puts up its house card here

 private:
  Log& log_;
  std::function<double()> clock_;
  double coolDown_;
  bool initialised_ = false;
  int shown_ = 0;
  double lastShown_ = 0;
};

// Hands http and https links to the desktop's URL handler (xdg-open), nothing else.
inline constexpr size_t kMaxLinkBytes = 2048;  // longer links are refused

class SystemLinks : public Links {
 public:
  explicit SystemLinks(Log& log);
  ~SystemLinks() override;
  SystemLinks(const SystemLinks&) = delete;
  SystemLinks& operator=(const SystemLinks&) = delete;

  bool open(const std::string& url) override;
  static bool acceptable(const std::string& url);
  const std::string& lastOpened() const { return lastOpened_; }
  void reap();  // collects finished handler processes; open() calls it too

  // Starts the handler for a checked link; returns whether it started. Replaced in tests.
  std::function<bool(const std::string&)> launcher;

 private:
  bool spawn(const std::string& url);
  Log& log_;
  std::string lastOpened_;
  std::vector<pid_t> children_;
};

class LocalApp : public AppControl {
 public:
  void quit() override { quitRequested_ = true; }
  bool quitRequested() const override { return quitRequested_; }

 private:
  bool quitRequested_ = false;
};

}  // namespace sv
