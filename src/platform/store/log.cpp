#include "platform/store/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sv {

namespace {

constexpr size_t kRecentLines = 200;

// One call must stay one line, so line breaks and other control bytes inside the text are
// written as visible escapes instead of breaking the line (a link or key with "\n" in it must
// not be able to forge a second log line).
std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += ' ';
    } else if (u < 0x20 || u == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string printable(std::string_view text, size_t max) {
  size_t n = std::min(text.size(), max);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::string out = oneLine(text.substr(0, n));
  if (n < text.size()) out += "...";
  return out;
}

Log::~Log() = default;

void Log::openFile(const std::filesystem::path& file) {
  std::lock_guard lk(m_);
  file_.reset();
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // Opened without waiting: a FIFO in the log's place with no reader fails here (ENXIO) instead
  // of holding up the start until something reads it.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file_.reset(::fdopen(fd, "a"));
    if (!file_) ::close(fd);
  }
  fileName_ = file;
  fileFailing_ = false;
  if (!file_) {
    // Not fatal: the game runs on with stderr and the in-memory lines.
    std::fprintf(stderr, "log: cannot open %s: %s\n", file.c_str(), std::strerror(errno));
  }
}

void Log::line(std::string_view text) {
  std::string s = oneLine(text);
  std::lock_guard lk(m_);
  if (echo_) {
    std::fprintf(stderr, "%s\n", s.c_str());
  }
  if (file_) {
    // Flushed per line so the last words before a crash are on disk.
    const bool wrote = std::fprintf(file_.get(), "%s\n", s.c_str()) >= 0;
    if (std::fflush(file_.get()) != 0 || !wrote) {
      // A full disk, say: the game goes on, but whoever reads the file later must not take its
      // silence for a quiet run. Said once, on stderr, until a line gets through again.
      if (!fileFailing_)
        std::fprintf(stderr, "log: cannot write to %s: %s; its lines are lost from here on\n",
                     fileName_.c_str(), std::strerror(errno));
      fileFailing_ = true;
      std::clearerr(file_.get());
    } else {
      fileFailing_ = false;
    }
  }
  recent_.push_back(std::move(s));
  while (recent_.size() > kRecentLines) recent_.pop_front();
}

bool Log::contains(std::string_view text) const {
  std::lock_guard lk(m_);
  for (const std::string& l : recent_) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace sv
