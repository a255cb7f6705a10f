#pragma once
// Keeps recorded runs in the data folder (<data>/replays/): the last run always (last.svr), and
// the run of every entry of the local board (run-N.svr, listed in index.json with the entries
// it made), removed once none of its entries is on the board any more. A damaged file is
// skipped with one log line; the board shows all the same. A run that makes the board is kept
// from its game over (its entry may come a frame later), and the index follows its entry when
// the player names it.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/replay/replay_file.h"
#include "platform/services/services.h"
#include "platform/services/services_local.h"
#include "platform/store/file_writer.h"

namespace sv {

class Log;

class RunKeeper : public Replays {
 public:
  // folder empty: runs are kept in memory only. board may be null (no local board). Files go
  // out through the writer (off the game thread); without one they are written at once.
  RunKeeper(Log& log, std::filesystem::path folder, LocalLeaderboard* board,
            std::function<std::string()> boardName, FileWriter* writer = nullptr);
  ~RunKeeper() override;
  RunKeeper(const RunKeeper&) = delete;
  RunKeeper& operator=(const RunKeeper&) = delete;

  void runStarted();             // a run begins: what the board holds now is not its doing
  void runFinished(Replay&& r);  // a run ended: it is written, with its board entry if any
  void settle();                 // ties the last run to the board entries it made, prunes

  bool hasLastRun() override;
  void watchLast() override;
  bool hasRun(const std::string& board, size_t rank) override;
  void watch(const std::string& board, size_t rank) override;
  bool watchBytes(const std::string& bytes, std::string& why) override;
  bool playDemo(const std::string& board) override;

  const std::optional<Replay>& lastRun() const { return last_; }
  // The run kept for a board entry, read from its file (nullopt when none or damaged).
  std::optional<Replay> runOf(const std::string& board, size_t rank);

  std::function<void(const Replay&)> onWatch;
  std::function<std::string()> content;       // this game's content hash (runs from elsewhere)
  std::function<void(const Replay&)> onDemo;  // where a demo plays; none: no demo of a kept run

 private:
  struct Kept {
    std::string file;
    std::string board;
    std::vector<ScoreEntry> entries;
  };
  void entryChanged(const std::string& board, const std::optional<ScoreEntry>& was,
                    const ScoreEntry& now);
  void loadIndex();
  void saveIndex();
  bool write(const std::string& name, const std::string& bytes);
  const Kept* keptFor(const std::string& board, size_t rank);
  std::optional<Replay> read(const std::string& name);

  Log& log_;
  FileWriter* writer_;
  std::filesystem::path folder_;
  LocalLeaderboard* board_;
  std::function<std::string()> boardName_;
  std::optional<Replay> last_;
  bool pending_ = false;  // last_ not yet tied to the board entries it made
  std::string pendingBoard_;
  std::vector<ScoreEntry> before_;
  std::vector<Kept> kept_;
  uint64_t next_ = 1;
  std::map<std::string, std::optional<Replay>> cache_;  // by file name; nullopt: damaged
  std::shared_ptr<RunKeeper*> self_ = std::make_shared<RunKeeper*>(this);  // the board's way here
};

}  // namespace sv
