#pragma once
// Writes the game's files (the store, the local leaderboard, the window settings, anything else
// under the data folder) on a thread of its own, so the game never waits on the disk.
//
// Writes are coalesced: the latest bytes queued for a file win, and a file reaches the file
// system at most `delay` seconds after it was first queued (at once after writeNow()). Each file
// is replaced atomically (temporary file, rename), so a kill leaves either the old or the new
// copy, never half of one. Files written with a backup first turn the copy they replace into
// "<file>.bak", but only a copy known to be good: a file found damaged at load never pushes out
// the backup it was recovered from.
//
// Flushing to the disk itself (fsync of the file and of its folder, which the file system may
// take milliseconds over) is what makes a copy survive a power cut or a system crash. Files
// without a backup are flushed with every write. Files with a backup (the store, the board, the
// settings change often in play) are flushed at most every `flushSeconds` seconds, and at once on
// writeNow(), flush() and finish(); in between, their backup is a copy that is on the disk: the
// first write after a flush makes the backup from the flushed copy (and flushes it), later ones
// leave it alone. A crash before the next flush may leave the file itself damaged or empty, but
// never its backup, and loading recovers from that (saved_file.h).
//
// Failures are reported in the log once per file (until that file is written again) and never
// stop the game; the caller's values stay in its memory and go out with its next change.
//
// The writing runs in the background (background.h): on a thread of its own on the desktop, or
// on the game's thread after a frame where there are no threads, within the same delay.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/background.h"

namespace sv {

class Log;

class FileWriter {
 public:
  static constexpr double kDelaySeconds = 0.25;
  static constexpr double kFlushSeconds = 5;

  // A writer with its own thread; delaySeconds 0 writes as soon as anything is queued.
  explicit FileWriter(Log& log, double delaySeconds = kDelaySeconds,
                      double flushSeconds = kFlushSeconds);
  // A writer whose writing runs where `background` runs its jobs (which outlives the writer).
  FileWriter(Log& log, Background& background, double delaySeconds = kDelaySeconds,
             double flushSeconds = kFlushSeconds);
  // A writer without a thread: every write happens at once, in the caller (tests, tools).
  struct Immediate {};
  FileWriter(Log& log, Immediate);
  ~FileWriter();  // finish()
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Queues the file's new bytes; replaces whatever was still queued for it. Any file under the
  // data folder (replays, window settings); the writer keeps no copy once it is written.
  void write(const std::filesystem::path& file, std::string bytes);
  // The same, and the good copy being replaced becomes "<file>.bak" first. The writer keeps
  // the bytes (for the next backup, and to skip writing what the disk already holds).
  void writeKeepingBackup(const std::filesystem::path& file, std::string bytes);
  // The same for a secret (a key): the file is readable by its owner alone (mode 0600) and its
  // bytes are never handed to onWritten.
  void writePrivate(const std::filesystem::path& file, std::string bytes);
  // The file on disk holds these bytes and they are good (found so at load): at the next write
  // they become the backup.
  void setGoodCopy(const std::filesystem::path& file, std::string bytes);

  // Starts writing everything queued now, without waiting for the delay, and flushing it and
  // every file not yet flushed to the disk; returns at once.
  void writeNow();
  // Writes everything queued before the call and returns when it is flushed to the disk (or
  // failed).
  void flush();
  // flush(), then stops the writing in the background; later writes happen at once in the
  // caller.
  void finish();

  bool threaded() const { return job_ && background_->threaded(); }
  double delay() const { return delay_; }
  // The files replaced in the file system but not yet flushed to the disk: what a power cut now
  // could leave damaged. Never a backup.
  std::vector<std::filesystem::path> unflushed();

  // Called after a file is in the file system, with its bytes, on the writer's thread. Set it
  // before the first write. Used to trace what was written (the kill test).
  std::function<void(const std::filesystem::path&, const std::string&)> onWritten;
  // The same for a secret, without its bytes (a browser's storage is told the file changed).
  std::function<void(const std::filesystem::path&)> onSecretWritten;

 private:
  struct Pending {
    std::string bytes;
    bool backup = false;
    bool secret = false;
    uint64_t seq = 0;  // order of first queueing: files go out in the order they were queued
  };
  struct FileState {
    // What the file on disk holds, when known to be good (files written with a backup only).
    std::optional<std::string> good;
    bool failing = false;       // a failure was reported and not yet followed by a success
    bool unflushed = false;     // replaced since it was last flushed to the disk
    bool backupOnDisk = false;  // "<file>.bak" is a good copy this writer flushed to the disk
  };
  void queue(const std::filesystem::path& file, std::string bytes, bool backup,
             bool secret = false);
  Background::Next turn();  // the background's turn: writes and flushes what is due
  // Writes one file; `flush` takes it to the disk as well (files without a backup always are).
  void perform(const std::filesystem::path& file, const Pending& p, bool flush);
  void flushUnflushed();  // flushes every file replaced since its last flush
  // Notes how a file's write went (under m_); true for a failure to report in the log.
  static bool failureToReport(FileState& st, bool ok);
  void report(const std::string& why);

  Log& log_;
  double delay_ = kDelaySeconds;
  double flushEvery_ = kFlushSeconds;
  std::mutex m_;
  std::condition_variable done_;  // flush() waits here
  std::map<std::filesystem::path, Pending> pending_;
  std::map<std::filesystem::path, FileState> files_;
  std::chrono::steady_clock::time_point due_{};
  std::chrono::steady_clock::time_point flushDue_{};  // when files are unflushed
  size_t unflushedCount_ = 0;
  uint64_t queued_ = 0;   // sequence number of the latest queued write
  uint64_t written_ = 0;  // every write up to this one is in the file system
  uint64_t flushed_ = 0;  // every write up to this one is flushed to the disk
  bool urgent_ = false, stop_ = false;
  std::unique_ptr<Background> ownBackground_;
  Background* background_ = nullptr;
  Background::Job* job_ = nullptr;  // none: every write happens at once, in the caller
};

// Replaces a file with the bytes without ever leaving a half-written file behind: writes
// "<file>.tmp", flushes it to the disk, renames it over the file and flushes the folder (without
// `flush`, the same but neither flush: a kill still finds the old or the new copy, a power cut
// may find the file empty). Creates the folder when missing. On failure returns false with the
// reason in why; the old file is untouched and no temporary file is left behind.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::string& why, unsigned mode = 0644, bool flush = true);

}  // namespace sv
