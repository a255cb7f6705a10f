// The world board's API on a real server, against the store the suite runs on: players, runs,
// uploads and the reads, each with the errors a client meets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "board_fixture.h"
#include "core/replays.h"
#include "server/identity.h"

namespace sv::board::test {
namespace {

using nlohmann::json;

// Sends signed HTTP requests to a board server and checks the status and the error code of each
// answer. A key first registers a name, then starts a run, records a replay from the seed it was
// given and uploads it; the run stays queued until `drain()` or the verifier threads settle it,
// and only then do the board, the page and the download show it. Tests move `now_`, a clock in
// milliseconds, by hand to age runs and refill limits. Calling `startServer` again applies new
// options.
TEST_F(Board, NamesAreRegisteredByTheGamesRulesOncePerKeyAndWithoutRegardToCase) {
  ServerOptions unlimited;
  unlimited.limits.registrationsPerHour = 0;  // Eve tries more than a key may in an hour
  startServer(unlimited);
  Player ada, bob, eve;
  struct Case {
    const char* what;
    const Player* who;
    std::string body;
    int status;
    const char* error;
  };
  // The cases run in order against one server and depend on it. Bob's refused "aDA" leaves his key
  // without a name, so he can still take "Émile Zoë", which Eve then fails to take in other case:
  // the comparison folds accented letters too. The oversized body is valid JSON with a good name,
  // so only its 17000 bytes of padding, above 16384, can refuse it.
  const Case cases[] = {
      {"a new key", &ada, R"({"name":"Ada"})", 201, nullptr},
      {"the same again", &ada, R"({"name":"Ada"})", 200, nullptr},
      {"the name in other case", &bob, R"({"name":"aDA"})", 409, "name-taken"},
      {"another name for the key", &ada, R"({"name":"Adele"})", 409, "key-has-name"},
      {"accented letters", &bob, R"({"name":"Émile Zoë"})", 201, nullptr},
      {"accented, other case", &eve, R"({"name":"éMILE ZOË"})", 409, "name-taken"},
      {"empty", &eve, R"({"name":""})", 400, "bad-name"},
      {"thirteen characters", &eve, R"({"name":"abcdefghijklm"})", 400, "bad-name"},
      {"a leading space", &eve, R"({"name":" Eve"})", 400, "bad-name"},
      {"a control character", &eve, "{\"name\":\"E\\u0007ve\"}", 400, "bad-name"},
      {"no name", &eve, R"({"nom":"Eve"})", 400, "bad-request"},
      {"not JSON", &eve, "name=Eve", 400, "bad-request"},
      {"over 16 KB", &eve, R"({"name":"Eve","x":")" + std::string(17000, 'x') + "\"}", 413,
       "too-large"},
      {"unsigned", nullptr, R"({"name":"Eve"})", 401, "bad-signature"},
  };
  for (const Case& c : cases) {
    auto r = post("/api/v1/players", c.body, c.who);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    // Passing false turns parse exceptions off, so a body that is not JSON does not throw here.
    const json j = json::parse(r->body, nullptr, false);
    if (c.error) {
      EXPECT_EQ(j.value("error", ""), c.error) << c.what;
      EXPECT_FALSE(j.value("message", "").empty()) << c.what;
    } else {
      // `who` is null only in the unsigned case, which expects an error, so it can be dereferenced
      // here.
      EXPECT_EQ(j.value("key", ""), c.who->key) << c.what;
    }
  }
}

TEST_F(Board, SignaturesCoverMethodPathTimeAndBody) {
  Player ada;
  const std::string body = R"({"name":"Ada"})";
  // The signed time is in seconds while `now_` counts milliseconds. These headers are good; each
  // case below spoils one thing, and sending them untouched at the end must give 201, which shows
  // that the refusals came from the changes and registered nothing.
  auto h = ada.sign("POST", "/api/v1/players", body, now_ / 1000);
  struct Case {
    const char* what;
    httplib::Headers headers;
    std::string body;
    const char* error;
  };
  // Headers are a multimap, so without the erase the new value would stand beside the old one. The
  // copy keeps `h` intact for the other cases.
  auto with = [&](const char* name, const std::string& v) {
    httplib::Headers c = h;
    c.erase(name);
    c.emplace(name, v);
    return c;
  };
  // The 128 z's have the length of a 64-byte signature in hex, so their content is at fault and
  // not their size. The request 301 seconds old is signed correctly for its own time, and so gets
  // a different error from the rest.
  const Case cases[] = {
      {"another body", h, R"({"name":"Eve"})", "bad-signature"},
      {"another key", with("X-SV-Key", Player().key), body, "bad-signature"},
      {"a signature not hex", with("X-SV-Signature", std::string(128, 'z')), body, "bad-signature"},
      {"another time", with("X-SV-Time", std::to_string(now_ / 1000 + 1)), body, "bad-signature"},
      {"an old request", ada.sign("POST", "/api/v1/players", body, now_ / 1000 - 301), body,
       "stale-request"},
      {"signed for another path", ada.sign("POST", "/api/v1/runs", body, now_ / 1000), body,
       "bad-signature"},
  };
  for (const Case& c : cases) {
    // Posts through the client itself because the headers, right or wrong, are already made.
    auto r = client_->Post("/api/v1/players", c.headers, c.body, "application/json");
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 401) << c.what;
    EXPECT_EQ(parsed(r).value("error", ""), c.error) << c.what << ": " << r->body;
  }
  auto ok = client_->Post("/api/v1/players", h, body, "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 201) << ok->body;
}

TEST_F(Board, ARunStartsForARegisteredKeyWithASeedOfTheServers) {
  Player ada, stranger;
  registerAs(ada, "Ada");
  const std::string good = json{{"version", SV_VERSION}, {"content", verifier_->content()}}.dump();
  // Three refusals, each for a different reason: a good body from an unregistered key, a
  // registered key with other content, and a body whose version is a number and which lacks the
  // content.
  auto r = post("/api/v1/runs", good, &stranger);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  EXPECT_EQ(parsed(r)["error"], "not-registered");
  r = post("/api/v1/runs", json{{"version", SV_VERSION}, {"content", "0000000000000000"}}.dump(),
           &ada);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 409);
  EXPECT_EQ(parsed(r)["error"], "other-content");
  // The message names the content the server does accept, so a player can tell which build is
  // wanted.
  EXPECT_NE(parsed(r)["message"].get<std::string>().find(verifier_->content()), std::string::npos);
  r = post("/api/v1/runs", R"({"version":7})", &ada);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);

  // Sets drop duplicates, so five entries after five starts prove that no id and no seed was
  // repeated.
  std::set<std::string> ids;
  std::set<uint32_t> seeds;
  for (int i = 0; i < 5; ++i) {
    auto [id, seed] = startRun(ada);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    ids.insert(id);
    seeds.insert(seed);
    auto g = parsed(get("/api/v1/runs/" + id));
    EXPECT_EQ(g["status"], "started");
    EXPECT_EQ(g["player"], "Ada");
  }
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(seeds.size(), 5u);  // 32 random bits each: five alike would be a broken source
}

