#pragma once
// The debug log: one line of text per call, to stderr and to a log file. Lines may come from
// any thread (the file writer reports its failures from its own).
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace sv {

// Outside text (a name from a replay or a script) fit for a terminal or a log line: line breaks
// and other control bytes as visible escapes, and cut after `max` bytes (at a character's
// start) with "..." to show it goes on.
std::string printable(std::string_view text, size_t max = 64);

class Log {
 public:
  Log() = default;
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  void openFile(const std::filesystem::path& file);  // appends; failure is reported on stderr
  void line(std::string_view text);
  // Lines for whoever is chasing a problem (a path rider's every junction): written only while
  // debug lines are switched on (--debug-log), so a long run does not bury the rest.
  void debug(std::string_view text) {
    if (debug_) line(text);
  }
  void setDebug(bool on) { debug_ = on; }
  void setEcho(bool toStderr) {
    std::lock_guard lk(m_);
    echo_ = toStderr;
  }
  // The most recent lines, for tests and dumps (read them while no other thread logs).
  const std::deque<std::string>& recent() const { return recent_; }
  bool contains(std::string_view text) const;

 private:
  struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, CloseFile> file_;
  mutable std::mutex m_;
  std::filesystem::path fileName_;
  bool fileFailing_ = false;  // a failed write was reported on stderr (once)
  bool echo_ = true;
  bool debug_ = false;
  std::deque<std::string> recent_;
};

}  // namespace sv
