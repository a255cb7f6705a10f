// Tampered uploads through the real server: each is answered 202 (stored, never judged inside
// the request), then refused by a verifier with its reason, which GET /api/v1/runs/{id} shows;
// none reaches the board. A finished run's replay sent again counts once.
#include "board_fixture.h"
#include "core/replays.h"

namespace sv::board::test {
namespace {

TEST_F(Board, TamperedUploadsAreRefusedWithTheirReasons) {
  Player ada, bob;
  registerAs(ada, "Ada");
  registerAs(bob, "Bob");
  // A good run of Ada's, verified: the one the others copy from.
  const std::string first = playAndUpload(ada, 600);
  ASSERT_EQ(drain(), 1);
  ASSERT_EQ(parsed(get("/api/v1/runs/" + first))["status"], "verified");
  const std::string firstBytes = *store_->replay(first);

  struct Case {
    const char* what;
    const Player* who;
    // The bytes to upload for the run just started (its id and seed), and the play time the
    // clock moves on by before the upload.
    std::function<std::string(const std::string&, uint32_t)> bytes;
    int64_t wallMs;
    const char* says;
  };
  const Case cases[] = {
      {"a byte changed in the file", &ada,
       [](const std::string& id, uint32_t seed) {
         std::string b = encodeReplay(recordRun(seed, id, 600));
         b[b.size() / 2] ^= 0x20;
         return b;
       },
       10'000, "malformed"},
      {"other inputs (a key held for 100 frames)", &ada,
       [](const std::string& id, uint32_t seed) {
         const Replay good = recordRun(seed, id, 600);
         Replay r = good;
         r.input.clear();
         r.frames = 0;
         uint64_t f = 0;
         for (const InputRun& run : good.input)
           for (uint32_t i = 0; i < run.frames; ++i, ++f)
             r.addFrame(f >= 200 && f < 300 ? 1u : run.feed);
         return encodeReplay(r);
       },
       10'000, "desync at frame"},
      {"a changed score", &ada,
       [](const std::string& id, uint32_t seed) {
         Replay r = recordRun(seed, id, 600);
         r.score += 500;
         return encodeReplay(r);
       },
       10'000, "final score"},
      {"another player's run", &bob, [&](const std::string&, uint32_t) { return firstBytes; },
       10'000, "player mismatch"},
      {"a finished run sent again for a new run", &ada,
       [&](const std::string&, uint32_t) { return firstBytes; }, 10'000, "player mismatch"},
      {"a 10-minute run uploaded 10 s after its start", &ada,
       [](const std::string& id, uint32_t seed) {
         return encodeReplay(recordRun(seed, id, 36000));
       },
       10'000, "time"},
  };
  for (const Case& c : cases) {
    auto [id, seed] = startRun(*c.who);
    const std::string body = c.bytes(id, seed);
    now_ += c.wallMs;
    auto r = put("/api/v1/runs/" + id, body, c.who);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 202) << c.what << ": " << r->body;
    EXPECT_EQ(drain(), 1) << c.what;
    const auto run = parsed(get("/api/v1/runs/" + id));
    EXPECT_EQ(run["status"], "refused") << c.what << ": " << run.dump();
    EXPECT_NE(run.value("reason", "").find(c.says), std::string::npos)
        << c.what << ": " << run.dump();
    EXPECT_EQ(get("/api/v1/runs/" + id + "/replay")->status, 404) << c.what;
  }

  // The verified run's own replay again: answered as before, still one entry.
  auto again = put("/api/v1/runs/" + first, firstBytes, &ada);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 202) << again->body;
  EXPECT_EQ(drain(), 0);
  const auto board = parsed(get("/api/v1/board"));
  EXPECT_EQ(board["total"], 1) << board.dump();
  ASSERT_EQ(board["entries"].size(), 1u);
  EXPECT_EQ(board["entries"][0]["run"], first);
  EXPECT_EQ(parsed(get("/api/v1/runs/" + first))["status"], "verified");
}

}  // namespace
}  // namespace sv::board::test
