#include "platform/store/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/store/log.h"

namespace sv {

namespace fs = std::filesystem;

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

void syncFolder(const fs::path& folder) {
  // Makes the rename itself durable; best effort, some file systems refuse it.
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());
}

fs::path backupOf(const fs::path& file) {
  fs::path p = file;
  p += ".bak";
  return p;
}

}  // namespace

bool writeFileAtomically(const fs::path& file, std::string_view bytes, std::string& why,
                         unsigned mode) {
  std::error_code ec;
  const fs::path folder = file.parent_path();
  if (!folder.empty()) fs::create_directories(folder, ec);  // a failure shows up at open()
  fs::path tmp = file;
  tmp += ".tmp";
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode)));
  // A left-over temporary file keeps its old mode through O_CREAT: set it.
  if (fd.get() >= 0 && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) {
    why = "cannot set the mode of " + tmp.string() + ": " + errnoText();
    ::unlink(tmp.c_str());
    return false;
  }
  if (fd.get() < 0) {
    why = "cannot create " + tmp.string() + ": " + errnoText();
    return false;
  }
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = "cannot write " + tmp.string() + ": " + (n == 0 ? "nothing written" : errnoText());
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

// ---------------------------------------------------------------------------------------------

FileWriter::FileWriter(Log& log, double delaySeconds)
    : log_(log), delay_(std::max(0.0, delaySeconds)), ownBackground_(threadBackground()) {
  background_ = ownBackground_.get();
  job_ = background_->start([this] { return turn(); });
}

FileWriter::FileWriter(Log& log, Background& background, double delaySeconds)
    : log_(log), delay_(std::max(0.0, delaySeconds)), background_(&background) {
  job_ = background_->start([this] { return turn(); });
}

FileWriter::FileWriter(Log& log, Immediate) : log_(log), delay_(0) {}

FileWriter::~FileWriter() { finish(); }

void FileWriter::write(const fs::path& file, std::string bytes) {
  queue(file, std::move(bytes), false);
}

void FileWriter::writeKeepingBackup(const fs::path& file, std::string bytes) {
  queue(file, std::move(bytes), true);
}

void FileWriter::writePrivate(const fs::path& file, std::string bytes) {
  queue(file, std::move(bytes), false, true);
}

void FileWriter::setGoodCopy(const fs::path& file, std::string bytes) {
  std::lock_guard lk(m_);
  files_[file].good = std::move(bytes);
}

void FileWriter::queue(const fs::path& file, std::string bytes, bool backup, bool secret) {
  std::unique_lock lk(m_);
  if (!job_) {
    // Nothing in the background (or no longer): written here and now.
    lk.unlock();
    perform(file, Pending{std::move(bytes), backup, secret, 0});
    return;
  }
  if (pending_.empty()) {
    due_ = std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(delay_));
  }
  const uint64_t seq = ++queued_;
  auto [it, fresh] = pending_.try_emplace(file);
  it->second.bytes = std::move(bytes);
  it->second.backup = it->second.backup || backup;
  it->second.secret = it->second.secret || secret;
  if (fresh) it->second.seq = seq;
  Background::Job* job = job_;
  lk.unlock();
  background_->wake(*job);
}

void FileWriter::writeNow() {
  Background::Job* job = nullptr;
  {
    std::lock_guard lk(m_);
    if (pending_.empty() || !job_) return;
    urgent_ = true;
    job = job_;
  }
  background_->wake(*job);
}

void FileWriter::flush() {
  std::unique_lock lk(m_);
  if (!job_) return;
  const uint64_t want = queued_;
  if (written_ >= want) return;
  urgent_ = true;
  if (!background_->threaded()) {
    // The turns run on this thread: this one writes it all.
    lk.unlock();
    (void)turn();
    return;
  }
  Background::Job* job = job_;
  lk.unlock();
  background_->wake(*job);
  lk.lock();
  done_.wait(lk, [&] { return written_ >= want; });
}

void FileWriter::finish() {
  Background::Job* job = nullptr;
  {
    std::lock_guard lk(m_);
    if (!job_) return;
    stop_ = true;  // the last turns write what is left
    job = job_;
  }
  background_->finish(*job);
  std::lock_guard lk(m_);
  job_ = nullptr;
}

Background::Next FileWriter::turn() {
  using Next = Background::Next;
  std::unique_lock lk(m_);
  if (pending_.empty()) {
    written_ = queued_;
    done_.notify_all();
    return stop_ ? Next::done() : Next::whenWoken();
  }
  if (!stop_ && !urgent_ && std::chrono::steady_clock::now() < due_) return Next::after(due_);
  urgent_ = false;
  const uint64_t upTo = queued_;
  std::vector<std::pair<fs::path, Pending>> batch(std::make_move_iterator(pending_.begin()),
                                                  std::make_move_iterator(pending_.end()));
  pending_.clear();
  lk.unlock();
  std::sort(batch.begin(), batch.end(),
            [](const auto& a, const auto& b) { return a.second.seq < b.second.seq; });
  for (const auto& [file, p] : batch) perform(file, p);
  lk.lock();
  written_ = upTo;
  done_.notify_all();
  if (pending_.empty()) return stop_ ? Next::done() : Next::whenWoken();
  return Next::after(stop_ || urgent_ ? std::chrono::steady_clock::now() : due_);
}

void FileWriter::perform(const fs::path& file, const Pending& p) {
  std::optional<std::string> good;
  {
    std::lock_guard lk(m_);
    good = files_[file].good;
  }
  if (p.backup && good && *good == p.bytes) return;  // the disk holds these bytes already
  std::string why;
  // The copy being replaced becomes the backup, but only when it is known to be good.
  const bool bakOk = !(p.backup && good) || writeFileAtomically(backupOf(file), *good, why);
  std::string whyMain;
  const bool ok = writeFileAtomically(file, p.bytes, whyMain, p.secret ? 0600 : 0644);
  if (!ok) why = why.empty() ? whyMain : why + "; " + whyMain;
  bool report = false;
  {
    std::lock_guard lk(m_);
    FileState& st = files_[file];
    // Only files with a backup keep their bytes here (small: the store, the board); other
    // files (replays, window settings) may be large and many.
    if (ok && p.backup) st.good = p.bytes;
    if (ok && !p.backup) st.good.reset();
    if (ok && bakOk) {
      st.failing = false;
    } else {
      report = !st.failing;
      st.failing = true;
    }
  }
  if (report) {
    log_.line("save: " + why +
              "; the values are kept in memory and saved again with the next change");
  }
  // A secret never goes to a trace.
  if (ok && onWritten && !p.secret) onWritten(file, p.bytes);
  if (ok && onSecretWritten && p.secret) onSecretWritten(file);
}

}  // namespace sv
