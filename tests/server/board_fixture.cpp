/*
 * Gives each test a store of its own and runs a real board server over it on a background thread,
 * with an HTTP client that signs requests as a player. A run goes from startRun, which obtains the
 * id and seed, through recordRun, which plays the game in this process, to an upload that waits in
 * the store until drain settles it. Server, verifier pool and request signatures all read the one
 * clock now_, which moves only when it is told to. Server and pool hold references to the store
 * and the verifier, so those are built first and the store is released after both.
 */
#include "board_fixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include <pqxx/pqxx>

#include "core/autopilot.h"
#include "core/replays.h"
#include "core/session.h"
#include "server/identity.h"

namespace sv::board::test {

bool onPostgres() { return std::getenv("SV_TEST_PG") != nullptr; }

std::string freshStoreUrl() {
  static int n = 0;
  // The process id keeps test programs running side by side apart, and the counter separates the
  // stores within one: svt_4711_1, then svt_4711_2.
  const std::string name = "svt_" + std::to_string(::getpid()) + "_" + std::to_string(++n);
  if (const char* pg = std::getenv("SV_TEST_PG")) {
    // SV_TEST_PG names the server's "postgres" database; each test gets a database of its own.
    std::string url = pg;
    pqxx::connection c(url);
    // PostgreSQL refuses CREATE DATABASE inside a transaction block, so the statement runs outside
    // one.
    pqxx::nontransaction t(c);
    t.exec("CREATE DATABASE " + name);
    const size_t at = url.find("/postgres");
    if (at == std::string::npos) throw std::runtime_error("SV_TEST_PG does not name /postgres");
    // Swaps the nine characters of "/postgres" for the new name and keeps whatever follows, such
    // as a ?host= parameter.
    return url.replace(at, 9, "/" + name);
  }
  const auto file = std::filesystem::temp_directory_path() / (name + ".db");
  // An earlier process with the same id may have left files behind. The write-ahead log must go
  // too, or SQLite could apply it to the new database.
  for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + ext);
  return "sqlite:" + file.string();
}

void removeStore(const std::string& url) {
  if (url.rfind("sqlite:", 0) != 0) return;
  std::error_code ec;
  // substr(7) drops "sqlite:". The error code keeps a failed removal from throwing during
  // teardown.
  for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(url.substr(7) + ext, ec);
}

Player::Player() {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_keypair(pk, secret);
  key = toHex(pk, sizeof pk);
}

httplib::Headers Player::sign(const std::string& method, const std::string& path,
                              const std::string& body, int64_t unixSeconds) const {
  // The same text is signed and sent as X-SV-Time, since the signature covers the time along with
  // method, path and body.
  const std::string t = std::to_string(unixSeconds);
  const std::string m = signedMessage(method, path, t, body);
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(m.data()), m.size(),
                       secret);
  return {{"X-SV-Key", key}, {"X-SV-Time", t}, {"X-SV-Signature", toHex(sig, sizeof sig)}};
}

// The autopilot always steers; autopilotMark only decides what the file says about it. frames is
// an upper limit, as the loop ends early when the run finishes by itself.
Replay recordRun(uint32_t seed, const std::string& runId, uint64_t frames, bool autopilotMark) {
  SessionOptions so;
  so.contentRoot = kContent;
  so.seed = seed;
  so.echoLog = false;
  Session s(so);
  EXPECT_TRUE(s.ok()) << s.error();
  RunRecorder rec(gameRunRules(), SV_VERSION, contentHash(kContent), seed, 1.0f / 60);
  rec.setAutopilot(autopilotMark);
  std::optional<Replay> out;
  rec.onFinished = [&](Replay&& r) {
    // Keeps the first finished run and ignores a later one, including anything stop() might hand
    // over after the run has ended.
    if (!out) out = std::move(r);
  };
  // The recorder is attached before the stage is loaded, so that it is there from the start of the
  // run.
  recordRuns(s, rec);
  Game& g = s.game();
  EXPECT_TRUE(g.loadSceneNow(kFirstStage)) << g.lastError();
  Autopilot pilot;
  for (uint64_t f = 1; f <= frames && !out; ++f) {
    pilot.drive(g);
    g.step(1.0f / 60);
  }
  // Ends a run still going when the frames are used up, so that onFinished fills out before it is
  // checked.
  rec.stop(g);
  EXPECT_TRUE(out);
  Replay r = out ? *out : Replay{};
  r.run = runId;
  return r;
}

void Board::SetUp() {
  ASSERT_TRUE(initCrypto());
  now_ = systemNowMs();
  url_ = freshStoreUrl();
  store_ = openStorage(url_);
  store_->migrate();
  verifier_ = std::make_unique<Verifier>(kContent, VerifyLimits{});
  startServer();
}