TEST_F(Board, AnUploadIsQueuedOnceAndOnlyByItsOwnKey) {
  Player ada, bob;
  registerAs(ada, "Ada");
  registerAs(bob, "Bob");
  auto [id, seed] = startRun(ada);
  // The replay is recorded from the seed and id the server gave, 120 frames or two seconds at 60 a
  // second.
  const std::string bytes = encodeReplay(recordRun(seed, id, 120));
  const std::string path = "/api/v1/runs/" + id;
  struct Case {
    const char* what;
    std::string path, body;
    const Player* who;
    int status;
    const char* error;
  };
  std::string other = bytes;
  // Flipping one bit keeps the size the same, so only a comparison of the contents can tell this
  // upload from the first.
  other[other.size() - 1] ^= 1;
  // Order matters: the refusals before the replay must leave the run open for its owner. Repeating
  // the same bytes gets 202 again, so a client that lost the answer can simply retry, while
  // different bytes get 409. The last body is 8388609 bytes, one over the limit.
  const Case cases[] = {
      {"another player's key", path, bytes, &bob, 403, "not-your-run"},
      {"unsigned", path, bytes, nullptr, 401, "bad-signature"},
      {"an unknown run", "/api/v1/runs/0123456789abcdef0123456789abcdef", bytes, &ada, 404,
       "unknown-run"},
      {"the replay", path, bytes, &ada, 202, nullptr},
      {"the same bytes again", path, bytes, &ada, 202, nullptr},
      {"other bytes after it", path, other, &ada, 409, "already-uploaded"},
      {"over 8 MiB", path, std::string((8u << 20) + 1, 'x'), &ada, 413, "too-large"},
  };
  for (const Case& c : cases) {
    auto r = put(c.path, c.body, c.who);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    if (c.error) {
      EXPECT_EQ(parsed(r).value("error", ""), c.error) << c.what << ": " << r->body;
    }
  }
  EXPECT_EQ(parsed(get(path))["status"], "queued");
  // Two uploads were accepted, yet the run waits only once; the two drains below confirm it by
  // settling one run and then none.
  EXPECT_EQ(store_->queueDepth(), 1);
  EXPECT_EQ(get(path + "/replay")->status, 404);  // not verified yet
  EXPECT_EQ(drain(), 1);
  EXPECT_EQ(drain(), 0);
}

