#include "platform/store/file_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/store/log.h"
#include "platform/store/saved_file.h"
#include "support/temp_dir.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened reads as an empty string, so callers compare with the
// exact bytes they expect.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the writer reported as written, in order; filled on the writer's thread.
struct Written {
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> files;  // file name, bytes
  // The callback keeps a pointer to this object, so a Written must outlive its writer: declare it
  // first.
  void attach(FileWriter& w) {
    w.onWritten = [this](const fs::path& f, const std::string& b) {
      std::lock_guard lk(m);
      files.emplace_back(f.filename().string(), b);
    };
  }
  // Returns a copy made under the lock, so the caller can compare it while the writer's thread
  // goes on adding.
  std::vector<std::pair<std::string, std::string>> get() {
    std::lock_guard lk(m);
    return files;
  }
};

class FileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::freshTestDir("sv_writer_");
    log_.setEcho(false);
  }
  // Writers are locals of the test bodies, so they are gone before the folder is removed and
  // before log_ is destroyed.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  Log log_;
};

// The writer in both of its background forms: a thread of its own, and the game's thread
// between frames (frame() is the host's end of a frame).
enum class Form { kThread, kSameThread };
class DelayedWriterTest : public FileWriterTest, public ::testing::WithParamInterface<Form> {
 protected:
  DelayedWriterTest()
      : bg_(GetParam() == Form::kThread ? threadBackground() : sameThreadBackground()) {}
  std::unique_ptr<FileWriter> writer(double delay, double flushEvery = FileWriter::kFlushSeconds) {
    return std::make_unique<FileWriter>(log_, *bg_, delay, flushEvery);
  }
  void frame() { bg_->afterFrame(); }
  // Frames every 10 ms (at most ten seconds) until the writer reports the file written with the
  // bytes: its state is settled then, not only the file renamed.
  bool eventuallyReported(Written& w, const std::string& name, const std::string& bytes) {
    for (int i = 0; i < 1000; ++i) {
      frame();
      for (const auto& [n, b] : w.get())
        if (n == name && b == bytes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Frames every 10 ms (at most ten seconds) until the writer has flushed every file.
  bool eventuallyAllFlushed(FileWriter& w) {
    for (int i = 0; i < 1000; ++i) {
      frame();
      if (w.unflushed().empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Frames every 10 ms (for at most ten seconds, so a broken writer fails instead of hanging)
  // until the file holds the bytes.
  bool eventuallyHolds(const fs::path& file, const std::string& bytes) {
    for (int i = 0; i < 1000; ++i) {
      frame();
      if (slurp(file) == bytes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::unique_ptr<Background> bg_;
};
INSTANTIATE_TEST_SUITE_P(Forms, DelayedWriterTest,
                         ::testing::Values(Form::kThread, Form::kSameThread), [](const auto& form) {
                           return form.param == Form::kThread ? "Thread" : "SameThread";
                         });

TEST_P(DelayedWriterTest, TheLatestBytesOfEachFileWinAndFilesGoOutInTheOrderFirstQueued) {
  Written w;
  auto own = writer(60);  // nothing goes out before flush()
  FileWriter& writer = *own;
  w.attach(writer);
  for (int i = 0; i < 200; ++i) {
    writer.write(dir_ / "b.json", "b" + std::to_string(i));
    writer.write(dir_ / "a.json", "a" + std::to_string(i));
  }
  frame();
  EXPECT_FALSE(fs::exists(dir_ / "a.json")) << "written before its delay";
  writer.flush();
  using Files = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(w.get(), (Files{{"b.json", "b199"}, {"a.json", "a199"}}));
  EXPECT_EQ(slurp(dir_ / "a.json"), "a199");
  EXPECT_EQ(slurp(dir_ / "b.json"), "b199");
  // A file kept with a backup is not written again when the disk holds its bytes already.
  writer.writeKeepingBackup(dir_ / "c.json", "c");
  writer.flush();
  writer.writeKeepingBackup(dir_ / "c.json", "c");
  writer.flush();
  EXPECT_EQ(w.get().size(), 3u);
  EXPECT_FALSE(fs::exists(dir_ / "a.json.tmp"));
  EXPECT_TRUE(log_.recent().empty());
}

TEST_P(DelayedWriterTest, WritesGoOutAfterTheDelayOrAtOnceWhenAsked) {
  {
    auto soon = writer(0.5);
    soon->write(dir_ / "soon.json", "1");
    frame();
    EXPECT_FALSE(fs::exists(dir_ / "soon.json")) << "written before its delay";
    EXPECT_TRUE(eventuallyHolds(dir_ / "soon.json", "1")) << "never written without a flush";
  }
  auto later = writer(60);
  later->write(dir_ / "now.json", "2");
  later->writeNow();
  EXPECT_TRUE(eventuallyHolds(dir_ / "now.json", "2")) << "writeNow() waited for the delay";
}

TEST_P(DelayedWriterTest, FinishWritesWhatIsLeftAndLaterWritesHappenAtOnce) {
  auto own = writer(60);
  FileWriter& writer = *own;
  writer.write(dir_ / "x.json", "left");
  writer.finish();
  EXPECT_EQ(slurp(dir_ / "x.json"), "left");
  EXPECT_FALSE(writer.threaded());
  writer.write(dir_ / "x.json", "late");
  EXPECT_EQ(slurp(dir_ / "x.json"), "late");
}

TEST_P(DelayedWriterTest, OnlyAGoodCopyBecomesTheBackup) {
  for (bool delayed : {false, true}) {
    SCOPED_TRACE(delayed ? "delayed" : "at once");
    fs::remove_all(dir_);
    const fs::path f = dir_ / "s.json", bak = dir_ / "s.json.bak";
    auto writer =
        delayed ? this->writer(60) : std::make_unique<FileWriter>(log_, FileWriter::Immediate{});
    // The file on disk is damaged (not declared good): the first write leaves no backup.
    fs::create_directories(dir_);
    std::ofstream(f) << "damaged";
    writer->writeKeepingBackup(f, "one");
    writer->flush();
    EXPECT_FALSE(fs::exists(bak));
    writer->writeKeepingBackup(f, "two");
    writer->writeKeepingBackup(f, "three");  // coalesced with "two" when delayed
    writer->flush();
    EXPECT_EQ(slurp(f), "three");
    EXPECT_EQ(slurp(bak), delayed ? "one" : "two");
    // A good copy declared at load becomes the backup at the next write.
    writer->setGoodCopy(f, "loaded");
    writer->writeKeepingBackup(f, "four");
    writer->flush();
    EXPECT_EQ(slurp(bak), "loaded");
    EXPECT_EQ(slurp(f), "four");
  }
}

// Between flushes a file with a backup is only replaced in the file system; a power cut then may
// lose its new bytes (the new name kept, its bytes not) or the rename itself. Whatever it leaves
// of the files not yet flushed, loading finds a good copy: the latest one or the last flushed.
TEST_P(DelayedWriterTest, ACrashBeforeTheFlushLeavesAGoodCopyToRecover) {
  const fs::path f = dir_ / "s.json", bak = dir_ / "s.json.bak";
  const std::string v1 = "{\"v\": 1}", v2 = "{\"v\": 2}", v3 = "{\"v\": 3}";
  struct Crash {
    const char* name;
    std::string left;  // what the unflushed file holds afterwards
    int loaded;        // the value loading finds
    bool fromBackup;
  };
  for (const Crash& c : {Crash{"bytes lost", "", 1, true}, Crash{"cut short", "{\"v\"", 1, true},
                         Crash{"rename lost", v1, 1, false}, Crash{"nothing lost", v3, 3, false}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    {
      auto w = writer(0, 60);
      w->writeKeepingBackup(f, v1);
      w->flush();
      EXPECT_TRUE(w->unflushed().empty());
      w->writeKeepingBackup(f, v2);
      ASSERT_TRUE(eventuallyHolds(f, v2));
      w->writeKeepingBackup(f, v3);
      ASSERT_TRUE(eventuallyHolds(f, v3));
      EXPECT_EQ(slurp(bak), v1) << "the backup is the copy that was flushed";
      // The crash: every file the writer has not flushed loses what the case says.
      const std::vector<fs::path> unflushed = w->unflushed();
      ASSERT_EQ(unflushed, std::vector<fs::path>{f});
      for (const fs::path& u : unflushed) std::ofstream(u, std::ios::trunc) << c.left;
    }  // the writer's end flushes what is there, it rewrites nothing
    FileWriter after(log_, FileWriter::Immediate{});
    const SavedObject r = loadSavedObject(f, after, log_, "test", [](const auto&) { return true; });
    ASSERT_TRUE(r.doc.is_object());
    EXPECT_EQ(r.doc.value("v", 0), c.loaded);
    EXPECT_EQ(r.fromBackup, c.fromBackup);
  }
}

TEST_P(DelayedWriterTest, FilesWithABackupAreFlushedAfterTheirIntervalOrAtOnceWhenAsked) {
  const fs::path f = dir_ / "s.json", plain = dir_ / "replay.svr";
  Written written;
  auto w = writer(0, 60);
  written.attach(*w);
  w->writeKeepingBackup(f, "1");
  w->flush();
  // Without a backup on the disk nothing would stand in for the file: the first write is flushed.
  EXPECT_TRUE(w->unflushed().empty());
  w->writeKeepingBackup(f, "2");
  w->write(plain, "once");  // no backup: flushed with its write
  ASSERT_TRUE(eventuallyReported(written, "s.json", "2"));
  ASSERT_TRUE(eventuallyReported(written, "replay.svr", "once"));
  EXPECT_EQ(w->unflushed(), std::vector<fs::path>{f});
  w->writeNow();  // a pause, a stage clear, a scene change
  EXPECT_TRUE(eventuallyAllFlushed(*w)) << "writeNow() left a file unflushed";
  w->writeKeepingBackup(f, "3");
  ASSERT_TRUE(eventuallyReported(written, "s.json", "3"));
  EXPECT_FALSE(w->unflushed().empty());
  w->flush();  // quitting
  EXPECT_TRUE(w->unflushed().empty()) << "flush() returned before the disk had everything";
  EXPECT_EQ(slurp(dir_ / "s.json.bak"), "2");
  // Left alone, an ordinary write is flushed once its interval has passed.
  Written early;
  auto soon = writer(0, 0.2);
  early.attach(*soon);
  soon->writeKeepingBackup(f, "4");
  soon->flush();
  soon->writeKeepingBackup(f, "5");
  ASSERT_TRUE(eventuallyReported(early, "s.json", "5"));
  EXPECT_TRUE(eventuallyAllFlushed(*soon)) << "never flushed without being asked";
  EXPECT_TRUE(log_.recent().empty());
}

TEST_P(DelayedWriterTest, AFailingFileIsReportedOnceUntilItIsWrittenAgain) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "plain") << "a file where a folder should be";
  const fs::path f = dir_ / "plain" / "s.json";
  auto failures = [&] {
    int n = 0;
    for (const std::string& l : log_.recent()) n += l.find("s.json") != std::string::npos;
    return n;
  };
  auto own = writer(60);
  FileWriter& writer = *own;
  writer.write(f, "1");
  writer.flush();
  writer.write(f, "2");
  writer.flush();
  EXPECT_EQ(failures(), 1);
  EXPECT_TRUE(log_.contains("kept in memory"));
  fs::remove(dir_ / "plain");
  writer.write(f, "3");
  writer.flush();
  EXPECT_EQ(slurp(f), "3");
  fs::remove_all(dir_ / "plain");
  std::ofstream(dir_ / "plain") << "broken again";
  writer.write(f, "4");
  writer.flush();
  EXPECT_EQ(failures(), 2) << "a new failure after a success is reported again";
  EXPECT_FALSE(fs::exists(dir_ / "plain" / "s.json.tmp"));
}

TEST_F(FileWriterTest, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
  const fs::path f = dir_ / "w.json";
  // Immediate mode does the write inside the call, while the lowered limit is in force.
  FileWriter writer(log_, FileWriter::Immediate{});
  writer.write(f, "old");
  // A file size limit stands in for a full disk: the write fails part way, as it would.
  struct sigaction ignore {
  }, before{};
  // Going over the limit raises SIGXFSZ, which ends the process by default; when it is ignored,
  // the write returns an error instead.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &before);
  rlimit was{};
  ::getrlimit(RLIMIT_FSIZE, &was);
  rlimit small = was;
  // Only the soft limit is lowered, so it can be raised again without special rights. Of the 4096
  // bytes at most 16 fit.
  small.rlim_cur = 16;
  ::setrlimit(RLIMIT_FSIZE, &small);
  writer.write(f, std::string(4096, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &was);
  ::sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_EQ(slurp(f), "old");
  EXPECT_FALSE(fs::exists(dir_ / "w.json.tmp"));
  // The error names the temporary file: the new bytes go there first, which is why the old file
  // survives a failed write.
  EXPECT_TRUE(log_.contains("cannot write " + (dir_ / "w.json.tmp").string()));
}

// The same-thread form writes only in the frames' turns (or a flush), never in the middle of
// one: a frame that queues a change does not wait on the disk.
TEST_F(FileWriterTest, WithoutThreadsTheWritesWaitForTheEndOfAFrameAfterTheDelay) {
  auto bg = sameThreadBackground();
  Written w;
  FileWriter writer(log_, *bg, 0.3);
  w.attach(writer);
  EXPECT_FALSE(writer.threaded());
  const auto queued = std::chrono::steady_clock::now();
  writer.write(dir_ / "a.json", "1");
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  EXPECT_TRUE(w.get().empty()) << "written outside a frame's end";
  bg->afterFrame();
  ASSERT_EQ(w.get().size(), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - queued, std::chrono::milliseconds(300));
  writer.write(dir_ / "a.json", "2");
  bg->afterFrame();
  EXPECT_EQ(w.get().size(), 1u) << "written before its delay";
  writer.writeNow();
  bg->afterFrame();
  EXPECT_EQ(slurp(dir_ / "a.json"), "2");
}

TEST_F(FileWriterTest, ManyThreadsQueueingAtOnceLoseNothing) {
  FileWriter writer(log_, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value, because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i <= 300; ++i)
        writer.write(dir_ / ("t" + std::to_string(t) + ".json"), std::to_string(i));
    });
  }
  for (auto& t : threads) t.join();
  // Flushed only after the joins, when nothing more can be queued. Each file has a single thread
  // writing to it, so its last value must be "300".
  writer.flush();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(slurp(dir_ / ("t" + std::to_string(t) + ".json")), "300");
}

}  // namespace
}  // namespace sv
