// star-volley-board: the world board server. `serve` answers the API and verifies runs on
// threads of its own, `verify` only verifies (any number of them, on any machine that reaches
// the store), `migrate` brings the store's schema up to date.
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "app/data_dirs.h"
#include "server/board_server.h"
#include "server/identity.h"

namespace fs = std::filesystem;
using namespace sv;
using namespace sv::board;

namespace {

// The defaults in this text are typed by hand; they must be changed together with Options,
// ServerOptions and the verifier counts chosen in main.
const char* kUsage =
    "usage: star-volley-board serve   [--db URL] [--listen ADDR] [--verifiers N] [--content DIR]\n"
    "                                 [--threads N] [--limit-registrations N] [--limit-runs N]\n"
    "                                 [--limit-uploads N] [--max-frames N] [--cpu-budget S]\n"
    "                                 [--trust-proxy] [--web DIR] [--board-cache-ms MS]\n"
    "       star-volley-board verify  [--db URL] [--verifiers N] [--content DIR] [--once]\n"
    "       star-volley-board migrate [--db URL]\n"
    "  --db URL      sqlite:PATH (default sqlite:star-volley-board.db) or postgresql://...\n"
    "  --listen ADDR HOST:PORT to serve plain HTTP on (default 127.0.0.1:8080)\n"
    "  --verifiers N threads verifying runs (serve: default 2, 0 for none; verify: default 1)\n"
    "  --threads N   connections served at once (default 32 a core, at least 256)\n"
    "  --board-cache-ms MS  how long board pages are answered from memory before the store is\n"
    "                asked whether they changed (default 1000; 0: every read asks the store)\n"
    "  --content DIR the game's content the runs are played with (default: the installed one)\n"
    "  --limit-*  N  per key and hour (an address gets ten times that; 0: no limit)\n"
    "  --trust-proxy count a loopback request against its X-Real-IP (behind nginx)\n"
    "  --web DIR     serve the game's browser build (build/web/) at /play\n"
    "  --max-frames N, --cpu-budget S  the longest run verified, the CPU time each may take\n";

// Starts out with the defaults, and parse overwrites only what the command line names. The server
// and limits members are handed on as they are to BoardServer and Verifier.
struct Options {
  std::string command;
  std::string db = "sqlite:star-volley-board.db";
  std::string host = "127.0.0.1";
  int port = 8080;
  // -1 means the flag was not given, because the default depends on the command; 0 is a real
  // choice.
  int verifiers = -1;
  std::string content;
  bool once = false;
  ServerOptions server;
  VerifyLimits limits;
};

// Reads the whole of v as a number within lo and hi, both included. Fractions pass, and callers
// that want an integer cut them off: --threads 2.9 gives 2.
bool number(const std::string& flag, const std::string& v, double lo, double hi, double& out,
            std::string& err) {
  char* end = nullptr;
  out = std::strtod(v.c_str(), &end);
  // An empty text has to be tested by itself, since strtod stops at its end just as it does after
  // a good number. The negated range test also refuses NaN, for which both comparisons are false.
  if (v.empty() || *end != 0 || !(out >= lo && out <= hi)) {
    err = flag + " " + v + ": expected a number from " + std::to_string(static_cast<long>(lo)) +
          " to " + std::to_string(static_cast<long>(hi));
    return false;
  }
  return true;
}

// Fills o from the arguments, left to right, so a repeated flag keeps its last value. On false,
// err holds the reason, which main prints with the usage. Flags are not matched to commands:
// --once is accepted with serve, where nothing reads it.
bool parse(int argc, char** argv, Options& o, std::string& err) {
  if (argc < 2) {
    err = "no command";
    return false;
  }
  o.command = argv[1];
  // These count as commands and return at once, so whatever follows them is not checked.
  if (o.command == "--help" || o.command == "-h" || o.command == "--version") return true;
  if (o.command != "serve" && o.command != "verify" && o.command != "migrate") {
    err = "unknown command '" + o.command + "'";
    return false;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        err = a + " needs a value";
        return false;
      }
      // Moves the loop's own index on, so the value is not read as a flag next. Any text is taken,
      // even one that begins with dashes.
      out = argv[++i];
      return true;
    };
    std::string v;
    double d = 0;
    if (a == "--once") {
      o.once = true;
    } else if (a == "--trust-proxy") {
      o.server.trustProxy = true;
    } else if (a == "--web") {
      if (!value(o.server.webDir)) return false;
    } else if (a == "--db") {
      if (!value(o.db)) return false;
    } else if (a == "--content") {
      if (!value(o.content)) return false;
    } else if (a == "--listen") {
      if (!value(v)) return false;
      // The last colon parts host from port, since an IPv6 address has colons of its own:
      // [::1]:8080 splits into [::1] and 8080.
      const size_t colon = v.rfind(':');
      if (colon == std::string::npos || colon == 0 ||
          !number("--listen", v.substr(colon + 1), 0, 65535, d, err)) {
        // Replaces the message number() may have left, so that every bad form of this flag gets
        // the same example.
        err = "--listen " + v + ": expected HOST:PORT, like 127.0.0.1:8080";
        return false;
      }
      o.host = v.substr(0, colon);
      // The brackets only serve to mark off the port; the host kept for bind is the bare address,
      // ::1 in the example above.
      if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']')
        o.host = o.host.substr(1, o.host.size() - 2);
      o.port = static_cast<int>(d);
    } else if (a == "--verifiers" || a == "--threads") {
      if (!value(v) ||
          !number(a, v, a == "--threads" ? 1 : 0, a == "--threads" ? 4096 : 256, d, err))
        return false;
      (a == "--threads" ? o.server.threads : o.verifiers) = static_cast<int>(d);
    } else if (a == "--limit-registrations" || a == "--limit-runs" || a == "--limit-uploads") {
      if (!value(v) || !number(a, v, 0, 1e9, d, err)) return false;
      (a == "--limit-registrations" ? o.server.limits.registrationsPerHour
       : a == "--limit-runs"        ? o.server.limits.runsPerHour
                                    : o.server.limits.uploadsPerHour) = d;
    } else if (a == "--board-cache-ms") {
      if (!value(v) || !number(a, v, 0, 60000, d, err)) return false;
      o.server.boardCacheMs = static_cast<int>(d);
    } else if (a == "--max-frames") {
      if (!value(v) || !number(a, v, 1, 60.0 * 60 * 60 * 24, d, err)) return false;
      o.limits.maxFrames = static_cast<uint64_t>(d);
    } else if (a == "--cpu-budget") {
      if (!value(v) || !number(a, v, 0.1, 86400, d, err)) return false;
      o.limits.cpuSeconds = d;
    } else {
      err = "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}

// The directory of the running program, from which the content is searched. Where /proc/self/exe
// cannot be read, argv0 is resolved against the current directory instead.
fs::path exeDir(const char* argv0) {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) p = fs::absolute(argv0, ec);
  return p.parent_path();
}

