// The embedded store: one SQLite file, written ahead (WAL) and synced at every commit, so an
// answered upload survives a crash of the process or the machine. One connection, one caller at
// a time: the verifiers of one process and its requests take turns.
#include <sqlite3.h>

#include <mutex>

#include "server/storage.h"

namespace sv::board {
namespace {

// Runs each call of the interface on a single SQLite connection, holding one mutex from the first
// statement to the last. Small wrappers do the groundwork: one owns a prepared statement and frees
// it, another opens a write transaction and rolls it back unless it was committed. Calls that
// check first and then write do both inside such a transaction, so no other process can slip in
// between. Settling a run as verified also updates the counters that totals and ranks are read
// from, so these stay in step with the runs. The schema must be brought up to date before the
// tables are used.
class Db;

// A prepared statement: bind by position from 1, step, read columns from 0.
class Stmt {
 public:
  // If preparing fails, the destructor will not run, but SQLite leaves s_ null in that case, so
  // there is nothing to free. Later failures, while stepping, are reported as StorageDown instead.
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary string may be bound and die
  // before step. Returning the statement lets binds be chained, ending in step.
  Stmt& bind(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Stmt& blob(int i, const std::string& v) {
    sqlite3_bind_blob64(s_, i, v.data(), v.size(), SQLITE_TRANSIENT);
    return *this;
  }
  // True while there is a row.
  bool step() {
    // For an INSERT or UPDATE this one call does all the work and returns false. Any result
    // besides a row or the end becomes StorageDown, with the connection's latest message.
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StorageDown(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  int64_t i64(int c) { return sqlite3_column_int64(s_, c); }
  std::string text(int c) {
    // Serves text and replay bytes alike, since the length comes from SQLite and zero bytes inside
    // do not end the string. The pointer is fetched before the length, the order SQLite advises,
    // so that no conversion happens in between. NULL and empty values both come back as an empty
    // string.
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s_, c));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, c))) : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

// readRun picks these up by number from 0, so the two must change together.
constexpr const char* kRunColumns =
    "r.id, r.key, p.name, r.seed, r.version, r.content, r.status, r.reason, r.code, r.score, "
    "r.frames, r.started_ms, r.uploaded_ms, r.replay_sha";

RunRecord readRun(Stmt& s) {
  RunRecord r;
  r.id = s.text(0);
  r.key = s.text(1);
  r.player = s.text(2);
  // Stored as a 64-bit integer, in which the whole range of the unsigned seed fits, so the cast
  // back gives the value createRun bound.
  r.seed = static_cast<uint32_t>(s.i64(3));
  r.version = s.text(4);
  r.content = s.text(5);
  r.status = s.text(6);
  r.reason = s.text(7);
  r.code = s.text(8);
  r.score = s.i64(9);
  r.frames = static_cast<uint64_t>(s.i64(10));
  r.startedMs = s.i64(11);
  r.uploadedMs = s.i64(12);
  r.replaySha = s.text(13);
  return r;
}

// Methods whose names end in Locked, and `from`, expect the caller to hold m_. The mutex is not
// recursive, so they must not take it again, and no public method may call another.
class SqliteStorage : public Storage {
 public:
  explicit SqliteStorage(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      // SQLite usually hands back a handle even when opening fails, and the message lives in it.
      // So the text is copied first, and the handle is closed here, because the destructor does
      // not run for a constructor that throws.
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("--db sqlite:" + path + ": cannot open (" + why + ")");
    }
    // Another process writing to the same file makes a statement wait up to 10 seconds before it
    // fails as busy.
    sqlite3_busy_timeout(db_, 10000);
    // synchronous = FULL syncs the log at each commit, where NORMAL in WAL mode could lose the
    // latest commits in a power cut. Foreign keys are off by default in SQLite and are set per
    // connection, so this belongs to each opening.
    exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;");
  }
  ~SqliteStorage() override { sqlite3_close(db_); }

