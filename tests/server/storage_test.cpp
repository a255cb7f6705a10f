// The store under the board, on the backend the suite runs against: the board's order, ranks
// and pages, the queue's leases, and what the counts read.
#include "server/storage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>

#include "board_fixture.h"
#include "server/identity.h"

namespace sv::board::test {
namespace {

// Settles a run of `key` with `score`, uploaded at `at`.
std::string settled(Storage& s, const std::string& key, const std::string& version, int64_t score,
                    int64_t at, bool verified = true, const std::string& code = "") {
  RunRecord r;
  r.id = newRunId();
  r.key = key;
  r.seed = 1;
  r.version = version;
  r.content = "c";
  r.startedMs = at - 1000;
  s.createRun(r);
  EXPECT_EQ(s.upload(r.id, "bytes of " + r.id, "sha " + r.id, at), Uploaded::queued);
  auto job = s.claim(at, 1000);
  EXPECT_TRUE(job);
  if (job) {
    EXPECT_EQ(job->run.id, r.id);
    EXPECT_EQ(job->replay, "bytes of " + r.id);
  }
  s.finish(r.id, verified, code, verified ? "" : "refused: " + code, score, 600, at + 10);
  return r.id;
}

TEST_F(Board, TheBoardIsTheVerifiedRunsBestFirstEarlierUploadFirstOnATie) {
  std::string held;
  const std::string names[] = {"Ada", "Bob", "Cy", "Dee", "Eve"};
  std::vector<std::string> keys;
  for (const std::string& n : names) {
    keys.push_back(Player().key);
    ASSERT_EQ(store_->registerPlayer(keys.back(), n, foldName(n), 1, held), Registered::created);
  }
  const int64_t t = 1'800'000'000'000;
  const std::string a = settled(*store_, keys[0], "1.0", 100, t + 1);
  const std::string b = settled(*store_, keys[1], "1.0", 300, t + 2);
  const std::string c = settled(*store_, keys[2], "1.0", 300, t + 3);  // ties with b, later
  const std::string d = settled(*store_, keys[3], "1.0", 50, t + 4);
  const std::string e = settled(*store_, keys[4], "1.0", 200, t + 5);
  const std::string a2 = settled(*store_, keys[0], "1.0", 250, t + 6);  // Ada's better run
  settled(*store_, keys[1], "0.9", 9999, t + 7);                        // another version
  settled(*store_, keys[2], "1.0", 8888, t + 8, false, "desync");       // refused
  settled(*store_, keys[3], "1.0", 7777, t + 9, false, "time");
  settled(*store_, keys[4], "1.0", 6666, t + 10, false, "desync");

  int64_t total = 0;
  const auto all = store_->board("1.0", 0, 100, total);
  EXPECT_EQ(total, 6);
  std::vector<std::string> order;
  for (const BoardEntry& x : all) order.push_back(x.run);
  EXPECT_EQ(order, (std::vector<std::string>{b, c, a2, e, a, d}));
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].rank, static_cast<int64_t>(i + 1));
    EXPECT_EQ(store_->rank(all[i].run), static_cast<int64_t>(i + 1));
  }
  const auto page = store_->board("1.0", 2, 2, total);
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].run, a2);
  EXPECT_EQ(page[0].rank, 3);
  EXPECT_EQ(page[0].name, "Ada");
  EXPECT_EQ(store_->bestRunOf("ada", "1.0"), a2);
  EXPECT_EQ(store_->bestRunOf("ada", "0.9"), std::nullopt);
  EXPECT_EQ(store_->bestScoreOf(keys[1]), 9999);  // over every version
  EXPECT_EQ(store_->newestVersion(), "1.0");
  EXPECT_EQ(store_->refusalCounts(),
            (std::vector<std::pair<std::string, int64_t>>{{"desync", 2}, {"time", 1}}));
  EXPECT_EQ(store_->rank(d), 6);
  EXPECT_EQ(store_->rank("0123456789abcdef0123456789abcdef"), std::nullopt);

  // The same over HTTP: the page around a player, and the run's rank among its version's.
  const auto around = parsed(get("/api/v1/board/around/Ada?version=1.0&limit=1"));
  EXPECT_EQ(around["player"]["run"], a2) << around.dump();
  ASSERT_EQ(around["entries"].size(), 3u);
  EXPECT_EQ(around["entries"][0]["run"], c);
  EXPECT_EQ(around["entries"][2]["run"], e);
  const auto run = parsed(get("/api/v1/runs/" + c));
  EXPECT_EQ(run["rank"], 2);
  EXPECT_EQ(run["of"], 6);
  EXPECT_EQ(parsed(get("/api/v1/board"))["version"], "1.0");  // the newest with runs
}

