#pragma once
// The debug log: one line of text per call, to stderr and to a log file.
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace sv {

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
  void setEcho(bool toStderr) { echo_ = toStderr; }
  // The most recent lines, for tests and dumps.
  const std::deque<std::string>& recent() const { return recent_; }
  bool contains(std::string_view text) const;

 private:
  struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, CloseFile> file_;
  bool echo_ = true;
  bool debug_ = false;
  std::deque<std::string> recent_;
};

}  // namespace sv