  int migrate() override {
    std::lock_guard lock(m_);
    // Takes the write lock at once, before the version is read. A second process starting at the
    // same time waits here and then finds the steps done.
    exec("BEGIN IMMEDIATE");
    try {
      exec(
          "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, "
          "applied_ms BIGINT NOT NULL DEFAULT 0)");
      int have = 0;
      {
        Stmt s(db_, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
        if (s.step()) have = static_cast<int>(s.i64(0));
      }
      const auto& steps = migrations();
      if (have > static_cast<int>(steps.size()))
        throw std::runtime_error("the store's schema is version " + std::to_string(have) +
                                 ", newer than this server's " + std::to_string(steps.size()));
      // With have = 3 the first step run is steps[3], recorded as number 4. A failing step rolls
      // back the ones before it too, so the file is never left between two versions.
      for (size_t i = static_cast<size_t>(have); i < steps.size(); ++i) {
        exec(steps[i].c_str());
        // The clock is read in whole seconds and multiplied by 1000, to match the milliseconds of
        // the other times.
        Stmt(db_,
             "INSERT INTO schema_version (version, applied_ms) VALUES (?, "
             "CAST(strftime('%s','now') AS INTEGER) * 1000)")
            .bind(1, static_cast<int64_t>(i + 1))
            .step();
      }
      exec("COMMIT");
      return static_cast<int>(steps.size());
    } catch (...) {
      exec("ROLLBACK");
      throw;
    }
  }

  void ping() override {
    std::lock_guard lock(m_);
    Stmt(db_, "SELECT 1").step();
  }

  Registered registerPlayer(const std::string& key, const std::string& name,
                            const std::string& fold, int64_t nowMs, std::string& held) override {
    std::lock_guard lock(m_);
    // Declared after the mutex guard, so it is destroyed before it: on an early return the
    // rollback still runs with the mutex held. Because the transaction has the write lock from its
    // start, nobody can take the key or the name between the two looks and the insert.
    Tx tx(*this);
    {
      Stmt s(db_, "SELECT name FROM players WHERE key = ?");
      s.bind(1, key);
      if (s.step()) {
        held = s.text(0);
        return held == name ? Registered::same : Registered::keyHasName;
      }
    }
    {
      Stmt s(db_, "SELECT name FROM players WHERE name_fold = ?");
      // Reached only when the key is new, so a match here is another key's name. `held` gives it
      // as registered, not folded.
      s.bind(1, fold);
      if (s.step()) {
        held = s.text(0);
        return Registered::nameTaken;
      }
    }
    Stmt(db_, "INSERT INTO players (key, name, name_fold, created_ms) VALUES (?, ?, ?, ?)")
        .bind(1, key)
        .bind(2, name)
        .bind(3, fold)
        .bind(4, nowMs)
        .step();
    tx.commit();
    return Registered::created;
  }

  std::optional<std::string> playerOf(const std::string& key) override {
    std::lock_guard lock(m_);
    Stmt s(db_, "SELECT name FROM players WHERE key = ?");
    s.bind(1, key);
    if (!s.step()) return std::nullopt;
    return s.text(0);
  }

  int64_t bestScoreOf(const std::string& key) override {
    std::lock_guard lock(m_);
    Stmt s(db_, "SELECT COALESCE(MAX(score), 0) FROM runs WHERE key = ? AND status = 'verified'");
    s.bind(1, key);
    // The query gives one row even without verified runs, and COALESCE makes that 0.
    return s.step() ? s.i64(0) : 0;
  }

  void createRun(const RunRecord& r) override {
    std::lock_guard lock(m_);
    Stmt(db_,
         "INSERT INTO runs (id, key, seed, version, content, status, started_ms) "
         "VALUES (?, ?, ?, ?, ?, 'started', ?)")
        .bind(1, r.id)
        .bind(2, r.key)
        .bind(3, static_cast<int64_t>(r.seed))
        .bind(4, r.version)
        .bind(5, r.content)
        .bind(6, r.startedMs)
        .step();
  }

  std::optional<RunRecord> run(const std::string& id) override {
    std::lock_guard lock(m_);
    return runLocked(id);
  }

  Uploaded upload(const std::string& id, const std::string& bytes, const std::string& sha,
                  int64_t nowMs) override {
    std::lock_guard lock(m_);
    Tx tx(*this);
    auto r = runLocked(id);
    if (!r) return Uploaded::notStarted;
    // A repeated upload is told from a different one by its hash alone, whatever became of the run
    // since. Nothing has been written at this point, so the rollback on return changes nothing.
    if (r->status != "started") return r->replaySha == sha ? Uploaded::same : Uploaded::other;
    // The replay and the new status are committed together: a queued run always has its bytes, and
    // a crash in between leaves the run started, so it can be uploaded again.
    Stmt(db_, "INSERT INTO replays (run, bytes) VALUES (?, ?)").bind(1, id).blob(2, bytes).step();
    Stmt(db_, "UPDATE runs SET status = 'queued', uploaded_ms = ?, replay_sha = ? WHERE id = ?")
        .bind(1, nowMs)
        .bind(2, sha)
        .bind(3, id)
        .step();
    tx.commit();
    return Uploaded::queued;
  }

  std::optional<std::string> replay(const std::string& id) override {
    std::lock_guard lock(m_);
    Stmt s(db_, "SELECT bytes FROM replays WHERE run = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return s.text(0);
  }

  std::optional<Job> claim(int64_t nowMs, int64_t leaseMs) override {
    std::lock_guard lock(m_);
    Tx tx(*this);
    std::string id;
    {
      // Oldest upload first, with the id to settle equal times. A run under a lease has lease_ms
      // in the future and is passed over: taken at 1000 for 60000, it is offered again once nowMs
      // is past 61000.
      Stmt s(db_,
             "SELECT id FROM runs WHERE status = 'queued' AND lease_ms < ? "
             "ORDER BY uploaded_ms, id LIMIT 1");
      s.bind(1, nowMs);
      if (!s.step()) return std::nullopt;
      id = s.text(0);
    }
    // Select and update need no guard against another verifier, as the transaction already keeps
    // other writers out.
    Stmt(db_, "UPDATE runs SET lease_ms = ?, attempts = attempts + 1 WHERE id = ?")
        .bind(1, nowMs + leaseMs)
        .bind(2, id)
        .step();
    Job j;
    j.run = *runLocked(id);
    {
      // RunRecord has no field for attempts, so they are read separately, after the update, and
      // include this take.
      Stmt a(db_, "SELECT attempts FROM runs WHERE id = ?");
      a.bind(1, id);
      if (a.step()) j.attempts = static_cast<int>(a.i64(0));
    }
    Stmt s(db_, "SELECT bytes FROM replays WHERE run = ?");
    s.bind(1, id);
    if (s.step()) j.replay = s.text(0);
    tx.commit();
    return j;
  }

  void finish(const std::string& id, bool verified, const std::string& code,
              const std::string& reason, int64_t score, uint64_t frames, int64_t nowMs) override {
    std::lock_guard lock(m_);
    Tx tx(*this);
    // Only a queued run is changed. A verifier that comes late, after another has settled the run,
    // changes nothing and adds nothing to the counters.
    Stmt(db_,
         "UPDATE runs SET status = ?, code = ?, reason = ?, score = ?, frames = ?, "
         "settled_ms = ? WHERE id = ? AND status = 'queued'")
        .bind(1, std::string(verified ? "verified" : "refused"))
        .bind(2, code)
        .bind(3, reason)
        .bind(4, score)
        .bind(5, static_cast<int64_t>(frames))
        .bind(6, nowMs)
        .bind(7, id)
        .step();
    // sqlite3_changes speaks of the latest INSERT, UPDATE or DELETE on the connection, so it has
    // to be asked before the statements below run. 1 means this call settled the run, 0 that it
    // was not queued.
    if (verified && sqlite3_changes(db_) == 1) {
      // The version is read from the run's own row. The WHERE also has a part in the syntax:
      // without one, SQLite could take the ON of ON CONFLICT for a join condition.
      Stmt(db_,
           "INSERT INTO board_totals (version, runs) SELECT version, 1 FROM runs WHERE id = ? "
           "ON CONFLICT (version) DO UPDATE SET runs = runs + 1")
          .bind(1, id)
          .step();
      // Reads back the score the update above has just written, so this must come after it. The
      // row per score is what rankLocked adds up.
      Stmt(db_,
           "INSERT INTO board_scores (version, score, runs) SELECT version, score, 1 FROM runs "
           "WHERE id = ? ON CONFLICT (version, score) DO UPDATE SET runs = runs + 1")
          .bind(1, id)
          .step();
    }
    tx.commit();
  }

  int64_t queueDepth() override {
    std::lock_guard lock(m_);
    Stmt s(db_, "SELECT COUNT(*) FROM runs WHERE status = 'queued'");
    return s.step() ? s.i64(0) : 0;
  }

  int64_t settledSince(int64_t sinceMs) override {
    std::lock_guard lock(m_);
    Stmt s(db_, "SELECT COUNT(*) FROM runs WHERE settled_ms > 0 AND settled_ms >= ?");
    s.bind(1, sinceMs);
    return s.step() ? s.i64(0) : 0;
  }

  std::vector<std::pair<std::string, int64_t>> refusalCounts() override {
    std::lock_guard lock(m_);
    Stmt s(db_,
           "SELECT code, COUNT(*) FROM runs WHERE status = 'refused' GROUP BY code ORDER BY code");
    std::vector<std::pair<std::string, int64_t>> out;
    while (s.step()) out.emplace_back(s.text(0), s.i64(1));
    return out;
  }

  std::vector<BoardEntry> board(const std::string& version, int64_t offset, int64_t limit,
                                int64_t& total) override {
    std::lock_guard lock(m_);
    total = totalLocked(version);
    if (offset < kDeepOffset) {
      // The joined text is a temporary, but it lives until the constructor has returned, and
      // SQLite needs it no longer once the statement is prepared.
      Stmt s(db_, (std::string(kBoardSelect) +
                   "ORDER BY r.score DESC, r.uploaded_ms, r.id LIMIT ?2 OFFSET ?3")
                      .c_str());
      s.bind(1, version).bind(2, limit).bind(3, offset);
      return entries(s, offset + 1);
    }
    // The first entry's place, counted along the board's index alone (no run or player read),
    // then the page from there.
    Stmt at(db_,
            "SELECT score, uploaded_ms, id FROM runs WHERE status = 'verified' AND version = ? "
            "ORDER BY score DESC, uploaded_ms, id LIMIT 1 OFFSET ?");
    // With an offset of 2500 this finds the entry at rank 2501, and the page starts with it. When
    // there are fewer runs, no row comes back and the page is empty.
    at.bind(1, version).bind(2, offset);
    if (!at.step()) return {};
    return from(version, at.i64(0), at.i64(1), at.text(2), true, limit, offset + 1);
  }

  std::optional<std::vector<BoardEntry>> boardAfter(const std::string& version,
                                                    const std::string& afterRun, int64_t limit,
                                                    int64_t& total) override {
    std::lock_guard lock(m_);
    total = totalLocked(version);
    Stmt at(db_,
            "SELECT score, uploaded_ms FROM runs WHERE id = ? AND status = 'verified' AND "
            "version = ?");
    at.bind(1, afterRun).bind(2, version);
    // nullopt tells a run that is not on this board from the last run on it, which gives an empty
    // page. `total` is set in both cases.
    if (!at.step()) return std::nullopt;
    const int64_t score = at.i64(0), uploaded = at.i64(1);
    const int64_t place = rankLocked(version, score, uploaded, afterRun);
    // The run itself is left out, so the page starts one place below it: after a run at 20 comes
    // rank 21.
    return from(version, score, uploaded, afterRun, false, limit, place + 1);
  }

  std::vector<std::pair<std::string, int64_t>> boardTotals() override {
    std::lock_guard lock(m_);
    Stmt s(db_, "SELECT version, runs FROM board_totals ORDER BY version");
    std::vector<std::pair<std::string, int64_t>> out;
    while (s.step()) out.emplace_back(s.text(0), s.i64(1));
    return out;
  }

  std::optional<int64_t> rank(const std::string& runId) override {
    std::lock_guard lock(m_);
    auto r = runLocked(runId);
    if (!r || r->status != "verified") return std::nullopt;
    return rankLocked(r->version, r->score, r->uploadedMs, r->id);
  }

  std::optional<std::string> bestRunOf(const std::string& fold,
                                       const std::string& version) override {
    std::lock_guard lock(m_);
    Stmt s(db_,
           "SELECT r.id FROM runs r JOIN players p ON p.key = r.key WHERE p.name_fold = ? AND "
           "r.status = 'verified' AND r.version = ? ORDER BY r.score DESC, r.uploaded_ms, r.id "
           "LIMIT 1");
    s.bind(1, fold).bind(2, version);
    if (!s.step()) return std::nullopt;
    return s.text(0);
  }

  std::string newestVersion() override {
    std::lock_guard lock(m_);
    // Versions compare as numbers part by part; there are only a few, so sort here.
    Stmt s(db_, "SELECT version FROM board_totals WHERE runs > 0");
    std::vector<std::string> v;
    while (s.step()) v.push_back(s.text(0));
    return newest(v);
  }

 private:
  struct Tx {
    // BEGIN IMMEDIATE reserves the right to write from the start. A transaction that began as a
    // read and wanted to write later could fail as busy if another process had written meanwhile.
    explicit Tx(SqliteStorage& st) : s(st) { s.exec("BEGIN IMMEDIATE"); }
    ~Tx() {
      // Calls SQLite directly and ignores the result, because exec throws, and an exception out of
      // a destructor during another one would end the program.
      if (!done) sqlite3_exec(s.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
      s.exec("COMMIT");
      // Set only after COMMIT has succeeded: if it throws, the destructor still rolls back and the
      // connection is not left inside a transaction.
      done = true;
    }
    SqliteStorage& s;
    bool done = false;
  };

  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      // The message is SQLite's own allocation, so it is copied and then freed with sqlite3_free
      // before the throw.
      std::string why = err ? err : "unknown error";
      sqlite3_free(err);
      throw StorageDown("sqlite: " + why);
    }
  }

  // The numbered ?1 leaves ?2 onwards to whatever is appended, and lets one bound value be used
  // several times. `entries` reads the five columns in this order.
  static constexpr const char* kBoardSelect =
      "SELECT p.name, r.score, r.uploaded_ms, r.frames, r.id FROM runs r "
      "JOIN players p ON p.key = r.key WHERE r.status = 'verified' AND r.version = ?1 ";

  int64_t totalLocked(const std::string& version) {
    Stmt s(db_, "SELECT runs FROM board_totals WHERE version = ?");
    s.bind(1, version);
    return s.step() ? s.i64(0) : 0;
  }

  // A run's place on its version's board (1 for the best): the runs at each better score, added
  // up, and the runs at its own score uploaded before it.
  int64_t rankLocked(const std::string& version, int64_t score, int64_t uploadedMs,
                     const std::string& id) {
    // With two runs at 900, one at 800 and one earlier upload at this run's own 700, the sum is 3
    // + 1, and adding 1 gives rank 5. Ties are ordered by upload time, then id, as in the board's
    // ORDER BY.
    Stmt s(db_,
           "SELECT (SELECT COALESCE(SUM(runs), 0) FROM board_scores WHERE version = ?1 AND "
           "score > ?2) + (SELECT COUNT(*) FROM runs WHERE status = 'verified' AND version = ?1 "
           "AND score = ?2 AND (uploaded_ms, id) < (?3, ?4))");
    s.bind(1, version).bind(2, score).bind(3, uploadedMs).bind(4, id);
    return s.step() ? s.i64(0) + 1 : 1;
  }

  // The board from an entry on (`with` it, or after it): the index is entered at its score, and
  // only the runs tied with it that come before it are passed over.
  std::vector<BoardEntry> from(const std::string& version, int64_t score, int64_t uploadedMs,
                               const std::string& id, bool with, int64_t limit, int64_t firstRank) {
    // The first score condition is implied by the second, but gives SQLite a simple range on the
    // index. Among equal scores, ">=" keeps the entry itself and ">" starts after it.
    Stmt s(db_,
           (std::string(kBoardSelect) +
            "AND r.score <= ?2 AND (r.score < ?2 OR (r.uploaded_ms, r.id) " + (with ? ">=" : ">") +
            " (?3, ?4)) ORDER BY r.score DESC, r.uploaded_ms, r.id LIMIT ?5")
               .c_str());
    s.bind(1, version).bind(2, score).bind(3, uploadedMs).bind(4, id).bind(5, limit);
    return entries(s, firstRank);
  }

  static std::vector<BoardEntry> entries(Stmt& s, int64_t firstRank) {
    std::vector<BoardEntry> out;
    // Each rank is firstRank plus the rows already collected, so the first row gets firstRank
    // itself.
    while (s.step())
      out.push_back({firstRank + static_cast<int64_t>(out.size()), s.text(0), s.i64(1), s.i64(2),
                     static_cast<uint64_t>(s.i64(3)), s.text(4)});
    return out;
  }

  std::optional<RunRecord> runLocked(const std::string& id) {
    // An inner join: a run is found only if its key belongs to a player.
    Stmt s(db_, (std::string("SELECT ") + kRunColumns +
                 " FROM runs r JOIN players p ON p.key = r.key WHERE r.id = ?")
                    .c_str());
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return readRun(s);
  }

  sqlite3* db_ = nullptr;
  std::mutex m_;
};

}  // namespace

std::unique_ptr<Storage> openSqlite(const std::string& path) {
  // SQLite takes an empty name as a request for a private temporary database that vanishes on
  // closing, so the mistake is caught here.
  if (path.empty()) throw std::runtime_error("--db sqlite: needs a file (sqlite:PATH)");
  return std::make_unique<SqliteStorage>(path);
}

}  // namespace sv::board
