// The production store: PostgreSQL through libpqxx. A small pool of connections, one per caller
// at a time; a connection that breaks is dropped and the caller told the store is down (503),
// and the next caller connects afresh, so the server carries on once the database is back.
#include <condition_variable>
#include <mutex>
#include <pqxx/pqxx>
#include <regex>
#include <type_traits>

#include "server/storage.h"

namespace sv::board {
namespace {

// Answers every call of the interface by running a lambda on a pooled connection: `with` borrows
// one, hands it over, puts it back and turns a lost connection into StorageDown. Methods that
// write open a transaction whose changes count only if its commit is reached, so an early return
// or an exception leaves nothing behind. A run moves through createRun, upload, claim and finish.
// Finish also keeps the per-version and per-score counters, in the same transaction as the run's
// status, and board, boardAfter and rank rely on them instead of counting runs. Migrate has to
// come before any call that touches the tables.
constexpr const char* kRunColumns =
    "r.id, r.key, p.name, r.seed, r.version, r.content, r.status, r.reason, r.code, r.score, "
    "r.frames, r.started_ms, r.uploaded_ms, r.replay_sha";

// Reads by position, so the order here must match kRunColumns exactly: a column added in the
// middle there shifts each index after it. The seed and the frames travel as signed 64-bit numbers
// because PostgreSQL has no unsigned integers; a seed of 4294967295 would not fit its 32-bit
// INTEGER.
RunRecord readRun(const pqxx::row& row) {
  RunRecord r;
  r.id = row[0].as<std::string>();
  r.key = row[1].as<std::string>();
  r.player = row[2].as<std::string>();
  r.seed = static_cast<uint32_t>(row[3].as<int64_t>());
  r.version = row[4].as<std::string>();
  r.content = row[5].as<std::string>();
  r.status = row[6].as<std::string>();
  r.reason = row[7].as<std::string>();
  r.code = row[8].as<std::string>();
  r.score = row[9].as<int64_t>();
  r.frames = static_cast<uint64_t>(row[10].as<int64_t>());
  r.startedMs = row[11].as<int64_t>();
  r.uploadedMs = row[12].as<int64_t>();
  r.replaySha = row[13].as<std::string>();
  return r;
}

// The URL without its password, for messages.
std::string shown(const std::string& url) {
  // Masks the password in both places a URL can carry it. In the part before the host,
  // "://user:pw@" becomes "://user:***@".
  const std::string s =
      std::regex_replace(url, std::regex(R"(://([^:/@]*):[^@/]*@)"), "://$1:***@");
  // The second place is the query part: "?password=pw&x=1" becomes "?password=***&x=1", since the
  // match stops at the next "&".
  return std::regex_replace(s, std::regex(R"(([?&]password=)[^&]*)"), "$1***");
}

// Callers on several threads may use one object at once: each has a connection to itself while its
// lambda runs, and only the pool's bookkeeping is shared, under m_. Nothing read from the database
// is kept between calls.
class PgStorage : public Storage {
 public:
  explicit PgStorage(std::string url) : url_(std::move(url)) {
    // Connect once now, so that a wrong URL is told at start and not at the first request.
    try {
      // This connection bypasses acquire, so it has not been counted yet; release makes up for
      // that. It then waits in the pool for the first request.
      release(std::make_unique<pqxx::connection>(url_));
    } catch (const std::exception& e) {
      // A plain runtime_error and not StorageDown: nothing has worked with this URL yet, so it is
      // reported as a startup failure, with the password masked.
      throw std::runtime_error("--db " + shown(url_) + ": cannot connect (" + oneLine(e.what()) +
                               ")");
    }
  }

