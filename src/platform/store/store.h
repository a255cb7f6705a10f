#pragma once
// The store part owns what is kept on disk: this key/value store and the debug log (log.h).
// It uses no other part.
//
// The persistent key/value store of integers. Reading a missing key gives 0. Every write
// replaces the file atomically (temporary file, flush, rename) and keeps the previous good copy
// as a backup; a damaged file is reported in the log and recovered from that backup, never fatal.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

class Log;

class Store {
 public:
  explicit Store(Log& log) : log_(log) {}  // in memory only
  Store(Log& log, std::filesystem::path file);
  int get(std::string_view key) const;
  void set(std::string_view key, int value);
  const std::map<std::string, int, std::less<>>& all() const { return values_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  using Values = std::map<std::string, int, std::less<>>;
  // How a file read went: missing, wholly good, good apart from some skipped keys, or
  // unusable as a whole (not JSON, not an object, unreadable). Problems are logged as found.
  enum class Read { missing, good, partial, damaged };
  void load();
  Read readFile(const std::filesystem::path& p, Values& out, std::string& text,
                std::vector<std::string>& skipped) const;
  void save();
  std::filesystem::path backupFile() const;
  Log& log_;
  std::filesystem::path file_;
  Values values_;
  std::string goodText_;      // what the file on disk holds when it is a good copy
  bool fileGood_ = false;     // only a good file may become the backup
  bool writeFailed_ = false;  // a failing location is reported once, not on every set()
};

// Replaces a file with the text without ever leaving a half-written file behind: writes
// "<file>.tmp", flushes it to the disk, then renames it over the file. Creates the folder when
// missing. On failure returns false with the reason in why, and the old file is untouched.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view text,
                         std::string& why);

}  // namespace sv