TEST_F(Board, AVerifiedRunIsOnTheBoardThePageAndItsReplayDownloads) {
  Player ada;
  // The name holds markup on purpose: the JSON must return it as it is, the page must escape it.
  registerAs(ada, "Ada <b>&");
  auto [id, seed] = startRun(ada);
  const Replay rec = recordRun(seed, id, 1800);
  // A score of zero would let the comparisons below pass without showing that points were counted.
  ASSERT_GT(rec.score, 0);
  const std::string bytes = encodeReplay(rec);
  // 1800 frames at 60 a second last 30 s, so the clock moves on by 30000 ms between the start and
  // the upload, as it would for a run really played.
  now_ += 30000;
  ASSERT_EQ(put("/api/v1/runs/" + id, bytes, &ada)->status, 202);
  ASSERT_EQ(drain(), 1);

  const json run = parsed(get("/api/v1/runs/" + id));
  EXPECT_EQ(run["status"], "verified") << run.dump();
  EXPECT_EQ(run["score"], rec.score);
  EXPECT_EQ(run["frames"], 1800);
  EXPECT_EQ(run["rank"], 1);
  EXPECT_EQ(run["of"], 1);
  EXPECT_FALSE(run.contains("reason"));

  const json board = parsed(get("/api/v1/board"));
  EXPECT_EQ(board["version"], SV_VERSION);
  EXPECT_EQ(board["total"], 1);
  ASSERT_EQ(board["entries"].size(), 1u);
  EXPECT_EQ(board["entries"][0]["name"], "Ada <b>&");
  EXPECT_EQ(board["entries"][0]["run"], id);
  EXPECT_EQ(board["entries"][0]["rank"], 1);
  EXPECT_EQ(board["entries"][0]["date"].get<std::string>().size(), 20u);

  // The path decodes to "ada <b>&", so this covers both percent decoding and finding the name
  // regardless of case.
  const json around = parsed(get("/api/v1/board/around/ada%20%3Cb%3E%26"));
  EXPECT_EQ(around["player"]["run"], id) << around.dump();
  EXPECT_EQ(parsed(get("/api/v1/board/around/Nobody"))["player"], nullptr);

  auto replay = get("/api/v1/runs/" + id + "/replay");
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->status, 200);
  // The download must be the uploaded bytes themselves, not a replay encoded anew.
  EXPECT_EQ(replay->body, bytes);
  ReplayParse p = parseReplay(replay->body);
  ASSERT_TRUE(p.replay);
  EXPECT_EQ(p.replay->score, rec.score);

  auto page = get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // The escaped name must be present and the raw markup absent; either check alone would miss a
  // page that shows both.
  EXPECT_NE(page->body.find("Ada &lt;b&gt;&amp;"), std::string::npos);
  EXPECT_EQ(page->body.find("<b>&"), std::string::npos);
  EXPECT_NE(page->body.find("/api/v1/runs/" + id + "/replay"), std::string::npos);

  const std::string metrics = get("/metrics")->body;
  for (const char* m : {"svboard_queue_depth 0", "svboard_verifications_per_second",
                        "svboard_request_seconds_bucket{route=\"board\"", "svboard_refusals"})
    EXPECT_NE(metrics.find(m), std::string::npos) << m;
}