  int migrate() override {
    return with([&](pqxx::connection& c) {
      pqxx::work w(c);
      // Several processes may start at once: one migrates, the others wait and find it done.
      w.exec("SELECT pg_advisory_xact_lock(727163)");
      // Made only after the lock is held, because two sessions running CREATE TABLE IF NOT EXISTS
      // at the same moment can still collide in PostgreSQL's catalogue. The lock belongs to the
      // transaction and goes with its commit or rollback.
      w.exec(
          "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, "
          "applied_ms BIGINT NOT NULL DEFAULT 0)");
      const int have = w.exec1("SELECT COALESCE(MAX(version), 0) FROM schema_version")[0].as<int>();
      const auto& steps = migrations();
      // A database already moved on by a newer server is refused, since this one does not know its
      // later steps. Having as many steps as the table says is fine: the loop below then has
      // nothing to do.
      if (have > static_cast<int>(steps.size()))
        throw std::runtime_error("the store's schema is version " + std::to_string(have) +
                                 ", newer than this server's " + std::to_string(steps.size()));
      // Step numbers start at 1 and the vector at 0, so with have = 3 the loop starts at steps[3],
      // which is step 4, and records it as 4. All the missing steps share one transaction: if one
      // fails, none of them is kept.
      for (size_t i = static_cast<size_t>(have); i < steps.size(); ++i) {
        // The word boundaries keep the replacement to BLOB as a whole word, so a longer name that
        // merely contains it stays as written.
        w.exec(std::regex_replace(steps[i], std::regex("\\bBLOB\\b"), "BYTEA"));
        w.exec_params(
            "INSERT INTO schema_version (version, applied_ms) VALUES ($1, "
            "(EXTRACT(EPOCH FROM now()) * 1000)::BIGINT)",
            static_cast<int>(i + 1));
      }
      w.commit();
      return static_cast<int>(steps.size());
    });
  }

  void ping() override {
    // The lambda returns a dummy 0 because `with` stores the result in a variable before giving
    // the connection back, which a void result would not allow. The other calls without a result
    // do the same.
    with([](pqxx::connection& c) {
      pqxx::nontransaction n(c);
      n.exec("SELECT 1");
      return 0;
    });
  }

  Registered registerPlayer(const std::string& key, const std::string& name,
                            const std::string& fold, int64_t nowMs, std::string& held) override {
    for (int attempt = 0;; ++attempt) {
      try {
        return with([&](pqxx::connection& c) {
          pqxx::work w(c);
          // The key is looked up before the name, so a player who registers again with the same
          // name gets `same` and not `nameTaken` for their own name. The comparison with `held` is
          // exact: the same name in other letter case gives keyHasName.
          auto k = w.exec_params("SELECT name FROM players WHERE key = $1", key);
          if (!k.empty()) {
            held = k[0][0].as<std::string>();
            return held == name ? Registered::same : Registered::keyHasName;
          }
          // Compares the folded form, while `held` returns the name as its owner wrote it.
          auto n = w.exec_params("SELECT name FROM players WHERE name_fold = $1", fold);
          if (!n.empty()) {
            held = n[0][0].as<std::string>();
            return Registered::nameTaken;
          }
          w.exec_params(
              "INSERT INTO players (key, name, name_fold, created_ms) VALUES ($1, $2, $3, $4)", key,
              name, fold, nowMs);
          w.commit();
          return Registered::created;
        });
      } catch (const pqxx::unique_violation&) {
        // Another request took the key or the name between our look and our insert: look again.
        if (attempt > 0) throw;
      }
    }
  }

  std::optional<std::string> playerOf(const std::string& key) override {
    return with([&](pqxx::connection& c) -> std::optional<std::string> {
      // Reads made of single statements use a nontransaction, which sends no BEGIN or COMMIT
      // around them: each statement stands alone and there is nothing to commit.
      pqxx::nontransaction n(c);
      auto r = n.exec_params("SELECT name FROM players WHERE key = $1", key);
      if (r.empty()) return std::nullopt;
      return r[0][0].as<std::string>();
    });
  }

