/*
 * Serves a score board over HTTP and runs the threads that check uploaded replays. A client
 * registers a name for its key, starts a run and gets a seed, then uploads the replay; the store
 * queues it, and VerifierPool claims it, checks it and writes the verdict back. Requests pass
 * through one wrapper that turns exceptions into JSON errors and records the time taken. Board
 * pages come from Cache, which remakes a page once the count of verified runs passes the one it
 * was made at. The store holds the shared state; Metrics, Limiter and Cache live in this process,
 * each behind its own mutex. The socket must be bound before run().
 */
#include "server/board_server.h"

#include <httplib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/identity.h"

namespace sv::board {

using nlohmann::json;

// 32 threads per core but never under 256: 4 cores would give 128, so 256 is used, while 16 cores
// give 512. hardware_concurrency() may return 0 when it cannot tell, and the floor covers that
// too.
int defaultThreads() {
  return static_cast<int>(std::max(256u, 32 * std::thread::hardware_concurrency()));
}

// The clock used when the options bring none of their own. It is wall time, since its values are
// stored as dates and compared with the time in signed requests.
int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

// The limit is checked twice: on the declared Content-Length before the body is read, and on the
// real size in jsonBody, because a request need not declare a length.
constexpr size_t kJsonMaxBytes = 16 * 1024;

// The library listens with a backlog of 5, which drops the connections of a burst of clients
// (they retry a second later); the socket is ours to listen on again with a deeper one.
class Http : public httplib::Server {
 public:
  // Calling listen() again on a listening socket only changes its backlog, so this has to come
  // after a successful bind. Without a socket it does nothing.
  void deepenBacklog() {
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, 1024);
  }
};

// The library serves each connection on one thread for as long as it is kept alive, so a fixed
// pool smaller than the clients leaves the rest waiting until a client is dropped for idling
// (seconds). This pool makes a thread whenever a connection would wait, up to `most`, and keeps
// the threads it made.
class GrowingPool : public httplib::TaskQueue {
 public:
  // No thread is made here; enqueue() makes them one at a time as connections need them.
  explicit GrowingPool(size_t most) : most_(most) {}
  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(m_);
    jobs_.push_back(std::move(fn));
    // Compares with the number of waiting jobs, not with zero idle threads, because a thread that
    // was notified still counts as idle until it runs. With 2 idle threads and 2 jobs not yet
    // picked up, a third job gives 3 > 2 and a new thread. At the limit of threads the job stays
    // queued for the next one free.
    if (jobs_.size() > idle_ && threads_.size() < most_) threads_.emplace_back([this] { work(); });
    cv_.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard lock(m_);
      // Set under the lock, so that a worker cannot check the flag, miss the change and then sleep
      // through the notification.
      stop_ = true;
    }
    cv_.notify_all();
    // Joined without holding m_, which each worker needs to leave its wait. Jobs still queued are
    // run before the threads end.
    for (auto& t : threads_) t.join();
  }

 private:
  // The lock is held all through the loop except while a job runs, so idle_ and jobs_ change
  // together.
  void work() {
    std::unique_lock lock(m_);
    for (;;) {
      ++idle_;
      // The condition is tested before sleeping, so a job queued while this thread was busy is
      // taken even though its notification woke nobody.
      cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;  // stopping, and nothing left to answer
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      // Released for the length of the job: a job serves a whole connection, and holding the lock
      // would stop new connections from being queued and other workers from taking them.
      lock.unlock();
      fn();
      lock.lock();
    }
  }
  const size_t most_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stop_ = false;
};

// Gives UTC to the whole second and drops the rest: 1500 ms becomes 1970-01-01T00:00:01Z. gmtime_r
// fills a local tm, as many threads format dates at once.
std::string isoDate(int64_t ms) {
  const time_t t = static_cast<time_t>(ms / 1000);
  tm u{};
  gmtime_r(&t, &u);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &u);
  return buf;
}

// Accepts exactly 32 lowercase hex digits; uppercase is refused. Callers use it to turn down a
// malformed id before asking the store about it.
bool runIdShape(const std::string& id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Each input character is replaced once, so the ampersands this adds are not escaped again. Both
// kinds of quote are covered, which lets the result stand inside an attribute as well as in text.
std::string html(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Works on bytes, so a two-byte UTF-8 letter becomes two escapes: C3 A9 gives %C3%A9, and a space
// gives %20.
std::string urlPart(std::string_view s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: as a signed char, one above 127 would shift to a negative number
  // and index outside the digit table.
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(d[c >> 4]);
      out.push_back(d[c & 15]);
    }
  }
  return out;
}

void sendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // The replace handler puts a substitute character where a text is not valid UTF-8. The default
  // handler would throw, and an error message quoting bad input could then not be sent.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// Errors share one shape: a short code for programs and a message for people.
void sendError(httplib::Response& res, int status, const std::string& code,
               const std::string& message) {
  sendJson(res, status, {{"error", code}, {"message", message}});
}

// A request refused on the way: the status, the code and the message.
struct Refusal {
  // Thrown from anywhere inside a route, also from a page being made for the cache, and turned
  // into the reply by the route wrapper.
  int status;
  std::string code, message;
};