TEST_F(Board, ReadsRefuseBadQueriesAndUnknownThings) {
  struct Case {
    const char* path;
    int status;
    const char* error;
  };
  // A limit of 100 passes while 0 and 101 do not. A well-formed `after` that names no run is a bad
  // query, not an unknown run, and a run id of the wrong form is answered like a path that does
  // not exist.
  const Case cases[] = {
      {"/api/v1/board?limit=0", 400, "bad-request"},
      {"/api/v1/board?limit=101", 400, "bad-request"},
      {"/api/v1/board?offset=-1", 400, "bad-request"},
      {"/api/v1/board?limit=abc", 400, "bad-request"},
      {"/api/v1/board?limit=100&offset=5", 200, nullptr},
      {"/api/v1/board?after=xyz", 400, "bad-request"},
      {"/api/v1/board?after=0123456789abcdef0123456789abcdef", 400, "bad-request"},
      {"/api/v1/board?after=0123456789abcdef0123456789abcdef&offset=0", 400, "bad-request"},
      {"/api/v1/runs/0123456789abcdef0123456789abcdef", 404, "unknown-run"},
      {"/api/v1/runs/0123456789abcdef0123456789abcdef/replay", 404, "unknown-run"},
      {"/api/v1/runs/xyz", 404, "not-found"},
      {"/api/v2/board", 404, "not-found"},
      {"/healthz", 200, nullptr},
  };
  for (const Case& c : cases) {
    auto r = get(c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path << ": " << r->body;
    if (c.error) {
      EXPECT_EQ(parsed(r).value("error", ""), c.error) << c.path << ": " << r->body;
    }
  }
}

// With a browser build given, the game plays at /play from the board's own address: its page,
// the wasm with the type a browser streams, nothing outside the folder; the page links to it.
TEST_F(Board, TheBrowserBuildIsServedAtPlay) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  const auto web =
      std::filesystem::temp_directory_path() / ("sv_board_web_" + std::to_string(::getpid()));
  std::filesystem::create_directories(web);
  std::ofstream(web / "index.html") << "<!DOCTYPE html><title>Star Volley</title>";
  // The length must be given: the first byte is zero, and a plain C string would end there and
  // write nothing.
  std::ofstream(web / "star-volley.wasm") << std::string("\0asm", 4);
  EXPECT_EQ(get("/play/")->status, 404);  // none by default
  ServerOptions o;
  o.webDir = web.string();
  startServer(o);
  // The redirect adds the trailing slash, without which a browser would resolve the page's
  // relative links against the root instead of the game's folder.
  auto r = get("/play");
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->get_header_value("Location"), "/play/");
  r = get("/play/");
  ASSERT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("Star Volley"), std::string::npos);
  r = get("/play/star-volley.wasm");
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/wasm");
  EXPECT_EQ(get("/play/../../../etc/passwd")->status, 404);
  EXPECT_NE(get("/")->body.find("href=\"/play/\""), std::string::npos);
  std::filesystem::remove_all(web);
}

TEST_F(Board, RateLimitsHoldPerKeyAndRefill) {
  ServerOptions o;
  o.limits.runsPerHour = 30;  // a burst of 3, then one every two minutes
  startServer(o);
  Player ada;
  registerAs(ada, "Ada");
  const std::string body = json{{"version", SV_VERSION}, {"content", verifier_->content()}}.dump();
  // The clock stands still during the burst, so nothing refills and the fourth request must fail.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(post("/api/v1/runs", body, &ada)->status, 201);
  auto r = post("/api/v1/runs", body, &ada);
  EXPECT_EQ(r->status, 429);
  EXPECT_EQ(parsed(r)["error"], "too-many");
  // Thirty an hour is one every 120 s, so 121 s give back one start.
  now_ += 121000;
  EXPECT_EQ(post("/api/v1/runs", body, &ada)->status, 201);
}