  int64_t bestScoreOf(const std::string& key) override {
    return with([&](pqxx::connection& c) {
      pqxx::nontransaction n(c);
      // MAX over no rows is NULL, which COALESCE turns into 0, so a key without a verified run has
      // a best of 0. An aggregate without GROUP BY gives exactly one row, as exec_params1 demands.
      return n
          .exec_params1(
              "SELECT COALESCE(MAX(score), 0) FROM runs WHERE key = $1 AND status = 'verified'",
              key)[0]
          .as<int64_t>();
    });
  }

  void createRun(const RunRecord& r) override {
    with([&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_params(
          "INSERT INTO runs (id, key, seed, version, content, status, started_ms) "
          "VALUES ($1, $2, $3, $4, $5, 'started', $6)",
          r.id, r.key, static_cast<int64_t>(r.seed), r.version, r.content, r.startedMs);
      w.commit();
      return 0;
    });
  }

  std::optional<RunRecord> run(const std::string& id) override {
    return with([&](pqxx::connection& c) {
      pqxx::nontransaction n(c);
      return runIn(n, id, false);
    });
  }

  Uploaded upload(const std::string& id, const std::string& bytes, const std::string& sha,
                  int64_t nowMs) override {
    return with([&](pqxx::connection& c) {
      pqxx::work w(c);
      // Locks the run's row until the transaction ends. Two uploads of one run therefore go one
      // after the other: the second waits, then reads the status the first one left and ends as
      // `same` or `other`, without inserting a second replay.
      auto r = runIn(w, id, true);
      if (!r) return Uploaded::notStarted;
      // Anything past "started" has a replay already, so only the hash decides. A client that
      // never got its answer can send the same bytes again and be told `same`, even when the run
      // has been settled meanwhile.
      if (r->status != "started") return r->replaySha == sha ? Uploaded::same : Uploaded::other;
      // Wrapped as binary so that the bytes go in as BYTEA, zero bytes and all, and are not read
      // as text in the database's encoding.
      w.exec_params("INSERT INTO replays (run, bytes) VALUES ($1, $2)", id,
                    pqxx::binarystring(bytes.data(), bytes.size()));
      w.exec_params(
          "UPDATE runs SET status = 'queued', uploaded_ms = $1, replay_sha = $2 WHERE id = $3",
          nowMs, sha, id);
      w.commit();
      return Uploaded::queued;
    });
  }

  std::optional<std::string> replay(const std::string& id) override {
    return with([&](pqxx::connection& c) -> std::optional<std::string> {
      pqxx::nontransaction n(c);
      auto r = n.exec_params("SELECT bytes FROM replays WHERE run = $1", id);
      if (r.empty()) return std::nullopt;
      return pqxx::binarystring(r[0][0]).str();
    });
  }

  std::optional<Job> claim(int64_t nowMs, int64_t leaseMs) override {
    return with([&](pqxx::connection& c) -> std::optional<Job> {
      pqxx::work w(c);
      // Picks and leases in one statement. SKIP LOCKED passes over a row another verifier is just
      // taking, so two callers get different runs instead of waiting for each other. With nowMs
      // 1000 and leaseMs 60000 the lease becomes 61000, and the run can be taken again from 61001
      // on, if it is still queued. RETURNING gives attempts after the increment, so this take is
      // included.
      auto taken = w.exec_params(
          "UPDATE runs SET lease_ms = $1 + $2, attempts = attempts + 1 WHERE id = ("
          "SELECT id FROM runs WHERE status = 'queued' AND lease_ms < $1 "
          "ORDER BY uploaded_ms, id LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING id, attempts",
          nowMs, leaseMs);
      if (taken.empty()) return std::nullopt;
      const std::string id = taken[0][0].as<std::string>();
      Job j;
      j.attempts = taken[0][1].as<int>();
      // Dereferenced without a check: the row was updated just above in this same transaction, so
      // it is there, provided the run's key has its player, which the join in runIn needs.
      j.run = *runIn(w, id, false);
      auto b = w.exec_params("SELECT bytes FROM replays WHERE run = $1", id);
      if (!b.empty()) j.replay = pqxx::binarystring(b[0][0]).str();
      // Until here the lease is not final. If reading the run or its replay throws, the rollback
      // undoes the lease and the attempt, and the run is free for the next claim.
      w.commit();
      return j;
    });
  }