// The type the language lets a signal handler write; the waiting loops poll it.
volatile sig_atomic_t stopping = 0;

void onSignal(int) { stopping = 1; }

}  // namespace

// Exit codes: 2 for a bad command line, 3 when the store, the content, the verifier or the
// listening address cannot be had, 1 when libsodium does not start or a --once pass throws.
int main(int argc, char** argv) {
  Options o;
  std::string err;
  if (!parse(argc, argv, o, err)) {
    std::cerr << "star-volley-board: " << err << "\n" << kUsage;
    return 2;
  }
  if (o.command == "--help" || o.command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (o.command == "--version") {
    std::cout << "star-volley-board " SV_VERSION "\n";
    return 0;
  }
  if (!initCrypto()) {
    std::cerr << "star-volley-board: libsodium cannot start\n";
    return 1;
  }
  std::unique_ptr<Storage> store;
  try {
    store = openStorage(o.db);
    // Runs for all three commands, so serve and verify also bring the schema up to date before
    // they touch the store. The migrate command ends here, before any content is needed.
    const int version = store->migrate();
    if (o.command == "migrate") {
      std::cout << "star-volley-board: the store is at schema version " << version << "\n";
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "star-volley-board: " << e.what() << "\n";
    return 3;
  }

  // A directory given with --content is used without a search; otherwise the package's own copy is
  // tried first, then the game's data directories.
  fs::path content = o.content;
  if (content.empty()) {
    const fs::path dir = exeDir(argv[0]);
    // The server's package keeps a copy of its own (the game's package need not be there).
    const fs::path own =
        (dir / ".." / "share" / "star-volley-board" / "content").lexically_normal();
    std::error_code ec;
    // The error_code form makes a missing or unreadable directory count as false instead of
    // throwing.
    if (fs::is_directory(own / "scenes", ec)) {
      content = own;
    } else if (auto data = findDataDirs(dir)) {
      content = data->content;
    } else {
      std::cerr << "star-volley-board: cannot find the game's content (looked in " << own.string()
                << ", " << dataDirsLookedIn(dir) << "); give it with --content DIR\n";
      return 3;
    }
  }
  // The store and the verifier are declared before the server and the pools, which hold references
  // to them, and so are destroyed after them.
  std::unique_ptr<Verifier> verifier;
  try {
    verifier = std::make_unique<Verifier>(content, o.limits);
  } catch (const std::exception& e) {
    std::cerr << "star-volley-board: " << e.what() << "\n";
    return 3;
  }

  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Writing to a connection the client has closed would otherwise end the process; with the signal
  // ignored, the write fails with an error instead.
  signal(SIGPIPE, SIG_IGN);

  if (o.command == "verify") {
    VerifierPool pool(*store, *verifier, systemNowMs);
    if (o.once) {
      try {
        // Settles the queue on this thread and leaves, without starting the pool's threads.
        std::cout << "star-volley-board: settled " << pool.drain() << " runs\n";
        return 0;
      } catch (const std::exception& e) {
        std::cerr << "star-volley-board: " << e.what() << "\n";
        return 1;
      }
    }
    pool.start(o.verifiers < 0 ? 1 : o.verifiers);
    std::cerr << "star-volley-board: verifying runs with content " << verifier->content() << "\n";
    while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pool.stop();
    return 0;
  }

  // The server comes first because the pool keeps a pointer to its metrics. The two hooks then tie
  // them together: a queued run wakes the pool, and a verified run makes the server read its board
  // pages again. Both are set before any thread starts.
  BoardServer server(*store, *verifier, o.server);
  VerifierPool pool(*store, *verifier, systemNowMs, &server.metrics());
  server.onQueued = [&pool] { pool.wake(); };
  pool.onVerified = [&server] { server.boardChanged(); };
  // Binding before the pool starts means a taken address ends the program with no verifier thread
  // running. The result differs from o.port when that is 0.
  const int port = server.bind(o.host, o.port);
  if (port < 0) {
    std::cerr << "star-volley-board: cannot listen on " << o.host << ":" << o.port << "\n";
    return 3;
  }
  // With 0 verifiers, runs stay queued until a verify process on the same store settles them.
  pool.start(o.verifiers < 0 ? 2 : o.verifiers);
  // A signal only sets the flag; this thread stops the server.
  std::thread watch([&server] {
    while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
  });
  // The port on a line of its own, for whoever started us with port 0.
  std::cout << "star-volley-board: listening on http://" << o.host << ":" << port << "/ (version "
            << SV_VERSION << ", content " << verifier->content() << ")" << std::endl;
  if (!stopping) server.run();
  // Needed when run() returns without a signal: the watching thread leaves its loop only once this
  // is set, and join would wait forever.
  stopping = 1;
  watch.join();
  // The server object must still exist here, as a run finishing now calls its boardChanged().
  pool.stop();
  return 0;
}