// A board of 1,500 runs with many ties (7 scores, three runs to each upload time, then the id):
// each page, by offset (near the top, and deep enough to be found in two steps) or after a run,
// holds the runs and ranks of the whole board's order, and the cursors walk all of it.
TEST_F(Board, PagesByOffsetOrAfterARunKeepTheWholeBoardsOrderAndRanks) {
  using nlohmann::json;
  std::string held;
  const std::string key = Player().key;
  ASSERT_EQ(store_->registerPlayer(key, "Ada", "ada", 1, held), Registered::created);
  constexpr int kRuns = 1500;
  static_assert(kRuns > kDeepOffset + 200);
  sql("WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < " +
      std::to_string(kRuns) +
      ") INSERT INTO runs (id, key, seed, version, content, status, score, frames, started_ms, "
      "uploaded_ms, settled_ms) SELECT " +
      padded("n * 7919 % 1000000") + ", '" + key +
      "', n, '1.0', 'c', 'verified', n % 7 * 10, 600, 0, 1000 + n / 3, 1 FROM g; "
      "INSERT INTO board_totals (version, runs) VALUES ('1.0', " +
      std::to_string(kRuns) +
      "); INSERT INTO board_scores (version, score, runs) SELECT version, score, COUNT(*) "
      "FROM runs GROUP BY version, score");
  struct Run {
    int64_t score, uploaded;
    std::string id;
  };
  std::vector<Run> want;
  for (int n = 1; n <= kRuns; ++n) {
    char id[40];
    std::snprintf(id, sizeof id, "%032d", n * 7919 % 1000000);
    want.push_back({n % 7 * 10, 1000 + n / 3, id});
  }
  std::sort(want.begin(), want.end(), [](const Run& a, const Run& b) {
    return std::tie(b.score, a.uploaded, a.id) < std::tie(a.score, b.uploaded, b.id);
  });
  auto expectPage = [&](const std::vector<BoardEntry>& got, size_t from, size_t count,
                        const std::string& what) {
    ASSERT_EQ(got.size(), count) << what;
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(got[i].run, want[from + i].id) << what << ", entry " << i;
      EXPECT_EQ(got[i].rank, static_cast<int64_t>(from + i + 1)) << what << ", entry " << i;
      EXPECT_EQ(got[i].score, want[from + i].score) << what << ", entry " << i;
    }
  };

  struct Case {
    int64_t offset, limit;
    size_t count;
  };
  for (const Case& c :
       {Case{0, 100, 100}, Case{995, 10, 10}, Case{1000, 7, 7}, Case{1234, 100, 100},
        Case{1495, 10, 5}, Case{1500, 10, 0}, Case{99999, 10, 0}}) {
    int64_t total = 0;
    expectPage(store_->board("1.0", c.offset, c.limit, total), static_cast<size_t>(c.offset),
               c.count, "offset " + std::to_string(c.offset));
    EXPECT_EQ(total, kRuns);
  }
  for (size_t k : {0, 3, 998, 999, 1000, 1300, 1498, 1499}) {
    int64_t total = 0;
    const auto page = store_->boardAfter("1.0", want[k].id, 10, total);
    ASSERT_TRUE(page) << k;
    expectPage(*page, k + 1, std::min<size_t>(10, kRuns - k - 1), "after " + std::to_string(k));
    EXPECT_EQ(total, kRuns);
    EXPECT_EQ(store_->rank(want[k].id), static_cast<int64_t>(k + 1));
  }
  int64_t total = 0;
  EXPECT_EQ(store_->boardAfter("1.0", "0123456789abcdef0123456789abcdef", 10, total), std::nullopt);
  EXPECT_EQ(store_->boardAfter("0.9", want[0].id, 10, total), std::nullopt);
  EXPECT_EQ(store_->boardTotals(), (std::vector<std::pair<std::string, int64_t>>{{"1.0", kRuns}}));

  // Over HTTP: each page's cursor leads to the next, to the end of the board.
  std::vector<std::string> walked;
  std::string next;
  for (int pages = 0; pages < 20; ++pages) {
    const json j = parsed(get("/api/v1/board?version=1.0&limit=100" +
                              (next.empty() ? std::string() : "&after=" + next)));
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["total"], kRuns);
    for (const json& e : j["entries"]) {
      EXPECT_EQ(e["rank"], walked.size() + 1);
      walked.push_back(e["run"]);
    }
    if (j["next"].is_null()) break;
    next = j["next"];
  }
  ASSERT_EQ(walked.size(), static_cast<size_t>(kRuns));
  for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(walked[i], want[i].id) << i;
  // The page's "more" is the same cursor.
  EXPECT_NE(get("/?version=1.0")->body.find("after=" + want[99].id), std::string::npos);
}

