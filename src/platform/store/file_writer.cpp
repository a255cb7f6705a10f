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
    // Cleared whatever close() returns, so the destructor can't close a number the system may have
    // handed out again.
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

// Flushes a file already in place to the disk (not its folder). A file no longer there has
// nothing left to flush.
bool syncFile(const fs::path& file, std::string& why) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return true;
    why = "cannot flush " + file.string() + ": " + errnoText();
    return false;
  }
  if (::fsync(fd.get()) != 0) {
    why = "cannot flush " + file.string() + ": " + errnoText();
    return false;
  }
  return true;
}

// Has to give the same path as backupFile() in saved_file.cpp, which is where Store::load() looks
// for the backup.
fs::path backupOf(const fs::path& file) {
  fs::path p = file;
  p += ".bak";
  return p;
}

}  // namespace

bool writeFileAtomically(const fs::path& file, std::string_view bytes, std::string& why,
                         unsigned mode, bool flush) {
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
  if ((flush && ::fsync(fd.get()) != 0) || !fd.close()) {
    why = "cannot flush " + tmp.string() + ": " + errnoText();
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    why = "cannot replace " + file.string() + ": " + errnoText();
    ::unlink(tmp.c_str());
    return false;
  }
  if (flush) syncFolder(folder);
  return true;
}

// ---------------------------------------------------------------------------------------------

FileWriter::FileWriter(Log& log, double delaySeconds, double flushSeconds)
    : log_(log),
      delay_(std::max(0.0, delaySeconds)),
      flushEvery_(std::max(0.0, flushSeconds)),
      ownBackground_(threadBackground()) {
  background_ = ownBackground_.get();
  job_ = background_->start([this] { return turn(); });
}

FileWriter::FileWriter(Log& log, Background& background, double delaySeconds, double flushSeconds)
    : log_(log),
      delay_(std::max(0.0, delaySeconds)),
      flushEvery_(std::max(0.0, flushSeconds)),
      background_(&background) {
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
    perform(file, Pending{std::move(bytes), backup, secret, 0}, true);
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
    if ((pending_.empty() && unflushedCount_ == 0) || !job_) return;
    urgent_ = true;
    job = job_;
  }
  background_->wake(*job);
}

