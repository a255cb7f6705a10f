/*
 * Checks that a store of named whole numbers survives damaged files and unusable paths, and that
 * the debug log it reports to keeps working when its own file fails. A typical case puts files on
 * disk, by hand or through a first Store, opens a Store on them, and judges the values it returns,
 * the bytes left on disk and the lines in the log. Where it matters what reached the file, a
 * second Store reads the same path, since the first one answers from memory. The log cases share
 * the fixture for its folder and capture stderr, where the log tells of its own failures.
 */
#include "platform/store/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/store/log.h"
#include "support/temp_dir.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

// Binary, so the bytes compare exactly. A file that cannot be opened reads as an empty string, the
// same as an empty file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The folder must already exist: a stream creates none and fails without a word. The file is
// closed on return, so a Store opened next sees the whole text.
void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// Counts lines, not occurrences: a line holding the text twice adds one. Lines the log has already
// dropped are not counted.
int countLines(const Log& log, std::string_view text) {
  int n = 0;
  for (const std::string& l : log.recent()) n += l.find(text) != std::string::npos;
  return n;
}

// A fresh folder per test, so the files of one case never leak into another.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::freshTestDir("sv_store_");
    file_ = dir_ / "data" / "save.json";
    bak_ = file_;
    // += appends to the name itself, giving save.json.bak beside save.json; / would make it a
    // child of the file.
    bak_ += ".bak";
    log_.setEcho(false);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A saved file {"a": 2} whose backup holds the older {"a": 1}.
  void writeTwoGenerations() {
    // Without a FileWriter each set writes the file before the next, so the second set turns the
    // first one's file into the backup.
    Store s(log_, file_);
    s.set("a", 1);
    s.set("a", 2);
  }

  // log_ gathers lines over the whole test, so the tests that loop over cases give each case a Log
  // of its own.
  fs::path dir_, file_, bak_;
  Log log_;
};

TEST_F(StoreTest, MissingKeysReadZeroAndValuesRoundTripThroughTheFile) {
  {
    Store s(log_, file_);  // the data folder does not exist yet
    EXPECT_EQ(s.get("never"), 0);
    s.set("high", INT_MAX);
    s.set("low", INT_MIN);
    s.set("zero", 0);
    s.set("spaced key ü", 7);
    s.set("high", 41);  // overwrite
    EXPECT_EQ(s.get("high"), 41);
  }
  EXPECT_TRUE(log_.recent().empty()) << "a first run must not complain";
  // The first store is gone by now, so these values can come only from the file.
  Store again(log_, file_);
  const std::map<std::string, int, std::less<>> want{
      {"high", 41}, {"low", INT_MIN}, {"zero", 0}, {"spaced key ü", 7}};
  // Comparing the whole map also shows that asking the first store for "never" did not create the
  // key.
  EXPECT_EQ(again.all(), want);
  EXPECT_EQ(again.get("never"), 0);
  EXPECT_TRUE(nlohmann::json::parse(slurp(file_)).is_object());
  EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));
  EXPECT_TRUE(log_.recent().empty());
}

TEST_F(StoreTest, BackupHoldsThePreviousGoodFile) {
  writeTwoGenerations();
  // Compared as parsed JSON, so spacing does not matter. The inner pair starts with a string,
  // which makes the braces an object and not a list.
  EXPECT_EQ(nlohmann::json::parse(slurp(bak_)), nlohmann::json({{"a", 1}}));
  EXPECT_EQ(nlohmann::json::parse(slurp(file_)), nlohmann::json({{"a", 2}}));
}

TEST_F(StoreTest, EmptyKeyIsRefusedWithoutTouchingTheFile) {
  Store s(log_, file_);
  s.set("", 3);
  EXPECT_TRUE(s.all().empty());
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_TRUE(log_.contains("key"));
}