  void finish(const std::string& id, bool verified, const std::string& code,
              const std::string& reason, int64_t score, uint64_t frames, int64_t nowMs) override {
    with([&](pqxx::connection& c) {
      pqxx::work w(c);
      // The condition on 'queued' makes settling happen once. If a lease ran out and two verifiers
      // finish the same run, the second one matches no row, RETURNING gives nothing, and the
      // counters below are left alone.
      auto changed = w.exec_params(
          "UPDATE runs SET status = $1, code = $2, reason = $3, score = $4, frames = $5, "
          "settled_ms = $6 WHERE id = $7 AND status = 'queued' RETURNING version",
          std::string(verified ? "verified" : "refused"), code, reason, score,
          static_cast<int64_t>(frames), nowMs, id);
      if (verified && !changed.empty()) {
        const std::string version = changed[0][0].as<std::string>();
        // Takes the first run of a version to 1 and each later one a step up, 4 to 5 say. The
        // column is written as board_totals.runs because a bare `runs` would be ambiguous to
        // PostgreSQL between the stored row and the proposed one.
        w.exec_params(
            "INSERT INTO board_totals (version, runs) VALUES ($1, 1) "
            "ON CONFLICT (version) DO UPDATE SET runs = board_totals.runs + 1",
            version);
        // One row per score of a version, counting the runs that reached it. rankIn sums these
        // rows, so a verified run missing here would put worse runs one place too high.
        w.exec_params(
            "INSERT INTO board_scores (version, score, runs) VALUES ($1, $2, 1) "
            "ON CONFLICT (version, score) DO UPDATE SET runs = board_scores.runs + 1",
            version, score);
      }
      w.commit();
      return 0;
    });
  }

  int64_t queueDepth() override {
    return with([&](pqxx::connection& c) {
      pqxx::nontransaction n(c);
      return n.exec1("SELECT COUNT(*) FROM runs WHERE status = 'queued'")[0].as<int64_t>();
    });
  }

  int64_t settledSince(int64_t sinceMs) override {
    return with([&](pqxx::connection& c) {
      pqxx::nontransaction n(c);
      // The first condition matters when sinceMs is 0 or less: a row whose settled_ms is 0 would
      // otherwise pass the second and be counted.
      return n
          .exec_params1("SELECT COUNT(*) FROM runs WHERE settled_ms > 0 AND settled_ms >= $1",
                        sinceMs)[0]
          .as<int64_t>();
    });
  }

  std::vector<std::pair<std::string, int64_t>> refusalCounts() override {
    return with([&](pqxx::connection& c) {
      pqxx::nontransaction n(c);
      std::vector<std::pair<std::string, int64_t>> out;
      for (const auto& row :
           n.exec("SELECT code, COUNT(*) FROM runs WHERE status = 'refused' GROUP BY code ORDER BY "
                  "code"))
        out.emplace_back(row[0].as<std::string>(), row[1].as<int64_t>());
      return out;
    });
  }

  std::vector<BoardEntry> board(const std::string& version, int64_t offset, int64_t limit,
                                int64_t& total) override {
    return with([&](pqxx::connection& c) {
      pqxx::nontransaction n(c);
      total = totalIn(n, version);
      // Below 1000 the joined query may simply walk past the skipped rows. Ranks count from 1, so
      // an offset of 50 starts the page at rank 51.
      if (offset < kDeepOffset)
        return entries(n.exec_params(std::string(kBoardSelect) +
                                         "ORDER BY r.score DESC, r.uploaded_ms, r.id LIMIT $2 "
                                         "OFFSET $3",
                                     version, limit, offset),
                       offset + 1);
      // The first entry's place, counted along the board's index alone (no run or player
      // read), then the page from there.
      auto at = n.exec_params(
          "SELECT score, uploaded_ms, id FROM runs WHERE status = 'verified' AND version = $1 "
          "ORDER BY score DESC, uploaded_ms, id LIMIT 1 OFFSET $2",
          version, offset);
      // An offset at or past the end gives an empty page, with `total` already set.
      if (at.empty()) return std::vector<BoardEntry>{};
      // Here the entry found is the first of the page, so `from` includes it; boardAfter passes
      // false, since its reader has already seen that entry.
      return entries(from(n, version, at[0][0].as<int64_t>(), at[0][1].as<int64_t>(),
                          at[0][2].as<std::string>(), true, limit),
                     offset + 1);
    });
  }

