#pragma once
// The world board's HTTP server (docs/world-board-api.md) and the verifiers that settle the
// runs it queues.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/storage.h"
#include "server/verify.h"

namespace httplib {
class Server;
}

namespace sv::board {

// Requests a key, and an address, may make in an hour (0: no limit). An address gets ten times
// a key's share: players behind one address share it.
struct RateLimits {
  double registrationsPerHour = 10;
  double runsPerHour = 120;
  double uploadsPerHour = 120;
};

// Connections served at once by default: 32 for each core, and at least 256. A kept-alive
// connection holds a thread while it is open, so this is how many clients are answered side by
// side (the others wait for one to finish or idle out); the threads are made as they are needed.
int defaultThreads();

struct ServerOptions {
  int threads = defaultThreads();  // connections served at once
  int readTimeoutSeconds = 5;
  int idleTimeoutSeconds = 5;
  RateLimits limits;
  // Behind a reverse proxy on this machine: a request from a loopback address is counted
  // against the address in its X-Real-IP header (which the proxy sets), not the proxy's.
  bool trustProxy = false;
  // Board pages are answered from memory while the store's count of verified runs of their
  // version is unchanged, and that count is read again at most this long after it was last
  // read (at once after this process verifies a run: BoardServer::boardChanged). 0: every
  // read goes to the store.
  int boardCacheMs = 1000;
  // The game's browser build (scripts/web.sh makes build/web/), served at /play and linked from
  // the board's page. Empty: no /play.
  std::string webDir;
  // The clock, in Unix milliseconds (tests move it).
  std::function<int64_t()> nowMs;
};

int64_t systemNowMs();

// The largest body: a replay at the game's own limit.
inline constexpr size_t kReplayMaxBodyBytes = 8u << 20;

class Metrics;

// Plays queued runs on threads of their own until stopped: the threads of `serve`, and the
// whole of `verify`.
class VerifierPool {
 public:
  VerifierPool(Storage& store, const Verifier& verifier, std::function<int64_t()> nowMs,
               Metrics* metrics = nullptr);
  ~VerifierPool();
  void start(int threads);
  void stop();
  void wake();  // a run was queued
  // Told, on the verifier's thread, after each run it verified (set before start()).
  std::function<void()> onVerified;
  // Settles every queued run now, on this thread; returns how many (tests, `verify --once`).
  int drain();

 private:
  bool one();
  void loop();
  Storage& store_;
  const Verifier& verifier_;
  std::function<int64_t()> now_;
  Metrics* metrics_;
  std::vector<std::thread> threads_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  uint64_t wakes_ = 0;
};

class BoardServer {
 public:
  BoardServer(Storage& store, const Verifier& verifier, ServerOptions opts);
  ~BoardServer();
  // Binds HOST:PORT (port 0: any free one); returns the port, or -1.
  int bind(const std::string& host, int port);
  void run();   // serves until stop()
  void stop();  // from any thread
  // Told when a run is queued (the verifier threads wake).
  std::function<void()> onQueued;
  // A run was verified by this process: the board pages kept are read again at the next read.
  void boardChanged();
  Metrics& metrics() { return *metrics_; }

 private:
  void routes();
  Storage& store_;
  const Verifier& verifier_;
  ServerOptions opts_;
  std::unique_ptr<httplib::Server> http_;
  std::unique_ptr<Metrics> metrics_;
  struct Limiter;
  std::unique_ptr<Limiter> limiter_;
  class Cache;
  std::unique_ptr<Cache> cache_;
};

}  // namespace sv::board
