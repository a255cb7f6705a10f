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

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<int64_t> scores(const std::vector<ScoreEntry>& list) {
  std::vector<int64_t> out;
  for (const ScoreEntry& e : list) out.push_back(e.score);
  return out;
}

class LeaderboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::freshTestDir("sv_board_");
    file_ = dir_ / "data" / "boards.json";
    bak_ = file_;
    bak_ += ".bak";
    log_.setEcho(false);
  }
  void TearDown() override { fs::remove_all(dir_); }

  bool report(LocalLeaderboard& b, int64_t score, const std::string& board = "classic") {
    bool result = false, called = false;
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
  const std::regex date(R"(\d{4}-\d{2}-\d{2})");
  for (const ScoreEntry& e : b.entries("classic")) {
    EXPECT_EQ(e.name, "Ada");
    EXPECT_TRUE(std::regex_match(e.date, date)) << e.date;
  }
  EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));

  LocalLeaderboard again(log_, file_, "Someone else");
  EXPECT_EQ(again.entries("classic"), b.entries("classic"));
  EXPECT_EQ(again.entries("hard"), b.entries("hard"));
  EXPECT_FALSE(log_.contains("damaged"));
}

TEST_F(LeaderboardTest, EqualScoreRanksBelowTheEarlierOne) {
  spit(file_, R"({"classic": [{"name": "First", "score": 50, "date": "2024-01-02"}]})");
  LocalLeaderboard b(log_, file_, "Second");
  report(b, 50);
  ASSERT_EQ(b.entries("classic").size(), 2u);
  EXPECT_EQ(b.entries("classic")[0].name, "First");
}

TEST_F(LeaderboardTest, DamagedFileIsReportedKeptAsBackupAndReplaced) {
  const std::string goodEntry = R"({"name": "Ok", "score": 7, "date": "2024-05-06"})";
  const struct {
    std::string content;
    size_t kept;  // good entries that survive
  } cases[] = {
      {"{\"classic\": [", 0},
      {"", 0},
      {"[]", 0},
      {R"({"classic": "lots"})", 0},
      {R"({"classic": [)" + goodEntry +
           R"(, {"name": "Bad", "score": "x", "date": "2024-01-01"}]})",
       1},
      {R"({"classic": [)" + goodEntry + R"(, {"name": "Bad", "score": 3, "date": "yesterday"}]})",
       1},
      {R"({"classic": [)" + goodEntry + R"(, 12, {"score": 4, "date": "2024-01-01"}]})", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    fs::remove_all(dir_);
    spit(file_, c.content);
    Log log;
    log.setEcho(false);
    LocalLeaderboard b(log, file_, "Ada");
    EXPECT_EQ(b.entries("classic").size(), c.kept);
    EXPECT_TRUE(log.contains(file_.string()));
    EXPECT_EQ(slurp(bak_), c.content) << "the damaged file is kept, not silently lost";
    EXPECT_TRUE(report(b, 9));
    EXPECT_EQ(slurp(bak_), c.content);
    LocalLeaderboard again(log, file_, "Ada");
    EXPECT_EQ(again.entries("classic").size(), c.kept + 1);
    EXPECT_EQ(again.entries("classic")[0].score, 9);
  }
}

TEST_F(LeaderboardTest, SignInNeedsAUsableFolder) {
  LocalLeaderboard good(log_, file_, "Ada");
  EXPECT_FALSE(good.signedIn());
  bool answer = false;
  good.signIn([&](bool ok) { answer = ok; });
  EXPECT_TRUE(answer);
  EXPECT_TRUE(good.signedIn());
  EXPECT_TRUE(fs::is_directory(file_.parent_path()));

  spit(dir_ / "plain", "a file, not a folder");
  LocalLeaderboard bad(log_, dir_ / "plain" / "boards.json", "Ada");
  answer = true;
  bad.signIn([&](bool ok) { answer = ok; });
  EXPECT_FALSE(answer);
  EXPECT_FALSE(bad.signedIn());
  EXPECT_FALSE(report(bad, 10)) << "a board that cannot be written is not a good report";
  EXPECT_EQ(bad.entries("classic").size(), 1u) << "kept in memory";
}

TEST_F(LeaderboardTest, WithoutAFileTheBoardLivesInMemory) {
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
  b.onShow = [&] { ++opened; };
  b.showBoard();
  EXPECT_EQ(opened, 1);
}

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
  for (const std::string& l : log.recent()) onLines += l.find("game-1") != std::string::npos;
  EXPECT_EQ(onLines, 1) << "repeated initialise logs only once";
  EXPECT_TRUE(ads.ready());
  ads.show();
  EXPECT_EQ(cards, 1);

  clock.unscaledTime += 29.5;
  EXPECT_FALSE(ads.ready());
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
      {"https://example.com/a?b=c&d=e#f", true},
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
    for (const std::string& l : log.recent()) EXPECT_EQ(l.find('\n'), std::string::npos);
  }
}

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
