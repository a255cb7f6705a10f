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
  std::deque<std::string> recent_;
};

}  // namespace sv
