#pragma once
// Where the world board keeps its players, runs and replays: one small interface, two stores
// behind it (an SQLite file on one machine, PostgreSQL past it). The board itself is never
// stored apart from the runs: it is the verified runs, ordered, so it can always be worked out
// again from them.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sv::board {

// The store cannot be reached (the server answers 503 and tries again on the next request).
struct StorageDown : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct RunRecord {
  std::string id;  // 32 lowercase hex digits
  std::string key;
  std::string player;  // the key's name
  uint32_t seed = 0;
  std::string version, content;
  std::string status;  // "started", "queued", "verified" or "refused"
  std::string reason;  // why it was refused, for people
  std::string code;    // the same as a short word, for the counts ("desync", "time", ...)
  int64_t score = 0;
  uint64_t frames = 0;
  int64_t startedMs = 0;   // when the server answered the run's start
  int64_t uploadedMs = 0;  // when its replay was stored (0: not yet)
  std::string replaySha;   // hex SHA-256 of the replay
};

struct BoardEntry {
  int64_t rank = 0;
  std::string name;
  int64_t score = 0;
  int64_t uploadedMs = 0;
  uint64_t frames = 0;
  std::string run;
};

// A run taken for verification, with its replay's bytes.
struct Job {
  RunRecord run;
  std::string replay;
  int attempts = 0;  // times taken, this one included
};

enum class Registered { created, same, nameTaken, keyHasName };
enum class Uploaded { queued, same, other, notStarted };

class Storage {
 public:
  virtual ~Storage() = default;
  // Brings the schema to the newest version, one numbered step at a time; returns the version.
  virtual int migrate() = 0;
  virtual void ping() = 0;

  // `fold` is the name as compared (without regard to case); `held` is the name the key or
  // the name's other key already has.
  virtual Registered registerPlayer(const std::string& key, const std::string& name,
                                    const std::string& fold, int64_t nowMs, std::string& held) = 0;
  virtual std::optional<std::string> playerOf(const std::string& key) = 0;
  // The key's best verified score over every version (what opens ships on the board).
  virtual int64_t bestScoreOf(const std::string& key) = 0;

  virtual void createRun(const RunRecord& r) = 0;
  virtual std::optional<RunRecord> run(const std::string& id) = 0;
  // Stores a started run's replay and queues it, in one transaction that is on the disk when
  // this returns. The same bytes again are `same`; other bytes after a replay are `other`.
  virtual Uploaded upload(const std::string& id, const std::string& bytes, const std::string& sha,
                          int64_t nowMs) = 0;
  virtual std::optional<std::string> replay(const std::string& id) = 0;

  // Takes the oldest queued run no other verifier holds, for leaseMs: one whose verifier died
  // is taken again once its lease has run out.
  virtual std::optional<Job> claim(int64_t nowMs, int64_t leaseMs) = 0;
  // Settles a queued run (a run settled already is left as it is).
  virtual void finish(const std::string& id, bool verified, const std::string& code,
                      const std::string& reason, int64_t score, uint64_t frames, int64_t nowMs) = 0;

  virtual int64_t queueDepth() = 0;
  virtual int64_t settledSince(int64_t sinceMs) = 0;
  virtual std::vector<std::pair<std::string, int64_t>> refusalCounts() = 0;

  // Verified runs of a version, best first (ties: the earlier upload first). A deep offset
  // finds the first entry's place in the board's index alone, then reads from there.
  virtual std::vector<BoardEntry> board(const std::string& version, int64_t offset, int64_t limit,
                                        int64_t& total) = 0;
  // The page that follows a run on its version's board (the last of the page before), read from
  // that run's place in the index; nullopt when it is not a verified run of the version.
  virtual std::optional<std::vector<BoardEntry>> boardAfter(const std::string& version,
                                                            const std::string& afterRun,
                                                            int64_t limit, int64_t& total) = 0;
  // The number of verified runs of each version: it only grows, so it tells whether a version's
  // board has changed since it was last read (and which versions have runs).
  virtual std::vector<std::pair<std::string, int64_t>> boardTotals() = 0;
  // A verified run's place among its version's runs (1 for the best).
  virtual std::optional<int64_t> rank(const std::string& runId) = 0;
  // The player's best verified run of the version (by the name as compared).
  virtual std::optional<std::string> bestRunOf(const std::string& fold,
                                               const std::string& version) = 0;
  // The newest version with a verified run; empty when there is none.
  virtual std::string newestVersion() = 0;
};

// "sqlite:PATH" (or a plain path) or "postgresql://..." / "postgres://...". Throws
// std::runtime_error with a message naming the URL when it cannot be opened.
std::unique_ptr<Storage> openStorage(const std::string& url);
std::unique_ptr<Storage> openSqlite(const std::string& path);
std::unique_ptr<Storage> openPostgres(const std::string& url);

// From this offset on, a page of the board is found in two steps (Storage::board).
inline constexpr int64_t kDeepOffset = 1000;

// The newest of a few versions ("0.10.0" after "0.9.2"); empty for none.
std::string newest(const std::vector<std::string>& versions);

// Both stores' schema, step by step: step N is migrations()[N - 1], written in the SQL both
// understand, with BLOB for the replay bytes (PostgreSQL reads BYTEA).
const std::vector<std::string>& migrations();

}  // namespace sv::board