TEST_F(Board, BehindAProxyEachClientAddressHasItsOwnLimit) {
  ServerOptions o;
  o.limits.registrationsPerHour = 1;  // an address: a burst of 30, then ten an hour
  o.trustProxy = true;
  startServer(o);
  // Each call uses a fresh key and a new name, so neither the limit per key nor a taken name can
  // interfere and only the address is shared between calls.
  auto registerFrom = [&](const std::string& addr, int i) {
    Player p;
    const std::string body = json{{"name", "P" + std::to_string(i)}}.dump();
    httplib::Headers h = p.sign("POST", "/api/v1/players", body, now_ / 1000);
    // The address is added after signing, as a proxy would do it; the signature does not cover
    // this header, so the request stays valid.
    h.emplace("X-Real-IP", addr);
    return client_->Post("/api/v1/players", h, body, "application/json")->status;
  };
  int i = 0;
  // `i` outlives the loop so that the two later registrations get names of their own, P30 and P31.
  for (; i < 30; ++i) ASSERT_EQ(registerFrom("203.0.113.7", i), 201) << i;
  EXPECT_EQ(registerFrom("203.0.113.7", i++), 429);
  EXPECT_EQ(registerFrom("198.51.100.2", i++), 201);  // another client behind the same proxy
}

// Verifier threads play runs side by side, each its own game: every run comes out as it would
// alone.
TEST_F(Board, VerifierThreadsSettleRunsSideBySide) {
  Player ada;
  registerAs(ada, "Ada");
  std::vector<std::pair<std::string, int64_t>> runs;
  for (int i = 0; i < 8; ++i) {
    auto [id, seed] = startRun(ada);
    // Lengths run from 600 to 1020 frames, so the runs differ in the work they need and a result
    // given to the wrong run is likelier to show in the score.
    const Replay rec = recordRun(seed, id, 600 + 60 * static_cast<uint64_t>(i));
    runs.emplace_back(id, rec.score);
    // Frames become milliseconds at 60 a second: 600 frames move the clock by 10000. Multiplying
    // before dividing keeps the fraction of a frame's 16.67 ms.
    now_ += static_cast<int64_t>(rec.frames) * 1000 / 60;
    ASSERT_EQ(put("/api/v1/runs/" + id, encodeReplay(rec), &ada)->status, 202);
  }
  // The threads start only after all eight runs are queued, so the four of them have work to share
  // from the outset.
  pool_->start(4);
  // Waits in steps of 50 ms for at most 30 s. If the time runs out, the status checks below report
  // the runs left unsettled.
  for (int i = 0; i < 600 && store_->queueDepth() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pool_->stop();
  for (auto& [id, score] : runs) {
    const json j = parsed(get("/api/v1/runs/" + id));
    EXPECT_EQ(j["status"], "verified") << j.dump();
    EXPECT_EQ(j.value("score", -1), score) << id;
  }
}

// Board pages are answered from memory while the board is unchanged: a run this server
// verifies shows at the next read, one verified by another process sharing the store once the
// counts are read again (kept for an hour here, then for 200 ms).
TEST_F(Board, BoardPagesAreKeptUntilTheBoardChanges) {
  ServerOptions o;
  o.boardCacheMs = 3600 * 1000;
  startServer(o);
  Player ada;
  registerAs(ada, "Ada");
  const std::string run = playAndUpload(ada, 1800);
  // These two reads are needed: they put the empty answers in memory, so the reads after the drain
  // prove that settling a run drops them although the hour is not up.
  EXPECT_EQ(parsed(get("/api/v1/board"))["total"], 0);
  EXPECT_EQ(parsed(get("/api/v1/board/around/Ada"))["player"], nullptr);
  ASSERT_EQ(drain(), 1);
  const json board = parsed(get("/api/v1/board"));
  EXPECT_EQ(board["total"], 1) << board.dump();
  EXPECT_EQ(board["entries"][0]["run"], run);
  EXPECT_EQ(parsed(get("/api/v1/board/around/Ada"))["player"]["run"], run);
  EXPECT_NE(get("/")->body.find(run), std::string::npos);

  // Verified elsewhere: the store changes under the server.
  auto verifiedElsewhere = [&](int64_t score) {
    const std::string id = newRunId();
    // Adding the run alone is not enough: the board also keeps a total per version and a count per
    // score, so all three tables change together, as they would had another process verified it.
    sql("INSERT INTO runs (id, key, seed, version, content, status, score, frames, started_ms, "
        "uploaded_ms, settled_ms) VALUES ('" +
        id + "', '" + ada.key + "', 1, '" SV_VERSION "', 'c', 'verified', " +
        std::to_string(score) +
        ", 600, 0, 1, 1); UPDATE board_totals SET runs = runs + 1 WHERE version = "
        "'" SV_VERSION "'; INSERT INTO board_scores (version, score, runs) VALUES ('" SV_VERSION
        "', " +
        std::to_string(score) + ", 1)");
    return id;
  };
  verifiedElsewhere(999999);
  EXPECT_EQ(parsed(get("/api/v1/board"))["total"], 1);  // kept: the hour is not up

  o.boardCacheMs = 200;
  startServer(o);
  // The new server has no pages in memory and so counts the inserted run at once. This read also
  // stores the total of 2 that the next insertion makes out of date.
  EXPECT_EQ(parsed(get("/api/v1/board"))["total"], 2);
  const std::string best = verifiedElsewhere(1999999);
  // Twice the 200 ms for which counts are kept, slept in real time.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const json later = parsed(get("/api/v1/board"));
  EXPECT_EQ(later["total"], 3) << later.dump();
  EXPECT_EQ(later["entries"][0]["run"], best);
  // Ada's own entry moves to the new run as well, since 1999999 beats her earlier scores.
  EXPECT_EQ(parsed(get("/api/v1/board/around/Ada?limit=1"))["player"]["run"], best);
}

// A kept-alive connection holds a thread while it is open: with 40 clients idling on theirs
// (and an idle timeout longer than any client waits), one more is still answered.
TEST_F(Board, ClientsIdlingOnKeptAliveConnectionsKeepNoOneWaiting) {
  ServerOptions o;
  // 64 threads leave room for the 40 idle clients and the late one. The 60 s idle timeout outlasts
  // the clients' 10 s read timeout, so the late client cannot be answered merely because an idle
  // connection expired.
  o.threads = 64;
  o.idleTimeoutSeconds = 60;
  startServer(o);
  std::vector<std::unique_ptr<httplib::Client>> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(std::make_unique<httplib::Client>("127.0.0.1", port_));
    idle.back()->set_keep_alive(true);
    idle.back()->set_read_timeout(10, 0);
    // A finished request shows that the connection is open and was served; the vector keeps the
    // client alive, and with it the connection.
    auto r = idle.back()->Get("/healthz");
    ASSERT_TRUE(r) << "client " << i << " was not answered";
  }
  httplib::Client late("127.0.0.1", port_);
  late.set_read_timeout(10, 0);
  auto r = late.Get("/api/v1/board");
  ASSERT_TRUE(r) << "a client waited behind the idle ones";
  EXPECT_EQ(r->status, 200);
}