TEST_F(StoreTest, WhollyDamagedFileIsReportedKeptAsideAndRecoveredFromBackup) {
  // Valid JSON, but over the size limit: refused unread.
  const std::string huge = "{\"a\": 2, \"pad\": \"" + std::string(kMaxSavedFileBytes, 'x') + "\"}";
  const struct {
    std::string content;
    const char* why;
  } cases[] = {
      {"{\"a\": 2", "not valid JSON"},
      {"", "not valid JSON"},
      {"\x01\xff garbage", "not valid JSON"},
      {"[1, 2]", "holds a list of 2 items, not an object"},
      {"\"text\"", "holds the text \"text\", not an object"},
      {"42", "holds the number 42, not an object"},
      {"{\"a\": 1e309}", "not valid JSON"},  // too large for a double
      {"{\"a\": 2, \"deep\": {\"x\": [1, -1e309]}}", "not valid JSON"},
      {"{\"a\": 2} {}", "not valid JSON"},
      {huge, "over 1 MB"},
      // Cut short: the place where it ends.
      {"{\"a\": 2,\n \"b\"", "is not valid JSON: line 2, column 5: "},
      // The last would win and the first be lost, silently: damage.
      {"{\"a\": 2, \"b\": 9000,\n \"a\": 7}", "line 2, column 2: the key \"a\" is given twice"},
      // Refused as it is read: nothing of ours nests more than a few levels.
      {"{\"a\": 2, \"deep\": " + std::string(60000, '[') + std::string(60000, ']') + "}",
       "line 1, column 81: nested more than 64 levels deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 40));
    // Clears the .damaged file and the backup of the case before, which could otherwise satisfy
    // the checks below.
    fs::remove_all(dir_);
    writeTwoGenerations();
    spit(file_, c.content);
    Log log;
    log.setEcho(false);
    {
      Store s(log, file_);
      // The good file held 2 and the backup 1, so reading 1 proves where the value came from.
      EXPECT_EQ(s.get("a"), 1);
      // The space after the path keeps a mention of save.json.bak or save.json.damaged from
      // counting as the file's own name.
      EXPECT_TRUE(log.contains(file_.string() + " ")) << "the damaged file must be named";
      EXPECT_TRUE(log.contains(c.why)) << log.recent().front();
      EXPECT_TRUE(log.contains("recovered"));
      EXPECT_EQ(slurp(file_.string() + ".damaged"), c.content) << "the damaged bytes are kept";
      // Writing again must not push the good backup out with the damaged file.
      s.set("b", 3);
    }
    // The set of "b" has written the file since, yet the backup is still the one from before the
    // damage.
    EXPECT_EQ(nlohmann::json::parse(slurp(bak_)), nlohmann::json({{"a", 1}}));
    Store again(log, file_);
    EXPECT_EQ(again.get("a"), 1);
    EXPECT_EQ(again.get("b"), 3);
  }
}

// A missing file is silent on a first run, but with a backup beside it the loss is reported.
TEST_F(StoreTest, MissingFileWithABackupLoadsTheBackup) {
  writeTwoGenerations();
  fs::remove(file_);
  Store s(log_, file_);
  EXPECT_EQ(s.get("a"), 1);
  EXPECT_TRUE(log_.contains("is missing; recovered 1 values from " + bak_.string()));
}

TEST_F(StoreTest, KeysOverSixtyFourBytesAreRefused) {
  const std::string longKey(kMaxNameBytes + 1, 'k');
  fs::create_directories(file_.parent_path());
  // Written by hand, because set refuses such a key; this way the check on loading is reached too.
  spit(file_, "{\"good\": 1, \"" + longKey + "\": 2}");
  Store s(log_, file_);
  EXPECT_EQ(s.all(), (StoreValues{{"good", 1}}));
  EXPECT_TRUE(log_.contains("skipped key"));
  EXPECT_TRUE(log_.contains("over 64"));
  s.set(longKey, 5);
  s.set(std::string(kMaxNameBytes, 'k'), 6);  // at the limit: fine
  EXPECT_EQ(s.get(longKey), 0);
  EXPECT_EQ(s.get(std::string(kMaxNameBytes, 'k')), 6);
  EXPECT_TRUE(log_.contains("refused"));
}

TEST_F(StoreTest, ThroughTheWriterNothingWaitsAndEverythingArrives) {
  // The delay is far longer than the loop takes, so the flush below is what writes. The writer is
  // declared outside the store's block because it must still hold the pending values when the
  // store is gone.
  FileWriter writer(log_, 60);
  {
    Store s(log_, file_, writer);
    for (int i = 1; i <= 500; ++i) s.set("score", i);  // a run of points past the best
    EXPECT_EQ(s.get("score"), 500) << "reads come from memory";
    EXPECT_FALSE(fs::exists(file_)) << "nothing written before the delay";
  }
  writer.flush();
  EXPECT_EQ(Store(log_, file_).get("score"), 500);
  // Had each set been written by itself, the backup would hold 499.
  EXPECT_FALSE(fs::exists(bak_)) << "one coalesced write, so nothing older to keep";
}

TEST_F(StoreTest, BadValuesAreSkippedByNameAndTheOtherKeysKept) {
  // All valid JSON, so one key is skipped and not the whole file. 2.0 is refused although it is
  // whole, and 2147483648 and -2147483649 lie one past each end of int. 1e300 still fits a double;
  // the 1e309 of the damaged files does not, and there the whole file is refused.
  const char* badValues[] = {"\"5\"",
                             "1.5",
                             "2.0",
                             "true",
                             "null",
                             "[1]",
                             "{\"x\": 1}",
                             "2147483648",
                             "-2147483649",
                             "1e300",
                             "99999999999999999999999"};
  for (const char* bad : badValues) {
    SCOPED_TRACE(bad);
    fs::create_directories(file_.parent_path());
    // With a backup present the skipped key could be recovered from it, and "bad" would not read
    // 0.
    fs::remove(bak_);
    spit(file_, std::string("{\"good\": 1, \"other\": -4, \"bad\": ") + bad + "}");
    Log log;
    log.setEcho(false);
    Store s(log, file_);
    EXPECT_EQ(s.get("good"), 1);
    EXPECT_EQ(s.get("other"), -4);
    EXPECT_EQ(s.get("bad"), 0);
    // get returns 0 for a missing key as well, so the size is what shows that "bad" was not stored
    // as 0.
    EXPECT_EQ(s.all().size(), 2u);
    EXPECT_TRUE(log.contains("\"bad\""));
    EXPECT_TRUE(log.contains(file_.string()));
  }
}

TEST_F(StoreTest, SkippedKeyTakesItsValueFromTheBackup) {
  fs::create_directories(file_.parent_path());
  spit(file_, R"({"good": 1, "bad": "oops"})");
  spit(bak_, R"({"good": 0, "bad": 7, "old": 9})");
  Store s(log_, file_);
  // The newer good value wins; only the damaged key comes from the backup.
  EXPECT_EQ(s.get("good"), 1);
  EXPECT_EQ(s.get("bad"), 7);
  // The file is readable and does not mention "old", so there is nothing to recover: a backup
  // fills in skipped keys, not absent ones.
  EXPECT_EQ(s.get("old"), 0);
  EXPECT_TRUE(log_.contains("\"bad\" recovered"));
}

TEST_F(StoreTest, DamagedFileAndDamagedBackupStartEmptyWithAReport) {
  fs::create_directories(file_.parent_path());
  spit(file_, "nope");
  // Valid JSON, but a list and not an object, so the backup counts as damaged too.
  spit(bak_, "[]");
  Store s(log_, file_);
  EXPECT_TRUE(s.all().empty());
  EXPECT_TRUE(log_.contains("no good backup"));
  // Both are kept for a person to look at, the backup beside the file.
  EXPECT_EQ(slurp(file_.string() + ".damaged"), "nope");
  EXPECT_EQ(slurp(bak_.string() + ".damaged"), "[]");
  s.set("a", 1);
  EXPECT_EQ(Store(log_, file_).get("a"), 1);
}

TEST_F(StoreTest, UnwritableLocationKeepsValuesInMemoryAndReportsOnce) {
  fs::create_directories(dir_);
  // A plain file where a folder is needed makes every write fail, even for root, whom file
  // permissions would not stop.
  spit(dir_ / "plain", "a file, not a folder");
  Store s(log_, dir_ / "plain" / "save.json");
  s.set("a", 1);
  s.set("b", 2);
  EXPECT_EQ(s.get("a"), 1);
  EXPECT_EQ(s.get("b"), 2);
  // Both sets fail to reach the disk, but the report comes once.
  EXPECT_EQ(countLines(log_, "memory"), 1);
}

TEST_F(StoreTest, FolderWhereTheFileShouldBeIsReportedNotFatal) {
  fs::create_directories(file_);
  Store s(log_, file_);
  EXPECT_TRUE(log_.contains("folder"));
  s.set("a", 5);
  EXPECT_EQ(s.get("a"), 5);
}

// --- the debug log ---------------------------------------------------------------------------

class LogTest : public StoreTest {};

TEST_F(LogTest, KeepsTheLastTwoHundredLines) {
  Log log;
  log.setEcho(false);
  for (int i = 0; i < 250; ++i) log.line("line " + std::to_string(i));
  ASSERT_EQ(log.recent().size(), 200u);
  EXPECT_EQ(log.recent().front(), "line 50");
  EXPECT_EQ(log.recent().back(), "line 249");
  EXPECT_TRUE(log.contains("line 50"));
  EXPECT_FALSE(log.contains("line 49"));
}

TEST_F(LogTest, AppendsOneFlushedLinePerCallToTheFile) {
  const fs::path f = dir_ / "logs" / "game.log";
  fs::create_directories(f.parent_path());
  // Text already in the file must survive, which shows that the log appends.
  spit(f, "earlier\n");
  Log log;
  log.setEcho(false);
  log.openFile(f);
  log.line("first");
  // Line breaks inside the text are written as escapes, so one call stays one line.
  log.line("two\nlines\r");
  // Read while the log is still open: every line must already be on disk.
  EXPECT_EQ(slurp(f), "earlier\nfirst\ntwo\\nlines\\r\n");
  EXPECT_EQ(log.recent().back(), "two\\nlines\\r");
}

TEST_F(LogTest, FileThatCannotBeOpenedLeavesTheLogWorking) {
  fs::create_directories(dir_);
  spit(dir_ / "plain", "x");
  Log log;
  log.setEcho(false);
  // Capturing starts before openFile, since that call is what reports the failure.
  testing::internal::CaptureStderr();
  log.openFile(dir_ / "plain" / "game.log");
  log.line("still here");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("game.log"), std::string::npos);
  EXPECT_EQ(err.find("still here"), std::string::npos) << "echo is off";
  EXPECT_TRUE(log.contains("still here"));
}