TEST_F(Board, AQueuedRunIsHeldByOneVerifierUntilItsLeaseRunsOut) {
  std::string held;
  const std::string key = Player().key;
  ASSERT_EQ(store_->registerPlayer(key, "Ada", "ada", 1, held), Registered::created);
  RunRecord r;
  r.id = newRunId();
  r.key = key;
  r.version = "1.0";
  r.startedMs = 1000;
  store_->createRun(r);
  EXPECT_EQ(store_->claim(2000, 5000), std::nullopt);  // started, not uploaded
  ASSERT_EQ(store_->upload(r.id, "abc", "sha", 2000), Uploaded::queued);
  EXPECT_EQ(store_->upload(r.id, "abc", "sha", 2500), Uploaded::same);
  EXPECT_EQ(store_->upload(r.id, "abd", "sha2", 2500), Uploaded::other);
  EXPECT_EQ(store_->upload(newRunId(), "abc", "sha", 2500), Uploaded::notStarted);
  EXPECT_EQ(store_->queueDepth(), 1);

  auto first = store_->claim(3000, 5000);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->attempts, 1);
  EXPECT_EQ(store_->claim(7999, 5000), std::nullopt);  // held
  auto again = store_->claim(8001, 5000);              // its verifier died: taken again
  ASSERT_TRUE(again);
  EXPECT_EQ(again->run.id, r.id);
  EXPECT_EQ(again->attempts, 2);
  EXPECT_EQ(again->run.uploadedMs, 2000);

  store_->finish(r.id, true, "", "", 42, 600, 9000);
  store_->finish(r.id, false, "desync", "late", 0, 0, 9500);  // the first verifier, late
  const auto run = store_->run(r.id);
  EXPECT_EQ(run->status, "verified");
  EXPECT_EQ(run->score, 42);
  EXPECT_EQ(store_->queueDepth(), 0);
  EXPECT_EQ(store_->claim(20000, 5000), std::nullopt);
  EXPECT_EQ(store_->settledSince(8000), 1);
  EXPECT_EQ(store_->settledSince(9001), 0);
  EXPECT_EQ(store_->migrate(), static_cast<int>(migrations().size()));  // again: nothing to do
}

}  // namespace
}  // namespace sv::board::test

namespace sv::board::test {
namespace {

// A store made by the first version of the schema, with verified runs in it, is brought up to
// date at start: its board's totals and counts at each score are worked out from the runs it
// holds.
TEST(BoardStorage, AnOlderSchemaIsMigratedWithWhatItHolds) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("svb_migrate_" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const std::string v1 =
      "CREATE TABLE schema_version (version INTEGER PRIMARY KEY, applied_ms BIGINT NOT NULL "
      "DEFAULT 0); INSERT INTO schema_version VALUES (1, 0);" +
      migrations()[0] +
      "; INSERT INTO players VALUES ('k', 'Ada', 'ada', 0);"
      "INSERT INTO runs (id, key, seed, version, content, status, score, started_ms, "
      "uploaded_ms) VALUES ('r1', 'k', 1, '1.0', 'c', 'verified', 10, 0, 1),"
      "('r2', 'k', 2, '1.0', 'c', 'refused', 20, 0, 2), ('r3', 'k', 3, '0.9', 'c', 'verified', "
      "30, 0, 3), ('r4', 'k', 4, '1.0', 'c', 'verified', 40, 0, 4);";
  ASSERT_EQ(sqlite3_exec(db, v1.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);

  auto store = openStorage("sqlite:" + file.string());
  EXPECT_EQ(store->migrate(), static_cast<int>(migrations().size()));
  int64_t total = 0;
  const auto board = store->board("1.0", 0, 10, total);
  EXPECT_EQ(total, 2);
  ASSERT_EQ(board.size(), 2u);
  EXPECT_EQ(board[0].run, "r4");
  EXPECT_EQ(board[1].run, "r1");
  EXPECT_EQ(store->rank("r1"), 2);  // from the counts at each score, worked out from the runs
  EXPECT_EQ(store->rank("r3"), 1);
  store->board("0.9", 0, 10, total);
  EXPECT_EQ(total, 1);
  store.reset();
  for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + ext);
}

}  // namespace
}  // namespace sv::board::test