// A client that stops sending is dropped after the read timeout, so that a few slow clients
// cannot hold every worker; the others are answered meanwhile.
TEST_F(Board, AClientThatStopsSendingIsDropped) {
  ServerOptions o;
  o.readTimeoutSeconds = 1;
  // As many workers as slow clients, so the two of them can occupy the whole server until the
  // timeout frees it.
  o.threads = 2;
  startServer(o);
  std::vector<int> slow;
  for (int i = 0; i < 2; ++i) {
    // A raw socket is used because the HTTP client would send the request whole.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Promises 100 bytes of body but sends two, which leaves the server waiting for the other 98.
    const std::string part =
        "PUT /api/v1/runs/x HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nab";
    ASSERT_EQ(send(fd, part.data(), part.size(), 0), static_cast<ssize_t>(part.size()));
    slow.push_back(fd);
  }
  // Bounds the wait and tells the outcomes apart: `recv` gives 0 once the server closes the
  // connection, but -1 if 10 s pass with it still open.
  timeval tv{10, 0};
  for (int fd : slow) {
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[512];
    ssize_t n;
    // Reads past whatever answer the server may send before closing; only the final result counts.
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) {
    }
    EXPECT_EQ(n, 0) << "the server still holds a client that sent nothing for 10 s";
    close(fd);
  }
  auto r = get("/healthz");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

}  // namespace
}  // namespace sv::board::test