void FileWriter::flush() {
  std::unique_lock lk(m_);
  if (!job_) return;
  const uint64_t want = queued_;
  if (flushed_ >= want && unflushedCount_ == 0) return;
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
  done_.wait(lk, [&] { return flushed_ >= want; });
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

std::vector<fs::path> FileWriter::unflushed() {
  std::lock_guard lk(m_);
  std::vector<fs::path> out;
  for (const auto& [file, st] : files_)
    if (st.unflushed) out.push_back(file);
  return out;
}

Background::Next FileWriter::turn() {
  using Next = Background::Next;
  using Clock = std::chrono::steady_clock;
  std::unique_lock lk(m_);
  const auto now = Clock::now();
  const bool asked = stop_ || urgent_;
  // A flush that falls due takes what is queued with it, flushed too, rather than leaving it to
  // be flushed a few seconds later.
  const bool flushing = asked || (unflushedCount_ > 0 && now >= flushDue_);
  const bool writing = !pending_.empty() && (flushing || now >= due_);
  if (!writing && !flushing) {
    if (pending_.empty()) written_ = queued_;
    if (pending_.empty() && unflushedCount_ == 0) flushed_ = queued_;
    done_.notify_all();
    if (pending_.empty() && unflushedCount_ == 0) return stop_ ? Next::done() : Next::whenWoken();
    if (pending_.empty()) return Next::after(flushDue_);
    return Next::after(unflushedCount_ > 0 ? std::min(due_, flushDue_) : due_);
  }
  urgent_ = false;
  const uint64_t upTo = queued_;
  std::vector<std::pair<fs::path, Pending>> batch;
  if (writing) {
    batch.assign(std::make_move_iterator(pending_.begin()),
                 std::make_move_iterator(pending_.end()));
    pending_.clear();
  }
  lk.unlock();
  std::sort(batch.begin(), batch.end(),
            [](const auto& a, const auto& b) { return a.second.seq < b.second.seq; });
  for (const auto& [file, p] : batch) perform(file, p, flushing);
  if (flushing) flushUnflushed();
  lk.lock();
  if (writing) written_ = upTo;
  if (unflushedCount_ == 0) flushed_ = written_;
  done_.notify_all();
  if (pending_.empty() && unflushedCount_ == 0) {
    urgent_ = false;  // nothing left that was asked for
    return stop_ ? Next::done() : Next::whenWoken();
  }
  if (stop_ || urgent_) return Next::after(Clock::now());
  if (pending_.empty()) return Next::after(flushDue_);
  return Next::after(unflushedCount_ > 0 ? std::min(due_, flushDue_) : due_);
}

bool FileWriter::failureToReport(FileState& st, bool ok) {
  const bool first = !ok && !st.failing;
  st.failing = !ok;
  return first;
}

void FileWriter::report(const std::string& why) {
  log_.line("save: " + why +
            "; the values are kept in memory and saved again with the next change");
}

void FileWriter::flushUnflushed() {
  std::vector<fs::path> files = unflushed();
  std::vector<fs::path> folders;
  for (const fs::path& file : files) {
    std::string why;
    const bool ok = syncFile(file, why);
    if (std::find(folders.begin(), folders.end(), file.parent_path()) == folders.end())
      folders.push_back(file.parent_path());
    bool tell = false;
    {
      std::lock_guard lk(m_);
      FileState& st = files_[file];
      if (st.unflushed) {
        st.unflushed = false;
        --unflushedCount_;
      }
      // A flush that failed is not tried again: the file's next change writes it afresh.
      tell = !ok && failureToReport(st, false);
    }
    if (tell) report(why);
  }
  for (const fs::path& folder : folders) syncFolder(folder);
}

void FileWriter::perform(const fs::path& file, const Pending& p, bool flush) {
  std::optional<std::string> good;
  bool unflushed = false, backupOnDisk = false;
  {
    std::lock_guard lk(m_);
    const FileState& st = files_[file];
    good = st.good;
    unflushed = st.unflushed;
    backupOnDisk = st.backupOnDisk;
  }
  if (p.backup && good && *good == p.bytes) return;  // the disk holds these bytes already
  std::string why;
  // The copy being replaced becomes the backup, but only when it is known to be good. Between
  // flushes the backup stays the copy made from the flushed file at the first write after it:
  // that one is on the disk, the file's later copies may not be yet.
  bool bakOk = true;
  if (p.backup && good && (flush || !unflushed)) {
    bakOk = writeFileAtomically(backupOf(file), *good, why);
    backupOnDisk = bakOk;
  }
  // Left unflushed only where a backup on the disk stands in for it.
  const bool flushFile = flush || !p.backup || !backupOnDisk;
  std::string whyMain;
  const bool ok = writeFileAtomically(file, p.bytes, whyMain, p.secret ? 0600 : 0644, flushFile);
  if (!ok) why = why.empty() ? whyMain : why + "; " + whyMain;
  bool tell = false;
  {
    std::lock_guard lk(m_);
    FileState& st = files_[file];
    st.backupOnDisk = backupOnDisk;
    // Only files with a backup keep their bytes here (small: the store, the board); other
    // files (replays, window settings) may be large and many.
    if (ok && p.backup) st.good = p.bytes;
    if (ok && !p.backup) st.good.reset();
    if (ok && flushFile && st.unflushed) {
      st.unflushed = false;
      --unflushedCount_;
    } else if (ok && !flushFile && !st.unflushed) {
      st.unflushed = true;
      if (unflushedCount_++ == 0) {
        flushDue_ = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(flushEvery_));
      }
    }
    tell = failureToReport(st, ok && bakOk);
  }
  if (tell) report(why);
  // A secret never goes to a trace.
  if (ok && onWritten && !p.secret) onWritten(file, p.bytes);
  if (ok && onSecretWritten && p.secret) onSecretWritten(file);
}

}  // namespace sv
