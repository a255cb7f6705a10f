// The real programs: `star-volley-board serve` on a free port of 127.0.0.1 queues runs, and
// separate `verify` processes settle them, each run once, against the store the suite runs on.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "board_fixture.h"
#include "core/replays.h"
#include "server/identity.h"

namespace sv::board::test {
namespace {

// A child process with its output read through a pipe.
struct Child {
  // Stays -1 when no child was started, and goes back to -1 once wait() has reaped it, so a
  // positive value means there is still a process to kill and reap.
  pid_t pid = -1;
  int out = -1;
  // args is taken by value because execv needs writable char pointers; they point into these
  // strings, which stay alive in the forked copy until the exec. Only standard output goes into
  // the pipe, so the child's errors still appear in the test's own output.
  explicit Child(std::vector<std::string> args) {
    int p[2];
    if (pipe(p) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(p[1], 1);
      close(p[0]);
      close(p[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
      // from the test process, which would otherwise run or print a second time; 127 is the
      // shell's code for a command that was not found.
      _exit(127);
    }
    // The parent has to drop its write end, or read() would never report the end of output and
    // readAll() would hang after the child had gone.
    close(p[1]);
    out = p[0];
  }
  // Everything it writes until it closes its output.
  std::string readAll() {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
    return s;
  }
  // Reads a byte at a time so that nothing after the newline is taken from the pipe. It blocks
  // until the line is there, which is how the test waits for the server to start.
  std::string readLine() {
    std::string s;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') s.push_back(c);
    return s;
  }
  // Gives the exit code, or 128 plus the signal number as a shell does: a child killed by SIGKILL
  // (9) gives 137.
  int wait() {
    int st = 0;
    waitpid(pid, &st, 0);
    pid = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  // An ASSERT that leaves the test early still ends the child here. The check on pid matters,
  // because kill() with -1 would signal every process the user may signal.
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
};

// Ten seconds of Stage1 played by star-volley --headless from a script of keys, recorded.
Replay playedByTheGame(uint32_t seed) {
#ifdef SV_GAME_BINARY
  const auto dir =
      std::filesystem::temp_directory_path() / ("svb_game_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    // Each line is a frame, an action and a key: d is held from frame 1 to 90, then a from 91 to
    // 300. The last press, at 500, falls within the 600 frames, which are ten seconds at 60 a
    // second.
    std::ofstream script(dir / "keys.txt");
    script << "1 down d\n20 press space\n90 up d\n91 down a\n120 press space\n300 up a\n"
              "301 press space\n420 down d\n500 press space\n";
  }
  const std::string cmd = std::string(SV_GAME_BINARY) + " --headless --scene Stage1 --seed " +
                          std::to_string(seed) + " --frames 600 --input " +
                          (dir / "keys.txt").string() + " --record " + (dir / "run.svr").string() +
                          " >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Replay r;
  std::string err;
  EXPECT_TRUE(readReplay(dir / "run.svr", r, err)) << err;
  std::filesystem::remove_all(dir);
  EXPECT_FALSE(r.autopilot);
  EXPECT_EQ(r.start.seed, seed);
  return r;
#else
  ADD_FAILURE() << "built without the game's program";
  return recordRun(seed, "", 600);
#endif
}

TEST(BoardBinaries, ServeQueuesAndSeparateVerifiersSettleEachRunOnce) {
  ASSERT_TRUE(initCrypto());
  const std::string url = freshStoreUrl();
  // A shared_ptr runs its deleter even for a null pointer, so this removes the store however the
  // test ends. Declared before the Child objects, it is destroyed after them, when their processes
  // are gone.
  const std::shared_ptr<void> cleanup(nullptr, [&url](void*) { removeStore(url); });
  // Port 0 lets the system choose a free port, read back from the first line printed. With no
  // verifiers of its own the server leaves the runs queued for the separate processes.
  Child serve({SV_BOARD_BINARY, "serve", "--db", url, "--listen", "127.0.0.1:0", "--verifiers", "0",
               "--content", kContent});
  const std::string line = serve.readLine();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/)"))) << line;
  httplib::Client c("127.0.0.1", std::stoi(m[1]));
  c.set_read_timeout(30, 0);
  auto now = [] { return systemNowMs() / 1000; };

  Player ada;
  const std::string reg = R"({"name":"Ada"})";
  ASSERT_EQ(c.Post("/api/v1/players", ada.sign("POST", "/api/v1/players", reg, now()), reg,
                   "application/json")
                ->status,
            201);
  std::vector<std::string> ids;
  // Run 0 comes from the game's program and runs 1 to 3 from recordRun without the autopilot mark;
  // run 4 carries the mark and is the one to be refused.
  for (int i = 0; i < 5; ++i) {
    const std::string body =
        nlohmann::json{{"version", SV_VERSION}, {"content", contentHash(kContent)}}.dump();
    auto r = c.Post("/api/v1/runs", ada.sign("POST", "/api/v1/runs", body, now()), body,
                    "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201) << r->body;
    const auto j = nlohmann::json::parse(r->body);
    const std::string id = j["run"];
    // Ten seconds of play uploaded at once: within the 15 s the time rule allows. The first
    // run is played by the game's own program, headless, with the seed the server gave.
    Replay rec;
    if (i == 0) {
      rec = playedByTheGame(j["seed"]);
      rec.run = id;
    } else {
      rec = recordRun(j["seed"], id, 600, i == 4);
    }
    // Encoded only after the run id is set, since the signature below covers exactly these bytes.
    const std::string bytes = encodeReplay(rec);
    const std::string path = "/api/v1/runs/" + id;
    auto u =
        c.Put(path.c_str(), ada.sign("PUT", path, bytes, now()), bytes, "application/octet-stream");
    ASSERT_TRUE(u);
    ASSERT_EQ(u->status, 202) << u->body;
    ids.push_back(id);
  }
  EXPECT_NE(c.Get("/metrics")->body.find("svboard_queue_depth 5"), std::string::npos);

  // Two verifiers at once: every run is settled by one of them.
  Child v1({SV_BOARD_BINARY, "verify", "--db", url, "--once", "--content", kContent});
  Child v2({SV_BOARD_BINARY, "verify", "--db", url, "--once", "--content", kContent});
  // Output is read to its end before wait(), because a child blocked on a full pipe would never
  // exit. Both verifiers are already running by now, so they compete for the queue.
  const std::string o1 = v1.readAll(), o2 = v2.readAll();
  EXPECT_EQ(v1.wait(), 0) << o1;
  EXPECT_EQ(v2.wait(), 0) << o2;
  std::smatch n1, n2;
  ASSERT_TRUE(std::regex_search(o1, n1, std::regex(R"(settled (\d+) runs)"))) << o1;
  ASSERT_TRUE(std::regex_search(o2, n2, std::regex(R"(settled (\d+) runs)"))) << o2;
  // How the runs are shared out is left open: 5 and 0 pass as well as 2 and 3. A run settled by
  // both would make the sum 6, and one left behind would make it 4.
  EXPECT_EQ(std::stoi(n1[1]) + std::stoi(n2[1]), 5) << o1 << o2;

  for (size_t i = 0; i < ids.size(); ++i) {
    const auto j = nlohmann::json::parse(c.Get(("/api/v1/runs/" + ids[i]).c_str())->body);
    if (i == 4) {
      EXPECT_EQ(j["status"], "refused") << j.dump();
      EXPECT_EQ(j["reason"], "played by the autopilot");
    } else {
      EXPECT_EQ(j["status"], "verified") << j.dump();
    }
  }
  const auto board = nlohmann::json::parse(c.Get("/api/v1/board?limit=100")->body);
  // Five runs less the refused one. All four belong to Ada, so the total counts runs and not
  // players.
  EXPECT_EQ(board["total"], 4);
  // The refusal was made in a verify process, yet the serving process has to report it.
  EXPECT_NE(c.Get("/metrics")->body.find("svboard_refusals{reason=\"autopilot\"} 1"),
            std::string::npos);

  // A clean stop is expected: if SIGTERM (15) simply killed the server, wait() would give 143
  // instead of 0.
  kill(serve.pid, SIGTERM);
  EXPECT_EQ(serve.wait(), 0);
}

TEST(BoardBinaries, BadCommandLinesAndStoresAreToldAndRefused) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  // Exit code 2 stands for a command line that is not understood, 3 for a store that cannot be
  // used.
  const Case cases[] = {
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"serve", "--listen", "nowhere"}, 2, "--listen nowhere: expected HOST:PORT"},
      {{"serve", "--verifiers", "-1"}, 2, "--verifiers -1"},
      {{"migrate", "--db", "mysql://x"}, 3, "not a store this server knows"},
      {{"migrate", "--db", "sqlite:/nonexistent/dir/board.db"}, 3, "cannot open"},
      {{"migrate", "--db", "postgresql:///nope?host=/nonexistent&user=x&password=hunter2"},
       3,
       "cannot connect"},
  };
  for (const Case& c : cases) {
    std::string cmd = SV_BOARD_BINARY;
    // The quotes keep the shell from acting on the & and ? in the PostgreSQL URL. An argument that
    // itself held a single quote would break this.
    for (const auto& a : c.args) cmd += " '" + a + "'";
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    const int st = pclose(p);
    EXPECT_EQ(WEXITSTATUS(st), c.code) << cmd << ": " << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << cmd << ": " << out;
    // Only the last case carries this password in its URL; the error about the failed connection
    // must not repeat it.
    EXPECT_EQ(out.find("hunter2"), std::string::npos) << "a password in a message: " << out;
  }
}

}  // namespace
}  // namespace sv::board::test
