#pragma once
// Links the game opens (a privacy page, a store page), handed to the desktop's URL handler.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/services/services.h"

namespace sv {

class Log;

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

}  // namespace sv
