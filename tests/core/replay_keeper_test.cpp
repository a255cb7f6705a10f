// Kept runs in the data folder: the last run always, the run of each board entry until the entry
// falls off the board, and a damaged file skipped with one log line while the board still shows.
#include "core/replay_keeper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "../support/temp_dir.h"
#include "platform/store/log.h"

namespace sv {
namespace {

namespace fs = std::filesystem;
constexpr const char* kBoard = "sv_best_scores";

class Keeper : public ::testing::Test {
 protected:
  Keeper() : dir(test::freshTestDir("sv_keeper_")) { log.setEcho(false); }
  ~Keeper() override { fs::remove_all(dir); }

  // Opened again, as after a restart: the keepers opened before keep their board until they go.
  std::unique_ptr<RunKeeper> open() {
    if (board) retired.push_back(std::move(board));
    board = std::make_unique<LocalLeaderboard>(log, dir / "leaderboard.json", "Tester");
    board->initialise();
    return std::make_unique<RunKeeper>(log, dir / "replays", board.get(),
                                       [] { return std::string(kBoard); });
  }
  // A run that scores `score` and reports it (once at a stage clear, once at the end): it keeps
  // one entry.
  void play(RunKeeper& k, int64_t score) {
    k.runStarted();
    board->beginRun();
    board->reportScore(score / 2, kBoard, {});
    Replay r;
    r.version = "test";
    r.start.scene = "Stage1";
    r.addFrame(static_cast<uint32_t>(score));
    r.score = score;
    k.runFinished(std::move(r));
    board->reportScore(score, kBoard, {});  // the game-over report comes a frame later
  }
  size_t runFiles() {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(dir / "replays"))
      n += e.path().filename().string().rfind("run-", 0) == 0;
    return n;
  }

  fs::path dir;
  Log log;
  std::unique_ptr<LocalLeaderboard> board;
  std::vector<std::unique_ptr<LocalLeaderboard>> retired;
};

TEST_F(Keeper, TheLastRunAndTheRunsOfBoardEntriesAreKeptAcrossLaunches) {
  {
    auto k = open();
    EXPECT_FALSE(k->hasLastRun());
    play(*k, 500);
    EXPECT_TRUE(k->hasLastRun());
    EXPECT_EQ(k->lastRun()->score, 500);
    // The run's one entry (the stage clear's, moved on to the game over's score) leads to it.
    ASSERT_TRUE(k->hasRun(kBoard, 0));
    EXPECT_FALSE(k->hasRun(kBoard, 1));
    EXPECT_EQ(k->runOf(kBoard, 0)->score, 500);
    play(*k, 300);
    EXPECT_EQ(k->runOf(kBoard, 1)->score, 300);
  }
  auto k = open();
  ASSERT_TRUE(k->hasLastRun());
  EXPECT_EQ(k->lastRun()->score, 300);
  EXPECT_EQ(k->runOf(kBoard, 0)->score, 500);
  EXPECT_EQ(k->runOf(kBoard, 1)->score, 300);
  EXPECT_EQ(runFiles(), 2u);
}

// The run of an entry goes to the disk at its game over (through the writer), so a kill right
// after it keeps it; the index follows the entry when the player names it, so the board and the
// index agree.
TEST_F(Keeper, ARunIsKeptAtItsGameOverAndFollowsItsEntrysName) {
  auto k = open();
  play(*k, 400);  // no settle(): as if killed now
  auto index = [&] {
    std::ifstream in(dir / "replays" / "index.json");
    return nlohmann::json::parse(in, nullptr, false);
  };
  EXPECT_TRUE(fs::exists(dir / "replays" / "run-1.svr"));
  auto j = index();
  ASSERT_TRUE(j.is_object());
  ASSERT_EQ(j["runs"].size(), 1u);
  EXPECT_EQ(j["runs"][0]["entries"].size(), 1u);
  EXPECT_EQ(j["runs"][0]["entries"][0]["score"], 400);
  ASSERT_TRUE(board->renameLastReport("Dave Pea"));
  j = index();
  EXPECT_EQ(j["runs"][0]["entries"][0]["name"], "Dave Pea");
  EXPECT_EQ(board->entries(kBoard).size(), 1u);
  // Opened again (after a kill): the entry still leads to its run.
  auto again = open();
  ASSERT_TRUE(again->hasRun(kBoard, 0));
  EXPECT_EQ(again->runOf(kBoard, 0)->score, 400);
}

TEST_F(Keeper, ARunGoesWhenItsEntriesFallOffTheBoard) {
  auto k = open();
  play(*k, 100);
  ASSERT_TRUE(k->hasRun(kBoard, 0));
  for (int i = 0; i < 10; ++i) {
    board->beginRun();
    board->reportScore(1000 + i, kBoard, {});
  }
  k->settle();
  EXPECT_EQ(runFiles(), 0u);
  for (size_t rank = 0; rank < 10; ++rank) EXPECT_FALSE(k->hasRun(kBoard, rank));
  EXPECT_TRUE(k->hasLastRun()) << "the last run is always kept";
  EXPECT_TRUE(fs::exists(dir / "replays" / "last.svr"));
}

TEST_F(Keeper, DamagedFilesAreSkippedWithOneLogLineAndTheBoardStays) {
  {
    auto k = open();
    play(*k, 700);
    k->settle();  // as the game does when it closes
  }
  for (const char* f : {"run-1.svr", "last.svr"}) std::ofstream(dir / "replays" / f) << "junk";
  auto k = open();
  EXPECT_FALSE(k->hasLastRun());
  EXPECT_FALSE(k->hasRun(kBoard, 0));
  EXPECT_FALSE(k->hasRun(kBoard, 1));
  EXPECT_TRUE(log.contains("run-1.svr: not a usable replay: not a replay file; skipped"));
  EXPECT_TRUE(log.contains("last.svr: not a usable replay"));
  EXPECT_EQ(board->entries(kBoard).size(), 1u);

  std::ofstream(dir / "replays" / "index.json")
      << "{\"next\": 3, \"runs\": [{\"file\": \"../x\"}]}";
  auto again = open();
  EXPECT_TRUE(log.contains("index.json is damaged"));
  EXPECT_FALSE(again->hasRun(kBoard, 0));
}

}  // namespace
}  // namespace sv
