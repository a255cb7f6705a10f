/*
 * These tests drive the local leaderboard, the house ads and the system link opener through their
 * public calls, with no network and no real browser. The leaderboard tests share a fixture that
 * gives each test its own folder, write or damage the board file there, then build a second board
 * on the same path to see what reached the disk. Callbacks answer before the call returns, so
 * results are checked on the next line. The ads read a clock the test moves by hand, and the link
 * opener gets a fake launcher that records what it was handed. Messages are read back from a Log
 * whose echo is turned off.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "platform/scene/time.h"
#include "platform/services/services_local.h"
#include "platform/store/log.h"
#include "support/temp_dir.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact, so the result can be compared with what was written. A file
// that can't be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The parent folder is made first because an ofstream does not create one. The stream closes when
// the function returns, so the text is on disk before a board reads it.
void spit(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// Keeps the list's own order, so comparing the result with a literal checks the ranking as well as
// the values.
std::vector<int64_t> scores(const std::vector<ScoreEntry>& list) {
  std::vector<int64_t> out;
  for (const ScoreEntry& e : list) out.push_back(e.score);
  return out;
}

// Holds the paths and the quiet log for one test. The board file sits in a subfolder that SetUp
// does not create itself, so a board that saves there without help has to make it.
class LeaderboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::freshTestDir("sv_board_");
    file_ = dir_ / "data" / "boards.json";
    bak_ = file_;
    // Appended with += so that .bak joins the file name; /= would make it a child path of the
    // board file.
    bak_ += ".bak";
    log_.setEcho(false);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Reports one score and returns the answer given to the callback. The lambda holds references to
  // two locals, so it has to run before reportScore returns; the check on called catches a board
  // that answers late or not at all.
  bool report(LocalLeaderboard& b, int64_t score, const std::string& board = "classic") {
    bool result = false, called = false;
    b.beginRun();  // each report here is a run of its own
    b.reportScore(score, board, [&](bool ok) {
      called = true;
      result = ok;
    });
    EXPECT_TRUE(called) << "the local board answers at once";
    return result;
  }

  fs::path dir_, file_, bak_;
  Log log_;
};

// Ten scores fill the board, then 5 falls below the lowest and 65 displaces 10, which leaves 20 as
// the last of ten. Calling initialise twice must change nothing.
TEST_F(LeaderboardTest, KeepsTheTenBestSortedPerBoardAcrossReloads) {
  LocalLeaderboard b(log_, file_, "Ada");
  b.initialise();
  b.initialise();
  for (int64_t s : {50, 10, 90, 30, 70, 20, 80, 40, 60, 100}) EXPECT_TRUE(report(b, s));
  EXPECT_TRUE(report(b, 5));                          // too low: dropped, still a good report
  EXPECT_TRUE(report(b, 65));                         // pushes 10 out
  EXPECT_TRUE(report(b, 1'000'000'000'000, "hard"));  // boards are separate, scores 64-bit
  const std::vector<int64_t> want{100, 90, 80, 70, 65, 60, 50, 40, 30, 20};
  EXPECT_EQ(scores(b.entries("classic")), want);
  EXPECT_EQ(scores(b.entries("hard")), std::vector<int64_t>{1'000'000'000'000});
  EXPECT_TRUE(b.entries("none").empty());
  // regex_match has to cover the whole string, so text before or after the date fails too.
  const std::regex date(R"(\d{4}-\d{2}-\d{2})");
  for (const ScoreEntry& e : b.entries("classic")) {
    EXPECT_EQ(e.name, "Ada");
    EXPECT_TRUE(std::regex_match(e.date, date)) << e.date;
  }
  // No temporary file may stay beside the board once the writes are done.
  EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));

  // Built with another player name on purpose: the entries read back must still equal those saved
  // under "Ada".
  LocalLeaderboard again(log_, file_, "Someone else");
  EXPECT_EQ(again.entries("classic"), b.entries("classic"));
  EXPECT_EQ(again.entries("hard"), b.entries("hard"));
  EXPECT_FALSE(log_.contains("damaged"));
}

// The file supplies a 50 and the run adds another. A tie goes to the entry that was there first,
// so "First" stays at index 0. The size is asserted before anything is indexed.
TEST_F(LeaderboardTest, EqualScoreRanksBelowTheEarlierOne) {
  spit(file_, R"({"classic": [{"name": "First", "score": 50, "date": "2024-01-02"}]})");
  LocalLeaderboard b(log_, file_, "Second");
  report(b, 50);
  ASSERT_EQ(b.entries("classic").size(), 2u);
  EXPECT_EQ(b.entries("classic")[0].name, "First");
}

// A board file holding 9 and 7 whose last good copy holds 7 alone.
void writeTwoGenerations(const fs::path& file, Log& log) {
  // The first write leaves a file with 7. beginRun then makes the 9 a run of its own, and its
  // write turns the 7-only file into the .bak while the new file holds both.
  LocalLeaderboard b(log, file, "Ok");
  b.reportScore(7, "classic", {});
  b.beginRun();
  b.reportScore(9, "classic", {});
}

TEST_F(LeaderboardTest, EveryWriteKeepsThePreviousGoodCopy) {
  writeTwoGenerations(file_, log_);
  LocalLeaderboard again(log_, file_, "Ok");
  EXPECT_EQ(scores(again.entries("classic")), (std::vector<int64_t>{9, 7}));
  // The backup is parsed directly, not through a board, so the check does not depend on the
  // recovery code.
  const auto bak = nlohmann::json::parse(slurp(bak_));
  ASSERT_EQ(bak["classic"].size(), 1u);
  EXPECT_EQ(bak["classic"][0]["score"], 7);
}

// Each case starts from a file with 9 and 7 and a backup with 7, then overwrites the file with
// damaged content. The 7 in a result therefore comes from the backup, and a 9 comes from the
// damaged file itself.
TEST_F(LeaderboardTest, DamagedFileIsReportedKeptAsideAndRecoveredFromItsLastGoodCopy) {
  const std::string nine = R"({"name": "Ok", "score": 9, "date": "2024-05-06"})";
  // One byte past the limit, the smallest length that must be refused.
  const std::string longName(kMaxNameBytes + 1, 'n');
  // Columns count from 1. In the nesting case the object is level 1 and the brackets start at
  // column 13, so the 64th bracket is level 65 and stands at column 76. In the last case only the
  // badly named board is lost; "classic" was read whole, so the backup's 7 is not merged into it
  // and {9} is expected.
  const struct {
    std::string content;
    std::string message;        // what the log says beside the file's name
    std::vector<int64_t> kept;  // the board after loading
  } cases[] = {
      // Whole-file damage: the last good copy comes back.
      {"{\"classic\": [", "not valid JSON", {7}},
      {"", "not valid JSON", {7}},
      {"[]", "holds a list of 0 items, not an object", {7}},
      // A repeated key is damage, not "the last wins": the 9 would be lost with the first one.
      {R"({"classic": [)" + nine + R"(], "classic": []})",
       "line 1, column 65: the key \"classic\" is given twice",
       {7}},
      {R"({"classic": )" + std::string(65, '[') + std::string(65, ']') + "}",
       "line 1, column 76: nested more than 64 levels deep",
       {7}},
      {R"({"classic": [{"name": "Ok", "score": 1e309, "date": "2024-05-06"}]})",
       "not valid JSON",
       {7}},
      {R"({"other": 1e309, "classic": [)" + nine + "]}", "not valid JSON", {7}},
      {"{\"classic\": [" + nine + "], \"pad\": \"" + std::string(kMaxSavedFileBytes, 'x') + "\"}",
       "over 1 MB",
       {7}},
      // Damage in part: the good entries stay and the backup's come back beside them.
      {R"({"classic": "lots"})", "board \"classic\" skipped: not a list", {7}},
      {R"({"classic": [)" + nine + R"(, {"name": "Bad", "score": "x", "date": "2024-01-01"}]})",
       "board \"classic\": entry 2 skipped: no whole-number score",
       {9, 7}},
      {R"({"classic": [)" + nine + R"(, {"name": "Bad", "score": 3, "date": "yesterday"}]})",
       "entry 2 skipped: no YYYY-MM-DD date",
       {9, 7}},
      {R"({"classic": [)" + nine + R"(, 12, {"score": 4, "date": "2024-01-01"}]})",
       "entry 2 skipped: a number, not an entry",
       {9, 7}},
      {R"({"classic": [)" + nine + R"(, {"name": ")" + longName +
           R"(", "score": 3, "date": "2024-01-01"}]})",
       "entry 2 skipped: the name is over 64 bytes",
       {9, 7}},
      {R"({"classic": [)" + nine + R"(], ")" + longName + R"(": []})",
       "skipped: the name is 65 bytes long, over 64",
       {9}},
  };
  for (const auto& c : cases) {
    // Cut to 60 characters because one case is larger than the saved file limit and would flood
    // the output.
    SCOPED_TRACE(c.content.substr(0, 60));
    // Clears the .damaged file and the backup of the previous case, which could otherwise satisfy
    // this one's checks.
    fs::remove_all(dir_);
    writeTwoGenerations(file_, log_);
    // Taken before the damage, to compare with the backup after the next write.
    const std::string goodCopy = slurp(bak_);
    spit(file_, c.content);
    // A new log for each case, so a message from an earlier case can't match.
    Log log;
    log.setEcho(false);
    {
      LocalLeaderboard b(log, file_, "Ada");
      EXPECT_EQ(scores(b.entries("classic")), c.kept);
      EXPECT_TRUE(log.contains(file_.string())) << "the damaged file must be named";
      // The streamed text is evaluated only when the check fails, so front() is not called on a
      // passing case.
      EXPECT_TRUE(log.contains(c.message)) << log.recent().front();
      EXPECT_EQ(slurp(file_.string() + ".damaged"), c.content) << "the damaged bytes are kept";
      EXPECT_TRUE(report(b, 11));
      // The board built after the damage never replaces the last good copy.
      EXPECT_EQ(slurp(bak_), goodCopy);
    }
    // A third load shows that the recovered board was really saved. 11 beats both 9 and 7, so
    // putting it in front of the kept scores gives the sorted order, for example 11, 9, 7.
    LocalLeaderboard again(log, file_, "Ada");
    std::vector<int64_t> want{11};
    want.insert(want.end(), c.kept.begin(), c.kept.end());
    EXPECT_EQ(scores(again.entries("classic")), want);
  }
}

// With the main file gone the board comes from the backup, so 7 is there and 9 is not. The number
// in the message counts boards, not scores.
TEST_F(LeaderboardTest, MissingFileWithAGoodCopyLoadsTheCopy) {
  writeTwoGenerations(file_, log_);
  fs::remove(file_);
  LocalLeaderboard b(log_, file_, "Ada");
  EXPECT_EQ(scores(b.entries("classic")), std::vector<int64_t>{7});
  EXPECT_TRUE(log_.contains("is missing; recovered 1 boards from " + bak_.string()));
}

TEST_F(LeaderboardTest, NamesOverSixtyFourBytesAreCutOrRefused) {
  // A player name is cut at a character boundary: 63 bytes of 'x' and a two-byte letter.
  LocalLeaderboard b(log_, file_, std::string(kMaxNameBytes - 1, 'x') + "\xc3\xa9");
  // The name is 63 + 2 = 65 bytes. Cutting at 64 would leave half of the two-byte letter, so the
  // whole letter goes and 63 bytes remain.
  EXPECT_TRUE(log_.contains("player name is over 64 bytes"));
  EXPECT_TRUE(report(b, 5));
  EXPECT_EQ(b.entries("classic").at(0).name, std::string(kMaxNameBytes - 1, 'x'));
  // A long board name is refused with false, unlike a long player name, which is shortened and
  // used.
  EXPECT_FALSE(report(b, 5, std::string(kMaxNameBytes + 1, 'b')));
  EXPECT_TRUE(log_.contains("board name that is 65 bytes long"));
  LocalLeaderboard again(log_, file_, "Ada");
  EXPECT_EQ(again.entries("classic").size(), 1u);
  // The loader skips entries whose name is too long, so this shows that the shortened name was the
  // one saved.
  EXPECT_FALSE(log_.contains("skipped"));
}

TEST_F(LeaderboardTest, ThroughTheWriterReportsReachTheDiskOnFlush) {
  // Declared before the board that keeps a pointer to it, so it is destroyed after the board.
  FileWriter writer(log_, 60);
  LocalLeaderboard b(log_, file_, "Ada", &writer);
  for (int64_t s : {5, 6, 7}) EXPECT_TRUE(report(b, s));
  EXPECT_EQ(scores(b.entries("classic")), (std::vector<int64_t>{7, 6, 5}));
  // The scores are already in memory and their reports answered true, yet nothing is on disk until
  // flush.
  EXPECT_FALSE(fs::exists(file_));
  writer.flush();
  EXPECT_EQ(scores(LocalLeaderboard(log_, file_, "Ada").entries("classic")),
            (std::vector<int64_t>{7, 6, 5}));
}

// Signing in succeeds when the board's folder exists or can be made. Building the board alone does
// not sign it in.
TEST_F(LeaderboardTest, SignInNeedsAUsableFolder) {
  LocalLeaderboard good(log_, file_, "Ada");
  EXPECT_FALSE(good.signedIn());
  bool answer = false;
  good.signIn([&](bool ok) { answer = ok; });
  EXPECT_TRUE(answer);
  EXPECT_TRUE(good.signedIn());
  EXPECT_TRUE(fs::is_directory(file_.parent_path()));

  // A plain file stands where the second board's folder should be, so that folder can't be
  // created.
  spit(dir_ / "plain", "a file, not a folder");
  LocalLeaderboard bad(log_, dir_ / "plain" / "boards.json", "Ada");
  // Set to true first, so the false below can only come from the callback.
  answer = true;
  bad.signIn([&](bool ok) { answer = ok; });
  EXPECT_FALSE(answer);
  EXPECT_FALSE(bad.signedIn());
  // The score is taken (the writer may be on its own thread): the log tells the disk failed.
  EXPECT_TRUE(report(bad, 10));
  EXPECT_TRUE(log_.contains("kept in memory"));
  EXPECT_EQ(bad.entries("classic").size(), 1u) << "kept in memory";
}

TEST_F(LeaderboardTest, WithoutAFileTheBoardLivesInMemory) {
  // The working folder is moved to an empty test folder, where a file written under an empty or
  // relative path would show up. It is put back before TearDown removes that folder.
  const fs::path here = fs::current_path();
  fs::create_directories(dir_);
  fs::current_path(dir_);
  LocalLeaderboard b(log_, {}, "Ada");
  bool answer = false;
  b.signIn([&](bool ok) { answer = ok; });
  EXPECT_TRUE(answer);
  EXPECT_TRUE(report(b, 3));
  EXPECT_EQ(scores(b.entries("classic")), std::vector<int64_t>{3});
  EXPECT_TRUE(fs::is_empty(dir_)) << "nothing written to the working folder";
  fs::current_path(here);
}

TEST_F(LeaderboardTest, ShowBoardOpensTheGamesScreen) {
  LocalLeaderboard b(log_, file_, "Ada");
  b.showBoard();  // nothing wired yet: no crash
  int opened = 0;
  // The board draws nothing itself; showBoard just calls this hook when one is set.
  b.onShow = [&] { ++opened; };
  b.showBoard();
  EXPECT_EQ(opened, 1);
}

// The ads ask the lambda for the time, so moving the clock moves the cool-down. Shown at 1000 with
// a 30 s wait, they are not ready at 1029.5 and ready at exactly 1030.
TEST(HouseAdsTest, ReadyOnlyWhenInitialisedAndCooledDown) {
  Log log;
  log.setEcho(false);
  Time clock;
  clock.unscaledTime = 1000;
  HouseAds ads(
      log, [&] { return clock.unscaledTime; }, 30);
  int cards = 0;
  ads.onShow = [&] { ++cards; };

  EXPECT_FALSE(ads.ready());
  ads.show();
  EXPECT_EQ(cards, 0);

  ads.initialise("game-1");
  ads.initialise("game-1");
  int onLines = 0;
  // Adds one for each log line that contains the id, as the comparison converts to 0 or 1.
  for (const std::string& l : log.recent()) onLines += l.find("game-1") != std::string::npos;
  EXPECT_EQ(onLines, 1) << "repeated initialise logs only once";
  EXPECT_TRUE(ads.ready());
  ads.show();
  EXPECT_EQ(cards, 1);

  clock.unscaledTime += 29.5;
  EXPECT_FALSE(ads.ready());
  // A refused show must not restart the wait: half a second later the ads are ready again, counted
  // from the show at 1000.
  ads.show();
  EXPECT_EQ(cards, 1);
  clock.unscaledTime += 0.5;
  EXPECT_TRUE(ads.ready());
  ads.show();
  EXPECT_EQ(cards, 2);
  EXPECT_EQ(ads.shown(), 2);
  EXPECT_FALSE(ads.ready()) << "the cool-down counts from the latest show";
}

// The cool-down is counted in game frames: half a minute of frames run in well under a second
// here, a stalled frame counts only as the clamped frame time, and a paused game (time scale 0)
// still counts its unscaled time.
TEST(HouseAdsTest, CoolDownFollowsTheGamesUnscaledClock) {
  Log log;
  log.setEcho(false);
  Time clock;
  HouseAds ads(
      log, [&] { return clock.unscaledTime; }, 30);
  ads.initialise("");
  ads.show();
  ASSERT_EQ(ads.shown(), 1);
  clock.advance(31.0f);  // the process stood still for 31 s: one frame of at most 0.1 s
  EXPECT_FALSE(ads.ready());
  clock.timeScale = 0;
  // Since the show, 0.1 s at most has passed; 29 * 60 frames add 29 s and make about 29.1, still
  // short of 30. The next 60 frames bring it to about 30.1. The margin of 0.1 s on both sides
  // absorbs the rounding of the summed frame times.
  for (int f = 0; f < 29 * 60; ++f) clock.advance(1.0f / 60);
  EXPECT_FALSE(ads.ready());
  for (int f = 0; f < 60; ++f) clock.advance(1.0f / 60);
  EXPECT_TRUE(ads.ready());
}

TEST(SystemLinksTest, OnlyPlainWebLinksAreHandedOver) {
  const struct {
    std::string url;
    bool opens;
  } cases[] = {
      {"http://example.com/page", true},
      {"https://example.com/a?b=c%26d=e#f", true},
      // The opener is a shell script: none of the shell's characters, however harmless here.
      {"https://example.com/a?b=c&d=e", false},
      {"http://x/$(id)", false},
      {"http://x/`id`", false},
      {"http://x/a;b", false},
      {"http://x/a|b", false},
      {"http://x/a'b", false},
      {"http://x/a\"b", false},
      {"http://x/a\\b", false},
      {"http://x/a<b>", false},
      {"http://x/{a}", false},
      {"http://x/" + std::string(2048 - 9, 'a'), true},  // 2 KB exactly
      {"http://x/" + std::string(2048 - 8, 'a'), false},
      {"HTTPS://EXAMPLE.COM", true},
      {"HtTp://x", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"market://details?id=x", false},
      {"http://x y", false},
      {"", false},
      {"-h", false},
      {"http://a\nb", false},
      {"http://a\tb", false},
      {"http://a\x7f", false},
      {std::string("http://a\0b", 10), false},
      {" http://x", false},
      {"http://", false},
      {"https:///etc/passwd", false},
      {"httpx://x", false},
      {"http:/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Log log;
    log.setEcho(false);
    SystemLinks links(log);
    std::vector<std::string> launched;
    // Stands in for the real opener, so running the test opens nothing.
    links.launcher = [&](const std::string& u) {
      launched.push_back(u);
      return true;
    };
    EXPECT_EQ(links.open(c.url), c.opens);
    if (c.opens) {
      EXPECT_EQ(launched, std::vector<std::string>{c.url});
      EXPECT_EQ(links.lastOpened(), c.url);
    } else {
      EXPECT_TRUE(launched.empty());
      EXPECT_TRUE(links.lastOpened().empty());
      EXPECT_TRUE(log.contains("refused"));
    }
    // A refused link may hold a line break, and the log must not let it split one message into
    // two.
    for (const std::string& l : log.recent()) EXPECT_EQ(l.find('\n'), std::string::npos);
  }
}

// The link passes the checks here and the launcher itself fails, which gives a different message
// from a refusal and leaves lastOpened empty.
TEST(SystemLinksTest, FailedLaunchIsReportedAndNotRecorded) {
  Log log;
  log.setEcho(false);
  SystemLinks links(log);
  links.launcher = [](const std::string&) { return false; };
  EXPECT_FALSE(links.open("https://example.com"));
  EXPECT_TRUE(links.lastOpened().empty());
  EXPECT_TRUE(log.contains("could not open https://example.com"));
}

}  // namespace
}  // namespace sv
