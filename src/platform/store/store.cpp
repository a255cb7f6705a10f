#include "platform/store/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/store/log.h"

namespace sv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string errnoText() { return std::strerror(errno); }

// Closes a file descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// A 32-bit whole number, or why the value is not one.
bool toInt(const json& v, int& out, std::string& why) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(hi)) {
      why = "out of 32-bit range";
      return false;
    }
    out = static_cast<int>(u);
    return true;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<int64_t>();
    if (i < lo || i > hi) {
      why = "out of 32-bit range";
      return false;
    }
    out = static_cast<int>(i);
    return true;
  }
  if (v.is_number_float()) {
    // Numbers too large for 64 bits arrive here as floating point.
    const double d = v.get<double>();
    const bool whole = std::isfinite(d) && std::trunc(d) == d;
    why = whole && (d < double(lo) || d > double(hi)) ? "out of 32-bit range" : "not an integer";
    return false;
  }
  why = std::string("a ") + v.type_name() + ", not an integer";
  return false;
}

bool validKey(std::string_view key) {
  if (key.empty()) return false;
  try {
    // The file is JSON, so a key must survive being written as JSON text (valid UTF-8).
    (void)json(std::string(key)).dump();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

void syncFolder(const fs::path& folder) {
  // Makes the rename itself durable; best effort, some file systems refuse it.
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());
}

}  // namespace

bool writeFileAtomically(const fs::path& file, std::string_view text, std::string& why) {
  std::error_code ec;
  const fs::path folder = file.parent_path();
  if (!folder.empty()) fs::create_directories(folder, ec);  // a failure shows up at open()
  fs::path tmp = file;
  tmp += ".tmp";
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) {
    why = "cannot create " + tmp.string() + ": " + errnoText();
    return false;
  }
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = "cannot write " + tmp.string() + ": " + errnoText();
      ::unlink(tmp.c_str());
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd.get()) != 0 || !fd.close()) {
    why = "cannot flush " + tmp.string() + ": " + errnoText();
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    why = "cannot replace " + file.string() + ": " + errnoText();
    ::unlink(tmp.c_str());
    return false;
  }
  syncFolder(folder);
  return true;
}

Store::Store(Log& log, fs::path file) : log_(log), file_(std::move(file)) {
  try {
    load();
  } catch (const std::exception& e) {
    log_.line("store: cannot load " + file_.string() + ": " + e.what() + "; starting empty");
    values_.clear();
  }
}

fs::path Store::backupFile() const {
  fs::path p = file_;
  p += ".bak";
  return p;
}

int Store::get(std::string_view key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void Store::set(std::string_view key, int value) {
  try {
    if (!validKey(key)) {
      log_.line("store: refused to set a value under an empty or non-UTF-8 key");
      return;
    }
    values_.insert_or_assign(std::string(key), value);
    save();
  } catch (const std::exception& e) {
    log_.line(std::string("store: set failed: ") + e.what());
  }
}

Store::Read Store::readFile(const fs::path& p, Values& out, std::string& text,
                            std::vector<std::string>& skipped) const {
  out.clear();
  skipped.clear();
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  if (st.type() == fs::file_type::not_found) return Read::missing;
  const std::string name = p.string();
  if (ec) {
    log_.line("store: " + name + " cannot be read: " + ec.message());
    return Read::damaged;
  }
  if (fs::is_directory(st)) {
    log_.line("store: " + name + " is a folder, not a file");
    return Read::damaged;
  }
  std::ifstream in(p, std::ios::binary);
  if (!in.is_open()) {
    log_.line("store: " + name + " cannot be read: " + errnoText());
    return Read::damaged;
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) {
    log_.line("store: " + name + " cannot be read");
    return Read::damaged;
  }
  text = buf.str();
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    log_.line("store: " + name + " is not valid JSON (" + e.what() + ")");
    return Read::damaged;
  }
  if (!doc.is_object()) {
    log_.line("store: " + name + " holds " + doc.type_name() + ", not an object of values");
    return Read::damaged;
  }
  for (const auto& [key, value] : doc.items()) {
    int v = 0;
    std::string why;
    if (key.empty()) {
      why = "the key is empty";
    } else if (toInt(value, v, why)) {
      out.emplace(key, v);
      continue;
    }
    log_.line("store: " + name + ": skipped key \"" + key + "\": " + why);
    skipped.push_back(key);
  }
  return skipped.empty() ? Read::good : Read::partial;
}

void Store::load() {
  Values main;
  std::string text;
  std::vector<std::string> skipped;
  const Read r = readFile(file_, main, text, skipped);
  if (r == Read::missing) return;  // first run
  if (r == Read::good) {
    values_ = std::move(main);
    goodText_ = std::move(text);
    fileGood_ = true;
    return;
  }
  // Damaged in part or in whole: the backup is the last good copy we wrote.
  Values bak;
  std::string bakText;
  std::vector<std::string> bakSkipped;
  const fs::path bakFile = backupFile();
  const Read rb = readFile(bakFile, bak, bakText, bakSkipped);
  const bool bakUsable = rb == Read::good || rb == Read::partial;
  if (r == Read::damaged) {
    if (bakUsable) {
      values_ = std::move(bak);
      log_.line("store: recovered " + std::to_string(values_.size()) + " values from " +
                bakFile.string());
    } else {
      log_.line("store: " + file_.string() + " is damaged and has no good backup; starting empty");
    }
    return;
  }
  values_ = std::move(main);
  for (const std::string& key : skipped) {
    const auto it = bak.find(key);
    if (it == bak.end()) continue;
    values_.insert_or_assign(key, it->second);
    log_.line("store: key \"" + key + "\" recovered from " + bakFile.string());
  }
}

void Store::save() {
  if (file_.empty()) return;  // in memory only
  const std::string text = json(values_).dump(2) + "\n";
  bool ok = true;
  std::string why;
  // The copy being replaced becomes the backup, but only when it is known to be good: a
  // damaged file must never push out the backup it was just recovered from.
  if (fileGood_ && !writeFileAtomically(backupFile(), goodText_, why)) ok = false;
  std::string whyMain;
  if (writeFileAtomically(file_, text, whyMain)) {
    goodText_ = text;
    fileGood_ = true;
  } else {
    ok = false;
    why = why.empty() ? whyMain : why + "; " + whyMain;
  }
  if (!ok && !writeFailed_) {
    log_.line("store: " + why + "; values are kept in memory only");
  }
  writeFailed_ = !ok;
}

}  // namespace sv
