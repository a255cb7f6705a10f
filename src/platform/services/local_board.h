#pragma once
// The local leaderboard: the best ten scores of each board in a file of the data folder, kept
// with the store's discipline (the writer, a backup, damage reported and recovered from).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

}  // namespace sv