json entryJson(const BoardEntry& e) {
  return {{"rank", e.rank},     {"name", e.name},
          {"score", e.score},   {"date", isoDate(e.uploadedMs)},
          {"frames", e.frames}, {"run", e.run}};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Metrics: request latencies by route, kept here; the queue, the verifications and the refusals
// are the store's, so that every verifier process counts.

class Metrics {
 public:
  // Upper limits in seconds, in ascending order. Slower requests than the last one show only in
  // the total count.
  static constexpr double kBuckets[] = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                        0.1,   0.25,   0.5,   1,    2.5};
  void request(const std::string& route, int status, double seconds) {
    std::lock_guard lock(m_);
    Route& r = routes_[route];
    // Buckets are cumulative, as the Prometheus format wants: a request of 0.03 s is counted in
    // 0.05 and the five larger ones, not just in the nearest.
    for (size_t i = 0; i < std::size(kBuckets); ++i)
      if (seconds <= kBuckets[i]) ++r.buckets[i];
    ++r.count;
    r.sum += seconds;
    ++statuses_[{route, status}];
  }
  void verified(bool ok) {
    std::lock_guard lock(m_);
    ++(ok ? verified_ : refused_);
  }
  // Asks the store first and takes the lock afterwards, so a slow store does not hold up the
  // requests that are recording their times.
  std::string text(Storage& store, int64_t nowMs) {
    std::ostringstream o;
    bool up = true;
    int64_t depth = 0, lastMinute = 0;
    std::vector<std::pair<std::string, int64_t>> refusals;
    try {
      depth = store.queueDepth();
      lastMinute = store.settledSince(nowMs - 60000);
      refusals = store.refusalCounts();
    } catch (const StorageDown&) {
      // The page is still given when the store is down: the gauge reads 0, values not read stay at
      // zero or empty, and this process's own counters follow as usual.
      up = false;
    }
    o << "# HELP svboard_storage_up Whether the store answers.\n# TYPE svboard_storage_up gauge\n"
      << "svboard_storage_up " << (up ? 1 : 0) << "\n";
    o << "# HELP svboard_queue_depth Uploaded runs waiting for a verifier.\n"
         "# TYPE svboard_queue_depth gauge\nsvboard_queue_depth "
      << depth << "\n";
    // The store is asked for the runs settled in the past 60 s, so 120 of them show as 2 per
    // second.
    o << "# HELP svboard_verifications_per_second Runs settled in the last minute, per second, "
         "by every verifier.\n# TYPE svboard_verifications_per_second gauge\n"
         "svboard_verifications_per_second "
      << static_cast<double>(lastMinute) / 60.0 << "\n";
    o << "# HELP svboard_refusals Refused runs in the store, by reason.\n"
         "# TYPE svboard_refusals gauge\n";
    for (auto& [code, n] : refusals)
      o << "svboard_refusals{reason=\"" << code << "\"} " << n << "\n";
    std::lock_guard lock(m_);
    o << "# HELP svboard_verifications_total Runs settled by this process's verifiers.\n"
         "# TYPE svboard_verifications_total counter\n"
      << "svboard_verifications_total{result=\"verified\"} " << verified_ << "\n"
      << "svboard_verifications_total{result=\"refused\"} " << refused_ << "\n";
    o << "# HELP svboard_requests_total Requests answered, by route and status.\n"
         "# TYPE svboard_requests_total counter\n";
    for (auto& [k, n] : statuses_)
      o << "svboard_requests_total{route=\"" << k.first << "\",status=\"" << k.second << "\"} " << n
        << "\n";
    o << "# HELP svboard_request_seconds Time to answer a request, by route.\n"
         "# TYPE svboard_request_seconds histogram\n";
    for (auto& [name, r] : routes_) {
      for (size_t i = 0; i < std::size(kBuckets); ++i)
        o << "svboard_request_seconds_bucket{route=\"" << name << "\",le=\"" << kBuckets[i]
          << "\"} " << r.buckets[i] << "\n";
      // The last bucket has no upper limit, so it has to equal the count of all requests on the
      // route.
      o << "svboard_request_seconds_bucket{route=\"" << name << "\",le=\"+Inf\"} " << r.count
        << "\n";
      o << "svboard_request_seconds_sum{route=\"" << name << "\"} " << r.sum << "\n";
      o << "svboard_request_seconds_count{route=\"" << name << "\"} " << r.count << "\n";
    }
    return o.str();
  }

 private:
  struct Route {
    uint64_t buckets[std::size(kBuckets)]{};
    uint64_t count = 0;
    double sum = 0;
  };
  std::mutex m_;
  std::map<std::string, Route> routes_;
  // Keyed by route and status together. Only names given to the route wrapper appear, never raw
  // paths, so clients cannot add entries to the map by asking for many paths.
  std::map<std::pair<std::string, int>, uint64_t> statuses_;
  uint64_t verified_ = 0, refused_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Rate limits: a bucket of tokens per key or address and action, refilled evenly over the hour.

struct BoardServer::Limiter {
  struct Bucket {
    // A fraction is kept between calls, so slow refills add up instead of being rounded away.
    double tokens;
    int64_t atMs;
  };
  std::mutex m;
  std::map<std::string, Bucket> buckets;
  int64_t prunedMs = 0;

  // Takes a token; false when the bucket is empty. `burst` tokens at most are kept.
  bool take(const std::string& id, double perHour, double burst, int64_t now) {
    // A rate of zero or less means no limit, and no bucket is made.
    if (perHour <= 0) return true;
    std::lock_guard lock(m);
    // Going through the whole map happens at most once in ten minutes, as it is done under the
    // lock that each limited request needs.
    if (now - prunedMs > 600000) {
      // Buckets full again are as good as none: drop them so the map stays small.
      for (auto it = buckets.begin(); it != buckets.end();)
        if (it->second.tokens + static_cast<double>(now - it->second.atMs) * perHour / 3.6e6 >=
            burst)
          it = buckets.erase(it);
        else
          ++it;
      prunedMs = now;
    }
    // An id not seen before starts with a full bucket; one already there is left as it is.
    auto [it, fresh] = buckets.try_emplace(id, Bucket{burst, now});
    Bucket& b = it->second;
    // One hour is 3.6e6 ms, so at 60 per hour a wait of 60000 ms brings 60000 * 60 / 3.6e6 = 1
    // token. The cap keeps a long silence from saving up more than the burst.
    b.tokens = std::min(burst, b.tokens + static_cast<double>(now - b.atMs) * perHour / 3.6e6);
    // Moved on even when the request is then refused, since the refill up to now is already in
    // tokens and would otherwise be added twice.
    b.atMs = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
  }
};

// ---------------------------------------------------------------------------------------------

VerifierPool::VerifierPool(Storage& store, const Verifier& verifier, std::function<int64_t()> nowMs,
                           Metrics* metrics)
    : store_(store), verifier_(verifier), now_(std::move(nowMs)), metrics_(metrics) {}

// Threads must be joined before the members they use go away. stop() leaves the list empty, so an
// earlier call to it does no harm here.
VerifierPool::~VerifierPool() { stop(); }

void VerifierPool::start(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

// Waits for the verifications in hand to end; runs still queued stay in the store. stop_ is not
// cleared, so threads started afterwards would return at once.
void VerifierPool::stop() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
  threads_.clear();
}

// Counts the wakes rather than setting a flag, so that a thread can tell whether one came while it
// was busy.
void VerifierPool::wake() {
  {
    std::lock_guard lock(m_);
    ++wakes_;
  }
  cv_.notify_one();
}

// Takes one run from claim to verdict on the calling thread and returns false when there was none
// to claim. A StorageDown from any of the store calls goes on to the caller.
bool VerifierPool::one() {
  // A verifier that dies holding a run gives it up when its lease runs out: long enough for
  // the slowest verification the CPU budget allows.
  constexpr int64_t kLeaseMs = 10 * 60 * 1000;
  constexpr int kMaxAttempts = 3;
  auto job = store_.claim(now_(), kLeaseMs);
  if (!job) return false;
  Verdict v;
  // A run claimed with an attempt count of 1 to 3 is checked; from 4 on it is settled as refused
  // without running the verifier again.
  if (job->attempts > kMaxAttempts) {
    // Verifiers died on it (or failed) each time: the run is settled rather than tried forever.
    v.code = "server";
    v.reason = "the server could not verify it (" + std::to_string(kMaxAttempts) + " attempts)";
  } else {
    v = verifier_.check(job->run, job->replay, store_.bestScoreOf(job->run.key));
  }
  // The verdict is stored before it is counted or announced: whoever reads the board because of
  // onVerified must find the run there. If storing throws, neither of the two happens.
  store_.finish(job->run.id, v.verified, v.code, v.reason, v.score, v.frames, now_());
  if (metrics_) metrics_->verified(v.verified);
  if (v.verified && onVerified) onVerified();
  return true;
}

// Empties the queue on the calling thread without the pool's threads and returns how many runs
// were settled, refused ones included.
int VerifierPool::drain() {
  int n = 0;
  while (one()) ++n;
  return n;
}

void VerifierPool::loop() {
  uint64_t seen = 0;
  while (true) {
    {
      std::lock_guard lock(m_);
      if (stop_) return;
      // Noted before the store is asked. A wake that arrives while one() is finding the queue
      // empty makes wakes_ differ from seen, so the wait below ends at once instead of missing
      // that run.
      seen = wakes_;
    }
    bool worked = false;
    try {
      worked = one();
    } catch (const StorageDown&) {
      worked = false;  // wait and try again
    } catch (const std::exception& e) {
      // Any other failure is logged and the thread lives on. As worked stays false, it waits
      // before the next try rather than failing in a tight loop.
      std::fprintf(stderr, "star-volley-board: verifier: %s\n", e.what());
    }
    // After a settled run it looks for another straight away, so a full queue is worked off
    // without pauses; stop_ is still checked between runs.
    if (worked) continue;
    std::unique_lock lock(m_);
    // Other processes queue runs too: look again now and then even when nobody wakes us.
    cv_.wait_for(lock, std::chrono::milliseconds(500), [&] { return stop_ || wakes_ != seen; });
  }
}

// ---------------------------------------------------------------------------------------------
// Board pages kept in memory. A version's board changes only when one of its runs is verified
// (runs are never taken off it), so the store's count of its verified runs says whether a page
// made earlier is still the board: the counts are read again at most `ttl` after they were read
// (every process sharing the store verifies runs), and at once when this process verified one.
// While one request reads a page again, the others are answered the one before it.

class BoardServer::Cache {
 public:
  struct Counts {
    std::map<std::string, int64_t> runs;  // verified runs by version
    std::string newest;                   // the newest version with a verified run
    // A version the store did not list counts as having 0 verified runs.
    int64_t of(const std::string& version) const {
      auto it = runs.find(version);
      return it == runs.end() ? 0 : it->second;
    }
  };

  explicit Cache(int ttlMs) : ttl_(std::chrono::milliseconds(ttlMs)) {}

  // Does not drop the kept counts; it only makes them out of date, so the next call to counts()
  // reads them again or waits for a reader.
  void changed() {
    std::lock_guard lock(m_);
    ++changes_;
  }

  // Lets one request at a time read the counts. Within the time limit the kept ones are returned;
  // past it, the first caller reads and the others get the old ones, unless a run was verified
  // here since, in which case they wait for the new ones.
  std::shared_ptr<const Counts> counts(Storage& store) {
    // A time limit of zero or less turns the cache off: each call reads the store.
    if (ttl_.count() <= 0) return read(store);
    std::unique_lock lock(m_);
    for (;;) {
      const bool current = counts_ && basis_ == changes_;
      if (current && Clock::now() - readAt_ < ttl_) return counts_;
      if (!reading_) break;
      // Another request is reading them: counts past their time do meanwhile, but not counts
      // from before a run this process verified.
      if (current) return counts_;
      // After waking, everything is checked again from the top: the read may have failed, or
      // another run may have been verified while it went on.
      read_.wait(lock);
    }
    reading_ = true;
    // Both the change number and the time are taken before the read. If changed() is called during
    // it, basis no longer equals changes_, and the result is not taken as current by the next
    // caller.
    const uint64_t basis = changes_;
    const auto at = Clock::now();
    // The store is read without the lock, so requests that can use the kept counts are answered
    // meanwhile.
    lock.unlock();
    std::shared_ptr<const Counts> fresh;
    try {
      fresh = read(store);
    } catch (...) {
      lock.lock();
      // A failed read must clear the flag and wake the waiters, or they would wait for good. One
      // of them then tries the read itself.
      reading_ = false;
      read_.notify_all();
      throw;
    }
    lock.lock();
    reading_ = false;
    counts_ = fresh;
    basis_ = basis;
    readAt_ = at;
    read_.notify_all();
    return fresh;
  }

  // The page kept under `key` when it was made at `runs` verified runs of its version or
  // later; otherwise make() makes it (and throws what it throws).
  std::shared_ptr<const std::string> page(const std::string& key, int64_t runs,
                                          const std::function<std::string()>& make) {
    // With the cache off, every request makes its own page and none is kept.
    if (ttl_.count() <= 0) return std::make_shared<const std::string>(make());
    {
      std::unique_lock lock(m_);
      for (;;) {
        auto it = pages_.find(key);
        if (it == pages_.end()) {
          // Pages being made are left in the map, since their makers come back to clear the flag
          // and other requests may be waiting on them. The rest go, and requests still sending one
          // keep it alive through its shared pointer.
          if (pages_.size() >= kMostPages) {
            // Many different pages asked for (deep offsets, many names): start again.
            for (auto p = pages_.begin(); p != pages_.end();)
              p = p->second.making ? std::next(p) : pages_.erase(p);
          }
          break;
        }
        const Page& p = it->second;
        // A page is good when made at this count or a later one. An older page is given out only
        // while another request remakes it: with a page from 5 runs and a count of 6, the first
        // caller remakes it and those arriving meanwhile get the old one.
        if (p.body && (p.runs >= runs || p.making)) return p.body;
        if (!p.making) break;
        // Another request is making this page's first answer: it is everyone's.
        made_.wait(lock);
      }
      // Set under the same lock as the search above, so only one request at a time makes a given
      // page. For a key not yet kept this also creates the entry.
      pages_[key].making = true;
    }
    std::shared_ptr<const std::string> body;
    try {
      body = std::make_shared<const std::string>(make());
    } catch (...) {
      std::lock_guard lock(m_);
      // An earlier body stays and can still be given out. Waiters of a first page find no body and
      // no maker, and one of them takes over.
      pages_[key].making = false;
      made_.notify_all();
      throw;
    }
    std::lock_guard lock(m_);
    Page& p = pages_[key];
    p.making = false;
    if (!p.body || p.runs <= runs) {
      p.body = body;
      // The count was read before the page was made, so the page may already show more runs than
      // this says. It is then remade once the count moves on, which costs a little work but leaves
      // no old page standing.
      p.runs = runs;
    }
    made_.notify_all();
    return body;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMostPages = 1024;  // pages of 100 entries: about 25 MB at most
  struct Page {
    std::shared_ptr<const std::string> body;
    // Below any real count, because a version without runs has 0.
    int64_t runs = -1;
    bool making = false;
  };

  // Reads all versions in one call. Versions with no verified run keep their count but are not
  // candidates for the newest, so the default board is not an empty one while another has runs.
  static std::shared_ptr<const Counts> read(Storage& store) {
    auto c = std::make_shared<Counts>();
    std::vector<std::string> versions;
    for (auto& [version, runs] : store.boardTotals()) {
      c->runs[version] = runs;
      if (runs > 0) versions.push_back(version);
    }
    c->newest = newest(versions);
    return c;
  }

  const Clock::duration ttl_;
  std::mutex m_;
  std::condition_variable read_, made_;
  std::shared_ptr<const Counts> counts_;
  // How many times changed() was called, and that number as it stood when counts_ was read; the
  // counts are current while the two are equal.
  uint64_t changes_ = 0, basis_ = 0;
  Clock::time_point readAt_;
  bool reading_ = false;
  std::map<std::string, Page> pages_;
};

// ---------------------------------------------------------------------------------------------

BoardServer::BoardServer(Storage& store, const Verifier& verifier, ServerOptions opts)
    : store_(store),
      verifier_(verifier),
      opts_(std::move(opts)),
      http_(std::make_unique<Http>()),
      metrics_(std::make_unique<Metrics>()),
      limiter_(std::make_unique<Limiter>()),
      cache_(std::make_unique<Cache>(opts_.boardCacheMs)) {
  if (!opts_.nowMs) opts_.nowMs = systemNowMs;
  // A pool of zero threads would accept connections and answer none, so there is at least one.
  const int threads = std::max(1, opts_.threads);
  // The library calls this when it starts to listen and owns the pool it gets, hence the plain
  // new.
  http_->new_task_queue = [threads] { return new GrowingPool(static_cast<size_t>(threads)); };
  http_->set_read_timeout(opts_.readTimeoutSeconds, 0);
  http_->set_write_timeout(opts_.readTimeoutSeconds, 0);
  http_->set_keep_alive_timeout(opts_.idleTimeoutSeconds);
  http_->set_keep_alive_max_count(1000);
  http_->set_tcp_nodelay(true);
  // The largest body any request may have is a replay; JSON bodies are held to less below.
  http_->set_payload_max_length(kReplayMaxBodyBytes);
  routes();
}

// Defined here because the Limiter and Cache types are complete only in this file, and destroying
// the pointers to them needs that.
BoardServer::~BoardServer() = default;

// Port 0 lets the system choose a free port; the return value is the port in use, or -1 on
// failure. The cast below holds because the constructor always makes an Http.
int BoardServer::bind(const std::string& host, int port) {
  const int bound =
      port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
  if (bound > 0) static_cast<Http&>(*http_).deepenBacklog();
  return bound;
}

void BoardServer::boardChanged() { cache_->changed(); }

// Serves on the calling thread and comes back only after stop() is called from another one, or on
// failure.
void BoardServer::run() { http_->listen_after_bind(); }
void BoardServer::stop() { http_->stop(); }

void BoardServer::routes() {
  using Req = httplib::Request;
  using Res = httplib::Response;
  auto now = [this] { return opts_.nowMs(); };

  // Every route: timed, counted, and a store that is down answered with 503.
  auto route = [this](const std::string& name, std::function<void(const Req&, Res&)> f) {
    // The wrapper's time covers the handler's work, not the sending of the reply. Recording comes
    // after the catches, so refused and failed requests are counted with the status they were
    // given.
    return [this, name, f = std::move(f)](const Req& req, Res& res) {
      const auto t0 = std::chrono::steady_clock::now();
      try {
        f(req, res);
      } catch (const Refusal& r) {
        sendError(res, r.status, r.code, r.message);
      } catch (const StorageDown& e) {
        // The client gets a general message while the details go to the log.
        sendError(res, 503, "storage-down", "the board's store cannot be reached; try again soon");
        std::fprintf(stderr, "star-volley-board: %s\n", e.what());
      } catch (const std::exception& e) {
        sendError(res, 500, "internal", "the server failed to answer this request");
        std::fprintf(stderr, "star-volley-board: %s %s: %s\n", req.method.c_str(), req.path.c_str(),
                     e.what());
      }
      // The library marks a status nobody set with -1. A handler that only set content means 200,
      // and the metrics should say so.
      if (res.status == -1) res.status = 200;
      metrics_->request(
          name, res.status,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    };
  };

  // The signing key of a request, or a refusal.
  auto signer = [now](const Req& req) {
    // The clock is in milliseconds and the signed time in seconds, hence the division. Method,
    // path and body are all part of the check, so a signature fits one request only.
    const SignCheck c = checkSignature(
        req.method, req.path, req.body, req.get_header_value("X-SV-Key"),
        req.get_header_value("X-SV-Time"), req.get_header_value("X-SV-Signature"), now() / 1000);
    if (c == SignCheck::missing)
      throw Refusal{401, "bad-signature",
                    "the request is not signed (X-SV-Key, X-SV-Time, X-SV-Signature)"};
    if (c == SignCheck::bad)
      throw Refusal{401, "bad-signature", "the request's signature does not match"};
    if (c == SignCheck::stale)
      throw Refusal{401, "stale-request",
                    "the request's time is more than 300 s from the server's clock"};
    return req.get_header_value("X-SV-Key");
  };
  auto jsonBody = [](const Req& req) {
    if (req.body.size() > kJsonMaxBytes) throw Refusal{413, "too-large", "the body is over 16 KB"};
    // Parsing without exceptions gives a discarded value for broken JSON, which is not an object
    // either, so both cases end in the same refusal.
    json j = json::parse(req.body, nullptr, false);
    if (!j.is_object()) throw Refusal{400, "bad-request", "the body is not a JSON object"};
    return j;
  };
  // An address gets ten times what a key gets, as many players can share one. At 60 per hour a key
  // has a burst of 6 and an address 600 per hour with a burst of 60; at 20 per hour the key's
  // burst would be 2 and is raised to 3.
  auto limit = [this, now](const Req& req, const std::string& action, const std::string& key,
                           double perHour) {
    // A short burst is allowed: a few at once, then the hourly pace.
    const double burst = std::max(3.0, perHour / 10);
    std::string addr = req.remote_addr;
    // Behind a proxy on the same machine every connection comes from loopback, and all clients
    // would share one bucket. The header is believed only from there and only when the option is
    // on, as any client can send it.
    if (opts_.trustProxy && (addr == "127.0.0.1" || addr == "::1") && req.has_header("X-Real-IP"))
      addr = req.get_header_value("X-Real-IP");
    // Called twice a request: first for the address (no key yet), then for the key.
    if (key.empty() ? !limiter_->take(action + "|a|" + addr, perHour * 10, burst * 10, now())
                    : !limiter_->take(action + "|k|" + key, perHour, burst, now()))
      throw Refusal{429, "too-many", "too many requests of this kind; try again later"};
  };
  // An empty text passes; a missing field, a number or null is refused with the field's name.
  auto field = [](const json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_string())
      throw Refusal{400, "bad-request",
                    std::string("the body's '") + name + "' is missing or not a text"};
    return it->get<std::string>();
  };

  http_->Post(
      "/api/v1/players", route("players", [=, this](const Req& req, Res& res) {
        // The address pays before the signature is checked, so unsigned requests are limited too.
        // The key pays only after it, so nobody can use up the tokens of a key that is not theirs.
        limit(req, "register", "", opts_.limits.registrationsPerHour);
        const std::string key = signer(req);
        limit(req, "register", key, opts_.limits.registrationsPerHour);
        const json j = jsonBody(req);
        const std::string name = field(j, "name");
        if (!validBoardName(name))
          throw Refusal{
              400, "bad-name",
              "a name is 1 to 12 characters, no control characters, no spaces at either end"};
        std::string held;
        // The store makes the decision, and fills held with the name in the way for the two
        // conflicts. Repeating a registration gives 200 instead of 201, so a client that lost the
        // first reply can simply send it again.
        switch (store_.registerPlayer(key, name, foldName(name), now(), held)) {
          case Registered::created:
            sendJson(res, 201, {{"player", name}, {"key", key}});
            return;
          case Registered::same:
            sendJson(res, 200, {{"player", name}, {"key", key}});
            return;
          case Registered::nameTaken:
            throw Refusal{409, "name-taken", "the name \"" + held + "\" is taken"};
          case Registered::keyHasName:
            throw Refusal{409, "key-has-name", "this key already holds the name \"" + held + "\""};
        }
      }));

  http_->Post("/api/v1/runs", route("runs_start", [=, this](const Req& req, Res& res) {
                limit(req, "run", "", opts_.limits.runsPerHour);
                const std::string key = signer(req);
                limit(req, "run", key, opts_.limits.runsPerHour);
                const json j = jsonBody(req);
                const std::string version = field(j, "version"), content = field(j, "content");
                if (version.empty() || version.size() > 32)
                  throw Refusal{400, "bad-request", "the body's 'version' is not a version"};
                const auto player = store_.playerOf(key);
                if (!player)
                  throw Refusal{403, "not-registered", "this key has no name on the board"};
                // A replay is only worth checking against the same game content, so a mismatch is
                // refused before the run is played. The client's text is cut to 64 bytes in the
                // message.
                if (content != verifier_.content())
                  throw Refusal{409, "other-content",
                                "this server plays version " SV_VERSION " with content " +
                                    verifier_.content() + ", not version " + version +
                                    " with content " + content.substr(0, 64)};
                RunRecord r;
                r.id = newRunId();
                r.key = key;
                // The server picks the seed and stores it with the run, so a player cannot choose
                // a favourable one.
                r.seed = newSeed();
                r.version = version;
                r.content = content;
                r.startedMs = now();
                store_.createRun(r);
                sendJson(res, 201, {{"run", r.id}, {"seed", r.seed}, {"version", r.version}});
              }));

  http_->Put(
      R"(/api/v1/runs/([^/]+))", route("runs_upload", [=, this](const Req& req, Res& res) {
        limit(req, "upload", "", opts_.limits.uploadsPerHour);
        const std::string key = signer(req);
        const std::string id = req.matches[1];
        if (req.body.size() > kReplayMaxBodyBytes)
          throw Refusal{413, "too-large", "a replay is at most 8 MiB"};
        // The path pattern takes any text, so the shape is checked first: a malformed id gets the
        // same 404 as an unknown one and never reaches the store.
        const auto run = runIdShape(id) ? store_.run(id) : std::nullopt;
        if (!run) throw Refusal{404, "unknown-run", "there is no run " + id.substr(0, 64)};
        if (run->key != key)
          throw Refusal{403, "not-your-run", "this run was started by another key"};
        // Taken only after the run is known to belong to this key, so mistaken ids cost the
        // address a token but not the key.
        limit(req, "upload", key, opts_.limits.uploadsPerHour);
        switch (store_.upload(id, req.body, sha256Hex(req.body), now())) {
          case Uploaded::queued:
            // Only a newly queued replay wakes the verifiers. The same bytes sent again fall to
            // the next case and get the same 202, so an upload can be repeated after a lost reply.
            if (onQueued) onQueued();
            [[fallthrough]];
          case Uploaded::same:
            sendJson(res, 202, {{"run", id}, {"status", "queued"}});
            return;
          case Uploaded::other:
            throw Refusal{409, "already-uploaded", "another replay was already taken for this run"};
          case Uploaded::notStarted:
            throw Refusal{404, "unknown-run", "there is no run " + id};
        }
      }));

  http_->Get(
      R"(/api/v1/runs/([0-9a-f]{32}))", route("runs_get", [this](const Req& req, Res& res) {
        const auto run = store_.run(req.matches[1]);
        if (!run)
          throw Refusal{404, "unknown-run", "there is no run " + std::string(req.matches[1])};
        json j = {{"run", run->id},
                  {"player", run->player},
                  {"status", run->status},
                  {"version", run->version}};
        if (run->status == "refused") j["reason"] = run->reason;
        if (run->status == "verified") {
          j["score"] = run->score;
          j["frames"] = run->frames;
          j["date"] = isoDate(run->uploadedMs);
          int64_t total = 0;
          // Asks for zero entries, as only the total is wanted.
          store_.board(run->version, 0, 0, total);
          j["rank"] = store_.rank(run->id).value_or(0);
          j["of"] = total;
        }
        sendJson(res, 200, j);
      }));

  http_->Get(R"(/api/v1/runs/([0-9a-f]{32})/replay)",
             route("runs_replay", [this](const Req& req, Res& res) {
               const std::string id = req.matches[1];
               const auto run = store_.run(id);
               // A run that is waiting or refused gets the same answer as one that does not exist,
               // so only replays on the board can be fetched.
               if (!run || run->status != "verified")
                 throw Refusal{404, "unknown-run", "there is no verified run " + id};
               auto bytes = store_.replay(id);
               if (!bytes) throw Refusal{404, "unknown-run", "there is no verified run " + id};
               res.set_header("Content-Disposition", "attachment; filename=\"run-" + id + ".svr\"");
               res.set_content(std::move(*bytes), "application/octet-stream");
             }));

  // ?version=&offset=&limit=&after= with the defaults; a bad number or cursor is refused.
  struct BoardQuery {
    std::string version, after;
    int64_t offset = 0, limit = 0;
    int64_t runs = 0;  // the version's verified runs, as last counted
    // The line breaks keep the parts apart, so offset 1 with limit 10 differs from offset 11 with
    // limit 0. The route is included because the same query gives JSON on one and HTML on another.
    // The run count is left out, so a newer page replaces the old one.
    std::string key(const char* route) const {
      return std::string(route) + "\n" + version + "\n" + std::to_string(offset) + "\n" +
             std::to_string(limit) + "\n" + after;
    }
  };
  auto boardQuery = [this](const Req& req, int64_t defLimit) {
    BoardQuery q;
    const auto counts = cache_->counts(store_);
    q.version = req.get_param_value("version");
    // Without a version the newest one with a verified run is shown, and on a board with no runs
    // at all the server's own version.
    if (q.version.empty()) q.version = counts->newest;
    if (q.version.empty()) q.version = SV_VERSION;
    q.runs = counts->of(q.version);
    auto number = [&](const char* name, int64_t def, int64_t lo, int64_t hi) {
      const std::string v = req.get_param_value(name);
      if (v.empty()) return def;
      int64_t n = 0;
      for (char c : v) {
        // Testing n before each further digit keeps it from overflowing on a long text. With a
        // highest value of 100, "10000" is refused at its fifth digit, when n is 1000; "1000" ends
        // the loop and is refused by the check after it.
        if (c < '0' || c > '9' || n > hi)
          throw Refusal{400, "bad-request",
                        std::string("'") + name + "' is not a number from " + std::to_string(lo) +
                            " to " + std::to_string(hi)};
        n = n * 10 + (c - '0');
      }
      if (n < lo || n > hi)
        throw Refusal{400, "bad-request",
                      std::string("'") + name + "' is not a number from " + std::to_string(lo) +
                          " to " + std::to_string(hi)};
      return n;
    };
    q.offset = number("offset", 0, 0, 1000000000);
    q.limit = number("limit", defLimit, 1, 100);
    q.after = req.get_param_value("after");
    if (!q.after.empty()) {
      if (!runIdShape(q.after))
        throw Refusal{400, "bad-request", "'after' is not a run id (32 hex digits)"};
      // Both say where the page starts, so giving the two together is refused, even when the
      // offset is 0.
      if (req.has_param("offset"))
        throw Refusal{400, "bad-request", "'after' and 'offset' are not given together"};
    }
    return q;
  };
  // A page of the board: from the offset, or after the run `after` names.
  auto boardPage = [this](const BoardQuery& q, int64_t& total) {
    if (q.after.empty()) return store_.board(q.version, q.offset, q.limit, total);
    // A cursor names a run instead of a position, so runs that enter higher up do not shift the
    // next page. No result means the run is not on this version's board; the refusal passes
    // through the cache, which keeps no page for it.
    auto page = store_.boardAfter(q.version, q.after, q.limit, total);
    if (!page)
      throw Refusal{400, "bad-request",
                    "'after' is not a verified run of version " + q.version.substr(0, 32)};
    return *page;
  };

  http_->Get("/api/v1/board", route("board", [=, this](const Req& req, Res& res) {
               const BoardQuery q = boardQuery(req, 10);
               const auto body = cache_->page(q.key("board"), q.runs, [&] {
                 int64_t total = 0;
                 json entries = json::array();
                 // The next cursor needs a full page whose last rank is below the total. With 25
                 // runs and a limit of 10, the first page ends at rank 10 and names its last run;
                 // the third has 5 entries and gives null.
                 const auto page = boardPage(q, total);
                 for (const BoardEntry& e : page) entries.push_back(entryJson(e));
                 // The cursor of the next page, while there is one.
                 const bool more = !page.empty() && page.back().rank < total &&
                                   static_cast<int64_t>(page.size()) == q.limit;
                 return json{{"version", q.version},
                             {"total", total},
                             {"entries", entries},
                             {"next", more ? json(page.back().run) : json(nullptr)}}
                     .dump(-1, ' ', false, json::error_handler_t::replace);
               });
               res.set_content(*body, "application/json");
             }));

  http_->Get(
      R"(/api/v1/board/around/([^/]+))", route("board_around", [=, this](const Req& req, Res& res) {
        // Here the limit is the number of entries on each side of the player, not the size of the
        // page.
        const BoardQuery q = boardQuery(req, 5);
        // The folded name goes into the page key, so spellings that fold to the same text share
        // one page.
        const std::string fold = foldName(req.matches[1].str());
        const auto body = cache_->page(q.key("around") + "\n" + fold, q.runs, [&] {
          json player = nullptr, entries = json::array();
          int64_t total = 0;
          if (auto best = store_.bestRunOf(fold, q.version)) {
            const int64_t rank = store_.rank(*best).value_or(1);
            // Ranks start at 1 and offsets at 0. For rank 12 and limit 5, from is 6 and 11 entries
            // are read, ranks 7 to 17; for rank 2, from stops at 0 and 7 are read, ranks 1 to 7.
            const int64_t from = std::max<int64_t>(0, rank - 1 - q.limit);
            for (const BoardEntry& e :
                 store_.board(q.version, from, rank - from + q.limit, total)) {
              entries.push_back(entryJson(e));
              if (e.run == *best) player = entryJson(e);
            }
          } else {
            // A name with no run on this version is not an error: player stays null and the list
            // empty, but the total is still given.
            store_.board(q.version, 0, 0, total);
          }
          return json{
              {"version", q.version}, {"total", total}, {"player", player}, {"entries", entries}}
              .dump(-1, ' ', false, json::error_handler_t::replace);
        });
        res.set_content(*body, "application/json");
      }));

  http_->Get("/healthz", route("healthz", [this](const Req&, Res& res) {
               try {
                 store_.ping();
                 res.set_content("ok\n", "text/plain");
               } catch (const StorageDown&) {
                 // Caught here rather than in the route wrapper so the reply stays plain text. The
                 // error handler leaves it alone because the body is not empty.
                 res.status = 503;
                 res.set_content("storage down\n", "text/plain");
               }
             }));

  // The game in a browser, from the same address as the board its runs go to.
  if (!opts_.webDir.empty()) {
    // Browsers compile a module while it downloads only if it comes with this type.
    http_->set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
    http_->set_file_extension_and_mimetype_mapping("data", "application/octet-stream");
    // A wrong folder is reported but does not stop the server; the board works without the game.
    if (!http_->set_mount_point("/play", opts_.webDir))
      std::fprintf(stderr, "star-volley-board: --web %s is not a folder; no /play\n",
                   opts_.webDir.c_str());
  }

  http_->Get("/metrics", route("metrics", [=, this](const Req&, Res& res) {
               res.set_content(metrics_->text(store_, now()), "text/plain; version=0.0.4");
             }));

  http_->Get(
      "/", route("page", [=, this](const Req& req, Res& res) {
        const BoardQuery q = boardQuery(req, 100);
        // Only the making of the HTML is cached; the query is checked on every request before it.
        const auto body = cache_->page(q.key("page"), q.runs, [&] {
          int64_t total = 0;
          const std::string& version = q.version;
          const auto entries = boardPage(q, total);
          std::string h =
              "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
              "<title>Star Volley world board</title><style>"
              "body{font-family:sans-serif;background:#0b1030;color:#e8ecff;margin:2em "
              "auto;max-width:52em;padding:0 1em}"
              "h1{color:#ffe070;font-weight:normal}table{border-collapse:collapse;width:100%}"
              "th,td{padding:.35em .6em;text-align:left;border-bottom:1px solid #2a3270}"
              "th{color:#9aa3d0;font-weight:normal}.n{text-align:right;font-variant-numeric:"
              "tabular-nums}"
              "a{color:#8fd0ff}p.note{color:#9aa3d0}</style></head><body>\n"
              "<h1>Star Volley world board</h1>\n<p class=\"note\">Version " +
              html(version) + ": " + std::to_string(total) +
              (total == 1 ? " verified run" : " verified runs") +
              ". Every score here was played again by the server, frame for frame.</p>\n";
          if (!opts_.webDir.empty())
            h +=
                "<p><a href=\"/play/\">Play Star Volley in your browser</a>: its runs come to this "
                "board too.</p>\n";
          if (entries.empty()) {
            h += "<p>No verified runs yet.</p>\n";
          } else {
            h +=
                "<table><thead><tr><th class=\"n\">Rank</th><th>Name</th><th class=\"n\">Score</th>"
                "<th>Date</th><th class=\"n\">Time</th>"
                "<th>Replay</th></tr></thead><tbody>\n";
            for (const BoardEntry& e : entries) {
              char played[32];
              // Frames are counted at 60 a second, so 3600 make a minute: 5430 frames give 1
              // minute and 5430 / 60 % 60 = 30 seconds, shown as 1:30. Minutes run on past 59.
              std::snprintf(played, sizeof played, "%llu:%02llu",
                            static_cast<unsigned long long>(e.frames / 3600),
                            static_cast<unsigned long long>(e.frames / 60 % 60));
              // Player names are free text and must go through html(). The date is cut to its
              // first 10 characters, the day.
              h += "<tr><td class=\"n\">" + std::to_string(e.rank) + "</td><td>" + html(e.name) +
                   "</td><td class=\"n\">" + std::to_string(e.score) + "</td><td>" +
                   html(isoDate(e.uploadedMs).substr(0, 10)) + "</td><td class=\"n\">" + played +
                   "</td><td><a href=\"/api/v1/runs/" + html(e.run) + "/replay\" download=\"run-" +
                   html(e.run) + ".svr\">download</a></td></tr>\n";
            }
            h += "</tbody></table>\n";
          }
          // The link carries the last run as its cursor. The version is escaped twice, first for
          // the address and then for the attribute that holds it.
          if (!entries.empty() && entries.back().rank < total)
            h += "<p><a href=\"/?version=" + html(urlPart(version)) +
                 "&amp;after=" + html(entries.back().run) + "\">more</a></p>\n";
          h += "<p class=\"note\">Watch a run: <code>star-volley --replay "
               "run-&lt;id&gt;.svr</code></p>\n"
               "</body></html>\n";
          return h;
        });
        res.set_content(*body, "text/html; charset=utf-8");
      }));

  // A JSON body over its limit is refused from its length, before it is read.
  // "/play" without its slash goes to "/play/", so the page's own files resolve under it (the
  // folder would answer it before any route could).
  http_->set_pre_routing_handler([web = !opts_.webDir.empty()](const Req& req, Res& res) {
    if (web && req.path == "/play") {
      res.set_redirect("/play/");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Only POST bodies are JSON; replays come by PUT and have the larger limit. A missing length
    // reads as an empty text and so as 0, which passes here and is caught later by jsonBody.
    if (req.method == "POST" && std::strtoull(req.get_header_value("Content-Length").c_str(),
                                              nullptr, 10) > kJsonMaxBytes) {
      sendError(res, 413, "too-large", "the body is over 16 KB");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Hands the request on to the mounted folder and the routes.
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // What no route answered, and bodies over the limit, as JSON errors too.
  http_->set_error_handler([](const Req&, Res& res) {
    // A route that refused a request has already written its error, which must not be replaced by
    // a general one.
    if (!res.body.empty()) return;
    if (res.status == 413)
      sendError(res, 413, "too-large", "the body is over the limit (replays 8 MiB, JSON 16 KB)");
    else if (res.status == 404)
      sendError(res, 404, "not-found", "no such page");
    else
      sendError(res, res.status, "bad-request", "the request could not be read");
  });
}

}  // namespace sv::board