  std::optional<std::vector<BoardEntry>> boardAfter(const std::string& version,
                                                    const std::string& afterRun, int64_t limit,
                                                    int64_t& total) override {
    return with([&](pqxx::connection& c) -> std::optional<std::vector<BoardEntry>> {
      pqxx::nontransaction n(c);
      total = totalIn(n, version);
      auto at = n.exec_params(
          "SELECT score, uploaded_ms FROM runs WHERE id = $1 AND status = 'verified' AND "
          "version = $2",
          afterRun, version);
      // No value means the run is not on this version's board. The last run of the board is
      // different: it gives an empty vector, because nothing follows it.
      if (at.empty()) return std::nullopt;
      const int64_t score = at[0][0].as<int64_t>(), uploaded = at[0][1].as<int64_t>();
      // Works out the rank afresh, so the page's numbers are right even if better runs were
      // verified since the page before was read. If the run now stands at 20, the page starts at
      // 21.
      const int64_t place = rankIn(n, version, score, uploaded, afterRun);
      return entries(from(n, version, score, uploaded, afterRun, false, limit), place + 1);
    });
  }

  std::vector<std::pair<std::string, int64_t>> boardTotals() override {
    return with([&](pqxx::connection& c) {
      pqxx::nontransaction n(c);
      std::vector<std::pair<std::string, int64_t>> out;
      for (const auto& row : n.exec("SELECT version, runs FROM board_totals ORDER BY version"))
        out.emplace_back(row[0].as<std::string>(), row[1].as<int64_t>());
      return out;
    });
  }

  std::optional<int64_t> rank(const std::string& runId) override {
    return with([&](pqxx::connection& c) -> std::optional<int64_t> {
      pqxx::nontransaction n(c);
      auto r = runIn(n, runId, false);
      // Runs still waiting or refused have no place, though their rows exist.
      if (!r || r->status != "verified") return std::nullopt;
      return rankIn(n, r->version, r->score, r->uploadedMs, r->id);
    });
  }

  std::optional<std::string> bestRunOf(const std::string& fold,
                                       const std::string& version) override {
    return with([&](pqxx::connection& c) -> std::optional<std::string> {
      pqxx::nontransaction n(c);
      auto r = n.exec_params(
          "SELECT r.id FROM runs r JOIN players p ON p.key = r.key WHERE p.name_fold = $1 AND "
          "r.status = 'verified' AND r.version = $2 ORDER BY r.score DESC, r.uploaded_ms, r.id "
          "LIMIT 1",
          fold, version);
      if (r.empty()) return std::nullopt;
      return r[0][0].as<std::string>();
    });
  }

  std::string newestVersion() override {
    return with([&](pqxx::connection& c) {
      pqxx::nontransaction n(c);
      std::vector<std::string> v;
      for (const auto& row : n.exec("SELECT version FROM board_totals WHERE runs > 0"))
        v.push_back(row[0].as<std::string>());
      return newest(v);
    });
  }

 private:
  // Makes a driver's message fit on one line: trailing line breaks and spaces go first, then the
  // inner breaks become spaces, so "a\nb\n" gives "a b".
  static std::string oneLine(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    for (char& c : s)
      if (c == '\n') c = ' ';
    return s;
  }

