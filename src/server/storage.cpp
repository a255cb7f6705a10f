#include "server/storage.h"

namespace sv::board {

const std::vector<std::string>& migrations() {
  static const std::vector<std::string> steps = {
      // 1: players, runs and their replays. The partial indexes hold only what the board and
      // the queue read, so neither grows with the runs they do not show.
      R"(CREATE TABLE players (
           key TEXT PRIMARY KEY,
           name TEXT NOT NULL,
           name_fold TEXT NOT NULL UNIQUE,
           created_ms BIGINT NOT NULL);
         CREATE TABLE runs (
           id TEXT PRIMARY KEY,
           key TEXT NOT NULL REFERENCES players(key),
           seed BIGINT NOT NULL,
           version TEXT NOT NULL,
           content TEXT NOT NULL,
           status TEXT NOT NULL,
           code TEXT NOT NULL DEFAULT '',
           reason TEXT NOT NULL DEFAULT '',
           score BIGINT NOT NULL DEFAULT 0,
           frames BIGINT NOT NULL DEFAULT 0,
           started_ms BIGINT NOT NULL,
           uploaded_ms BIGINT NOT NULL DEFAULT 0,
           settled_ms BIGINT NOT NULL DEFAULT 0,
           replay_sha TEXT NOT NULL DEFAULT '',
           lease_ms BIGINT NOT NULL DEFAULT 0,
           attempts INTEGER NOT NULL DEFAULT 0);
         CREATE TABLE replays (
           run TEXT PRIMARY KEY REFERENCES runs(id),
           bytes BLOB NOT NULL);
         CREATE INDEX runs_board ON runs (version, score DESC, uploaded_ms, id)
           WHERE status = 'verified';
         CREATE INDEX runs_best ON runs (key, score DESC, uploaded_ms) WHERE status = 'verified';
         CREATE INDEX runs_queue ON runs (uploaded_ms, id) WHERE status = 'queued';
         CREATE INDEX runs_settled ON runs (settled_ms) WHERE settled_ms > 0;
         CREATE INDEX runs_refused ON runs (code) WHERE status = 'refused';)",
      // 2: the number of verified runs of each version, kept with every run verified (in the
      // same transaction), so that a page of the board does not count them all. Worked out
      // from the runs once here, as it can be again at any time.
      R"(CREATE TABLE board_totals (
           version TEXT PRIMARY KEY,
           runs BIGINT NOT NULL);
         INSERT INTO board_totals (version, runs)
           SELECT version, COUNT(*) FROM runs WHERE status = 'verified' GROUP BY version;)",
      // 3: the number of verified runs of each version at each score, kept the same way, so
      // that a run's rank adds up the scores above its own instead of counting every run above
      // it (a million of them, at the bottom of a large board).
      R"(CREATE TABLE board_scores (
           version TEXT NOT NULL,
           score BIGINT NOT NULL,
           runs BIGINT NOT NULL,
           PRIMARY KEY (version, score));
         INSERT INTO board_scores (version, score, runs)
           SELECT version, score, COUNT(*) FROM runs WHERE status = 'verified'
           GROUP BY version, score;)",
  };
  return steps;
}

std::string newest(const std::vector<std::string>& versions) {
  auto parts = [](const std::string& v) {
    std::vector<long> out;
    long n = 0;
    bool any = false;
    for (char c : v) {
      if (c >= '0' && c <= '9') {
        n = n * 10 + (c - '0');
        any = true;
      } else if (c == '.') {
        out.push_back(n);
        n = 0;
        any = false;
      } else {
        break;
      }
    }
    if (any) out.push_back(n);
    return out;
  };
  std::string best;
  for (const std::string& v : versions)
    if (best.empty() || parts(v) > parts(best) || (parts(v) == parts(best) && v > best)) best = v;
  return best;
}

std::unique_ptr<Storage> openStorage(const std::string& url) {
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return openPostgres(url);
  if (url.rfind("sqlite:", 0) == 0) return openSqlite(url.substr(7));
  if (url.find("://") != std::string::npos)
    throw std::runtime_error("--db " + url +
                             ": not a store this server knows (sqlite:PATH or postgresql://...)");
  return openSqlite(url);
}

}  // namespace sv::board
