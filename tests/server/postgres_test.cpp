// PostgreSQL going away under a running server: requests that need it answer 503, nothing
// accepted before is lost, and the server carries on by itself once the database is back.
#include <cstdlib>

#include "board_fixture.h"
#include "core/replays.h"

namespace sv::board::test {
namespace {

// Stops and restarts the database with shell commands from the environment while the fixture's
// server keeps running. One run is uploaded before the outage and a second is only started, so
// uploads can be checked on both sides of it. The same kinds of request are then made while the
// database is down and once it is back.
class BoardPostgres : public Board {};

TEST_F(BoardPostgres, AStoppedDatabaseGives503sAndNoAcceptedUploadIsLost) {
  const char* stop = std::getenv("SV_TEST_PG_STOP");
  const char* start = std::getenv("SV_TEST_PG_START");
  ASSERT_TRUE(onPostgres() && stop && start) << "run under tests/server/pg_cluster.sh";
  Player ada;
  registerAs(ada, "Ada");
  const std::string accepted = playAndUpload(ada, 600);
  const auto started = startRun(ada);
  const std::string second = started.first;
  // Kept so that the upload turned away during the outage can be repeated with the same bytes
  // afterwards.
  const std::string bytes = encodeReplay(recordRun(started.second, second, 600));

  ASSERT_EQ(std::system(stop), 0);
  struct Case {
    const char* what;
    std::function<httplib::Result()> call;
  };
  const Case cases[] = {
      {"healthz", [&] { return get("/healthz"); }},
      {"the board", [&] { return get("/api/v1/board"); }},
      {"a run", [&] { return get("/api/v1/runs/" + accepted); }},
      {"an upload", [&] { return put("/api/v1/runs/" + second, bytes, &ada); }},
      {"a start",
       [&] { return post("/api/v1/runs", "{\"version\":\"x\",\"content\":\"y\"}", &ada); }},
  };
  for (const Case& c : cases) {
    auto r = c.call();
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 503) << c.what << ": " << r->body;
    if (std::string(c.what) != "healthz") {
      EXPECT_EQ(parsed(r).value("error", ""), "storage-down") << c.what;
    }
  }
  // drain() does not go through HTTP, so the failure arrives as an exception, not as a 503.
  EXPECT_THROW(drain(), StorageDown);
  EXPECT_NE(get("/metrics")->body.find("svboard_storage_up 0"), std::string::npos);

  ASSERT_EQ(std::system(start), 0);
  EXPECT_EQ(get("/healthz")->status, 200);
  EXPECT_EQ(parsed(get("/api/v1/runs/" + accepted))["status"], "queued");
  auto again = put("/api/v1/runs/" + second, bytes, &ada);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 202) << again->body;
  // Two runs: the one accepted before the stop, still queued, and the one just uploaded.
  EXPECT_EQ(drain(), 2);
  EXPECT_EQ(parsed(get("/api/v1/board"))["total"], 2);
}

}  // namespace
}  // namespace sv::board::test