  // Ends in a space and uses up $1 for the version, so what callers append starts its own
  // numbering at $2. The order of the five columns is the one `entries` reads.
  static constexpr const char* kBoardSelect =
      "SELECT p.name, r.score, r.uploaded_ms, r.frames, r.id FROM runs r "
      "JOIN players p ON p.key = r.key WHERE r.status = 'verified' AND r.version = $1 ";

  // A version nobody has a verified run of has no row here, which means 0.
  static int64_t totalIn(pqxx::nontransaction& n, const std::string& version) {
    auto t = n.exec_params("SELECT runs FROM board_totals WHERE version = $1", version);
    return t.empty() ? 0 : t[0][0].as<int64_t>();
  }

  // A run's place on its version's board (1 for the best): the runs at each better score, added
  // up, and the runs at its own score uploaded before it.
  static int64_t rankIn(pqxx::nontransaction& n, const std::string& version, int64_t score,
                        int64_t uploadedMs, const std::string& id) {
    // Say two runs have 900 points, one has 800, and this one has 700 with a single earlier upload
    // at 700: 3 from the score counters, 1 from the ties, plus 1 makes rank 5. The id breaks a tie
    // in upload time, in the same order as the board's ORDER BY; the two must stay alike or ranks
    // and pages disagree.
    return n.exec_params1(
                "SELECT CAST((SELECT COALESCE(SUM(runs), 0) FROM board_scores WHERE "
                "version = $1 AND score > $2) AS BIGINT) + (SELECT COUNT(*) FROM runs WHERE "
                "status = 'verified' AND version = $1 AND score = $2 AND "
                "(uploaded_ms, id) < ($3, $4))",
                version, score, uploadedMs, id)[0]
               .as<int64_t>() +
           1;
  }

  // The board from an entry on (`with` it, or after it): the index is entered at its score,
  // and only the runs tied with it that come before it are passed over.
  static pqxx::result from(pqxx::nontransaction& n, const std::string& version, int64_t score,
                           int64_t uploadedMs, const std::string& id, bool with, int64_t limit) {
    // The bound on r.score follows from the condition after it, but stands alone so that the
    // database has a plain range to search the index with. The row comparison weighs uploaded_ms
    // first and the id only when those are equal.
    return n.exec_params(std::string(kBoardSelect) +
                             "AND r.score <= $2 AND (r.score < $2 OR (r.uploaded_ms, r.id) " +
                             (with ? ">=" : ">") +
                             " ($3, $4)) ORDER BY r.score DESC, r.uploaded_ms, r.id LIMIT $5",
                         version, score, uploadedMs, id, limit);
  }

  // Ranks are not read from the rows but counted up from firstRank, so the rows must come in board
  // order without gaps.
  static std::vector<BoardEntry> entries(const pqxx::result& rows, int64_t firstRank) {
    std::vector<BoardEntry> out;
    for (const auto& row : rows)
      out.push_back({firstRank + static_cast<int64_t>(out.size()), row[0].as<std::string>(),
                     row[1].as<int64_t>(), row[2].as<int64_t>(),
                     static_cast<uint64_t>(row[3].as<int64_t>()), row[4].as<std::string>()});
    return out;
  }

  // A template so that it serves a transaction and a nontransaction alike. `lock` makes sense only
  // inside a transaction, because a nontransaction would let go of the row as soon as the
  // statement ended. "OF r" locks the run and leaves the joined player's row free.
  template <class Tx>
  static std::optional<RunRecord> runIn(Tx& t, const std::string& id, bool lock) {
    auto r = t.exec_params(std::string("SELECT ") + kRunColumns +
                               " FROM runs r JOIN players p ON p.key = r.key WHERE r.id = $1" +
                               (lock ? " FOR UPDATE OF r" : ""),
                           id);
    if (r.empty()) return std::nullopt;
    return readRun(r[0]);
  }