void Board::startServer(ServerOptions opts) {
  // A test may call this again with other options. The old thread must be joined first, because
  // assigning to a std::thread that is still joinable ends the program.
  if (server_) {
    server_->stop();
    thread_.join();
    server_.reset();
  }
  opts.nowMs = [this] { return now_.load(); };
  server_ = std::make_unique<BoardServer>(*store_, *verifier_, opts);
  // Binding happens before the thread starts, so the port is known here and run() only has to
  // serve.
  port_ = server_->bind("127.0.0.1", 0);
  ASSERT_GT(port_, 0);
  thread_ = std::thread([this] { server_->run(); });
  client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client_->set_read_timeout(30, 0);
  // Wait until it answers.
  for (int i = 0; i < 200 && !client_->Get("/healthz"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  pool_ = std::make_unique<VerifierPool>(*store_, *verifier_, [this] { return now_.load(); });
  // server_ is looked up at the time of the call, so the notice reaches the server then in place.
  pool_->onVerified = [this] { server_->boardChanged(); };
}

void Board::TearDown() {
  // server_ is still null when SetUp stopped before startServer, and then there is no thread to
  // join.
  if (server_) {
    server_->stop();
    thread_.join();
  }
  pool_.reset();
  server_.reset();
  store_.reset();
  removeStore(url_);
}

httplib::Result Board::post(const std::string& path, const std::string& body, const Player* p) {
  // The clock is in milliseconds and signatures use seconds. Without a player the request goes out
  // unsigned.
  httplib::Headers h = p ? p->sign("POST", path, body, now_ / 1000) : httplib::Headers{};
  return client_->Post(path.c_str(), h, body, "application/json");
}

httplib::Result Board::put(const std::string& path, const std::string& body, const Player* p) {
  httplib::Headers h = p ? p->sign("PUT", path, body, now_ / 1000) : httplib::Headers{};
  return client_->Put(path.c_str(), h, body, "application/octet-stream");
}

httplib::Result Board::get(const std::string& path) { return client_->Get(path.c_str()); }

nlohmann::json Board::parsed(const httplib::Result& r) {
  if (!r) return nullptr;
  // With exceptions turned off, a body that is not JSON gives a discarded value instead of
  // throwing.
  return nlohmann::json::parse(r->body, nullptr, false);
}

void Board::registerAs(const Player& p, const std::string& name) {
  auto r = post("/api/v1/players", nlohmann::json{{"name", name}}.dump(), &p);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 201) << r->body;
}

std::pair<std::string, uint32_t> Board::startRun(const Player& p) {
  auto r =
      post("/api/v1/runs",
           nlohmann::json{{"version", SV_VERSION}, {"content", verifier_->content()}}.dump(), &p);
  EXPECT_TRUE(r);
  if (!r) return {};
  EXPECT_EQ(r->status, 201) << r->body;
  auto j = parsed(r);
  return {j.value("run", ""), j.value("seed", 0u)};
}

std::string Board::playAndUpload(const Player& p, uint64_t frames, int64_t extraMs) {
  auto [id, seed] = startRun(p);
  const Replay rec = recordRun(seed, id, frames);
  // The clock moves before put() signs: 600 frames add 10000 ms, plus extraMs. Nothing really
  // waits for that time to pass.
  now_ += static_cast<int64_t>(rec.frames * 1000 / 60) + extraMs;
  auto r = put("/api/v1/runs/" + id, encodeReplay(rec), &p);
  EXPECT_TRUE(r);
  if (r) {
    EXPECT_EQ(r->status, 202) << r->body;
  }
  return id;
}

int Board::drain() { return pool_->drain(); }

void Board::sql(const std::string& statement) {
  if (onPostgres()) {
    pqxx::connection c(url_);
    pqxx::work w(c);
    w.exec(statement);
    // Without the commit, pqxx would roll the statement back when w is destroyed.
    w.commit();
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(url_.substr(7).c_str(), &db), SQLITE_OK);
  // The server has its own connection to this file, so a lock is waited for up to ten seconds
  // instead of failing at once.
  sqlite3_busy_timeout(db, 10000);
  char* err = nullptr;
  const int rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &err);
  EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "") << "\n" << statement;
  sqlite3_free(err);
  sqlite3_close(db);
}

// number is an SQL expression placed in the text as it stands, so a column name works too. A value
// of 42 becomes thirty zeros and 42; at this fixed width, text order matches numeric order for
// values that are not negative.
std::string Board::padded(const std::string& number) {
  return onPostgres() ? "lpad(CAST(" + number + " AS TEXT), 32, '0')"
                      : "printf('%032d', " + number + ")";
}

}  // namespace sv::board::test