TEST_F(LogTest, AFifoInTheLogsPlaceIsReportedWithoutWaitingForAReader) {
  fs::create_directories(dir_);
  // Fatal on failure: with no FIFO there, the log would simply create an ordinary file.
  ASSERT_EQ(::mkfifo((dir_ / "game.log").c_str(), 0644), 0);
  Log log;
  log.setEcho(false);
  testing::internal::CaptureStderr();
  log.openFile(dir_ / "game.log");  // would wait for ever for a reader
  log.line("still here");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("log: cannot open " + (dir_ / "game.log").string()), std::string::npos) << err;
  EXPECT_TRUE(log.contains("still here"));
}

TEST_F(LogTest, AFullDiskIsSaidOnceOnStderrNotLostInSilence) {
  Log log;
  log.setEcho(false);
  testing::internal::CaptureStderr();
  log.openFile("/dev/full");  // opens, and every write fails as on a full disk
  for (int i = 0; i < 5; ++i) log.line("line " + std::to_string(i));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("log: cannot write to /dev/full: No space left on device; its lines are "
                     "lost from here on"),
            std::string::npos)
      << err;
  // The first and the last "lost" are at the same place, so there is one. The check above has to
  // come with it, as two failed searches would be equal too.
  EXPECT_EQ(err.find("lost"), err.rfind("lost")) << "said once: " << err;
  EXPECT_TRUE(log.contains("line 4")) << "the lines are still kept in memory";
}

TEST(Printable, OutsideTextIsEscapedAndCutForATerminal) {
  // The limit is 64 bytes. In the last case the two-byte character fills bytes 64 and 65, so a cut
  // at 64 would split it, and the text ends after 63.
  const struct {
    std::string in, out;
  } cases[] = {
      {"BtnFire", "BtnFire"},
      {"\033[31mred\033[0m", "\\x1b[31mred\\x1b[0m"},
      {"two\nlines", "two\\nlines"},
      {std::string(10000, 'x'), std::string(64, 'x') + "..."},
      // Cut at a character's start, never inside one.
      {std::string(63, 'x') + "\xC3\xA9" + "tail", std::string(63, 'x') + "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.in.substr(0, 20);
}

}  // namespace
}  // namespace sv