  // A connection from the pool (`reused`), or a new one.
  std::unique_ptr<pqxx::connection> acquire(bool& reused, bool fresh = false) {
    {
      std::unique_lock lock(m_);
      // Waits while all 16 connections are in use. Either a connection put back or a slot given up
      // by drop ends the wait.
      cv_.wait(lock, [&] { return !idle_.empty() || open_ < kMaxConnections; });
      if (!idle_.empty() && !fresh) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        reused = true;
        return c;
      }
      // A caller that insists on a new connection may have been let in by an idle one while the
      // pool was full. Giving that one up keeps the limit: 16 goes to 15 here and back to 16
      // below.
      if (fresh && !idle_.empty()) {
        idle_.pop_back();  // made before the server went away: as lost as the one that broke
        --open_;
      }
      // The slot is taken before connecting, and the lock is let go first, so a slow connect
      // neither holds up other callers nor lets them exceed the limit.
      ++open_;
    }
    reused = false;
    try {
      return std::make_unique<pqxx::connection>(url_);
    } catch (const std::exception& e) {
      // Gives back the slot counted above; without it each failed connect would shrink the pool
      // until callers waited for ever.
      drop();
      throw StorageDown("postgresql: cannot connect (" + oneLine(e.what()) + ")");
    }
  }
  void release(std::unique_ptr<pqxx::connection> c) {
    std::lock_guard lock(m_);
    if (open_ == 0) open_ = 1;  // the first connection, made before the pool was used
    idle_.push_back(std::move(c));
    cv_.notify_one();
  }
  void drop() {
    std::lock_guard lock(m_);
    --open_;
    cv_.notify_one();
  }

  // Runs f on a pooled connection. A lost connection is dropped and told as StorageDown; when
  // it had waited in the pool (the database may have restarted since), f is tried once more on
  // a new one. Every caller's f is safe to repeat: its transaction either committed or not, and
  // each write checks what is there first.
  template <class F>
  std::invoke_result_t<F&, pqxx::connection&> with(F&& f) {
    // At most two rounds. The second asks for a fresh connection, because others in the pool may
    // be as old as the one that failed.
    for (int attempt = 0;; ++attempt) {
      bool reused = false;
      auto c = acquire(reused, attempt > 0);
      try {
        auto out = f(*c);
        // The lambda has returned, so its transaction object is gone and the connection is free
        // for the next caller before the result is handed on.
        release(std::move(c));
        return out;
      } catch (const pqxx::broken_connection& e) {
        drop();
        if (reused && attempt == 0) continue;
        throw StorageDown("postgresql: the connection was lost (" + oneLine(e.what()) + ")");
      } catch (const pqxx::sql_error& e) {
        // The server going away mid-statement (shut down, out of connections) is the store down.
        const std::string state = e.sqlstate();
        // SQLSTATE class 08 covers connection errors, codes from 57P the server shutting down or
        // not yet accepting sessions, and 53300 too many connections. They are treated like a
        // broken connection.
        if (state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0 || state == "53300") {
          drop();
          if (reused && attempt == 0) continue;
          throw StorageDown("postgresql: " + oneLine(e.what()));
        }
        // An ordinary SQL error, such as a unique violation, leaves the connection usable, so it
        // goes back to the pool and the error goes on to the caller; registerPlayer counts on
        // receiving it.
        release(std::move(c));
        throw;
      } catch (...) {
        // Covers errors that are not SQL errors, such as migrate's refusal of a newer schema.
        // Either branch settles the slot, so it is never left counted without an owner.
        if (c->is_open())
          release(std::move(c));
        else
          drop();
        throw;
      }
    }
  }

  static constexpr int kMaxConnections = 16;
  std::string url_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  // Counts the idle connections, those in use and those being made, so it is never less than
  // idle_.size(). Both are touched only under m_.
  int open_ = 0;
};

}  // namespace

// Connects before it returns, so a store handed out has reached its database at least once.
std::unique_ptr<Storage> openPostgres(const std::string& url) {
  return std::make_unique<PgStorage>(url);
}

}  // namespace sv::board
