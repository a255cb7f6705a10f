// Kept runs in the data folder: the last run always, the run of each board entry until the entry
// falls off the board, and a damaged file skipped with one log line while the board still shows.
#include "core/replay_keeper.h"

#include <gtest/gtest.h>

#include <fstream>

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

  std::unique_ptr<RunKeeper> open() {
    board = std::make_unique<LocalLeaderboard>(log, dir / "leaderboard.json", "Tester");
    board->initialise();
    return std::make_unique<RunKeeper>(log, dir / "replays", board.get(),
                                       [] { return std::string(kBoard); });
  }
  // A run that scores `score` and reports it (once at a stage clear, once at the end).
  void play(RunKeeper& k, int64_t score) {
    k.runStarted();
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
};

TEST_F(Keeper, TheLastRunAndTheRunsOfBoardEntriesAreKeptAcrossLaunches) {
  {
    auto k = open();
    EXPECT_FALSE(k->hasLastRun());
    play(*k, 500);
    EXPECT_TRUE(k->hasLastRun());
    EXPECT_EQ(k->lastRun()->score, 500);
    // Both entries of the run (the stage clear's and the game over's) lead to it.
    ASSERT_TRUE(k->hasRun(kBoard, 0));
    ASSERT_TRUE(k->hasRun(kBoard, 1));
    EXPECT_EQ(k->runOf(kBoard, 1)->score, 500);
    play(*k, 300);
    EXPECT_EQ(k->runOf(kBoard, 1)->score, 300);  // 300 sits between 500 and 250
  }
  auto k = open();
  ASSERT_TRUE(k->hasLastRun());
  EXPECT_EQ(k->lastRun()->score, 300);
  EXPECT_EQ(k->runOf(kBoard, 0)->score, 500);
  EXPECT_EQ(k->runOf(kBoard, 3)->score, 300);
  EXPECT_EQ(runFiles(), 2u);
}

TEST_F(Keeper, ARunGoesWhenItsEntriesFallOffTheBoard) {
  auto k = open();
  play(*k, 100);
  ASSERT_TRUE(k->hasRun(kBoard, 0));
  for (int i = 0; i < 10; ++i) board->reportScore(1000 + i, kBoard, {});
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
  EXPECT_EQ(board->entries(kBoard).size(), 2u);

  std::ofstream(dir / "replays" / "index.json")
      << "{\"next\": 3, \"runs\": [{\"file\": \"../x\"}]}";
  auto again = open();
  EXPECT_TRUE(log.contains("index.json is damaged"));
  EXPECT_FALSE(again->hasRun(kBoard, 0));
}

}  // namespace
}  // namespace sv
