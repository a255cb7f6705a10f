// The real program with its files in a data folder: killed at random moments its store and
// board always load and hold everything it reported written; bad files are reported and
// recovered from; and the writer never changes what the game does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/services_local.h"
#include "platform/settings/settings.h"
#include "platform/store/log.h"
#include "platform/store/store.h"
#include "support/temp_dir.h"

extern char** environ;

namespace sv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// Starts the game with the arguments, its stderr going to errFile; returns its process id.
pid_t start(const std::vector<std::string>& args, const fs::path& errFile) {
  std::vector<std::string> all{SV_GAME_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int finish(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// From the splash through the title's play button into the stages, which the autopilot plays:
// the store and the board both change all the time.
std::vector<std::string> playArgs(const fs::path& data, const fs::path& script, uint64_t frames) {
  spit(script, "900 button BtnPlay press\n901 button BtnPlay release\n");
  return {"--headless",           "--scene", "Splash",        "--autoplay", "--frames",
          std::to_string(frames), "--input", script.string(), "--data-dir", data.string()};
}

class GameFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::freshTestDir("sv_gamefiles_");
    fs::create_directories(dir_);
    log_.setEcho(false);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  Log log_;
};

// The last bytes the trace reports written for each file (lines cut short by the kill are not
// reports).
std::map<std::string, std::string> lastWritten(const fs::path& trace) {
  std::map<std::string, std::string> out;
  std::istringstream in(slurp(trace));
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // no line break: not a whole line
    const json j = json::parse(line);
    out[fs::path(j["file"].get<std::string>()).filename().string()] = j["bytes"];
  }
  return out;
}

// Every value of the reported copy is in the loaded one: the game's values only grow here
// (best score, unlocks), so a newer copy holds each at least as high.
void expectStoreHolds(const StoreValues& disk, const std::string& reported) {
  Log quiet;
  quiet.setEcho(false);
  const StoreRead r = parseStoreBytes(reported, "reported", quiet);
  ASSERT_EQ(r.status, FileRead::good);
  for (const auto& [key, value] : r.values) {
    const auto it = disk.find(key);
    ASSERT_NE(it, disk.end()) << key << " lost";
    EXPECT_GE(it->second, value) << key << " went back";
  }
}

// Every reported entry is still on its board, unless ten better ones pushed it out or its run
// went on to a higher score (a run keeps one entry: the disk then holds one of the same name
// and date, higher, that the reported copy does not).
void expectBoardHolds(const Boards& disk, const std::string& reported) {
  Log quiet;
  quiet.setEcho(false);
  const BoardRead r = parseBoardBytes(reported, "reported", quiet);
  ASSERT_EQ(r.status, FileRead::good);
  for (const auto& item : r.boards) {
    // Named, not bound: clang 14 cannot capture a structured binding in a lambda.
    const std::string& board = item.first;
    const std::vector<ScoreEntry>& list = item.second;
    const auto it = disk.find(board);
    ASSERT_NE(it, disk.end()) << board << " lost";
    for (const ScoreEntry& e : list) {
      const auto& now = it->second;
      const bool there = std::find(now.begin(), now.end(), e) != now.end();
      const bool pushedOut = now.size() == LocalLeaderboard::kKept && now.back().score >= e.score;
      const bool wentOn = std::any_of(now.begin(), now.end(), [&](const ScoreEntry& n) {
        return n.name == e.name && n.date == e.date && n.score > e.score &&
               std::find(list.begin(), list.end(), n) == list.end();
      });
      EXPECT_TRUE(there || pushedOut || wentOn) << board << ": the entry of " << e.score << " lost";
    }
  }
}

TEST_F(GameFilesTest, KilledAtRandomMomentsTheFilesLoadAndHoldEverythingReportedWritten) {
  // The suite kills a few hundred times; bench/kill_test.sh sets SV_KILLS far higher.
  const char* env = std::getenv("SV_KILLS");
#if defined(__SANITIZE_ADDRESS__)
  const int kills = env ? std::atoi(env) : 60;  // each run starts far slower
#else
  const int kills = env ? std::atoi(env) : 200;
#endif
  const fs::path data = dir_ / "data", trace = dir_ / "trace.jsonl";
  // How long this build takes to write its first file: the kills land before, during and after.
  std::vector<std::string> probe = playArgs(data, dir_ / "play.txt", 100'000'000);
  probe.insert(probe.end(), {"--write-delay", "0", "--trace-writes", trace.string()});
  const auto began = std::chrono::steady_clock::now();
  const pid_t first = start(probe, dir_ / "stderr.txt");
  ASSERT_GT(first, 0);
  while (slurp(trace).empty() &&
         std::chrono::steady_clock::now() - began < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto firstWrite = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - began)
                              .count();
  ::kill(first, SIGKILL);
  finish(first);
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> lifeMs(5, static_cast<int>(firstWrite) + 150);
  int withFiles = 0;
  for (int k = 0; k < kills; ++k) {
    // A fresh folder now and then, so first bests and new boards keep coming.
    if (k % 8 == 0) {
      fs::remove_all(data);
      fs::remove(trace);
    }
    std::vector<std::string> args = playArgs(data, dir_ / "play.txt", 100'000'000);
    args.insert(args.end(), {"--seed", std::to_string(k), "--write-delay", "0", "--trace-writes",
                             trace.string()});
    const int ms = lifeMs(rng);
    SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(ms) + " ms");
    const pid_t pid = start(args, dir_ / "stderr.txt");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::kill(pid, SIGKILL);
    ASSERT_EQ(finish(pid), 128 + SIGKILL)
        << "ended before the kill: " << slurp(dir_ / "stderr.txt");

    const auto written = lastWritten(trace);
    for (const char* name : {"prefs.json", "leaderboard.json"}) {
      SCOPED_TRACE(name);
      const bool reported = written.count(name) > 0;
      for (const fs::path& f : {data / name, backupFile(data / name)}) {
        if (!fs::exists(f)) continue;
        const FileRead st = std::string(name) == "prefs.json" ? readStoreFile(f, log_).status
                                                              : readBoardFile(f, log_).status;
        EXPECT_EQ(st, FileRead::good) << f << " damaged by the kill";
      }
      if (!reported) continue;
      ++withFiles;
      ASSERT_TRUE(fs::exists(data / name)) << "reported written, then gone";
      if (std::string(name) == "prefs.json") {
        expectStoreHolds(Store(log_, data / name).all(), written.at(name));
      } else {
        LocalLeaderboard board(log_, data / name, "Player");
        board.initialise();
        Boards disk;
        for (const auto& [b, list] : parseBoardBytes(written.at(name), "", log_).boards)
          disk[b] = board.entries(b);
        expectBoardHolds(disk, written.at(name));
      }
    }
    if (HasFailure()) break;  // one round's report is enough
  }
  EXPECT_GT(withFiles, kills / 2) << "most kills should land after files were written (the first "
                                  << firstWrite << " ms after the start)";
}

TEST_F(GameFilesTest, WhenFilesAreWrittenNeverChangesWhatTheGameDoes) {
  std::vector<std::string> dumps;
  for (const char* delay : {"0", "60"}) {
    const fs::path data = dir_ / (std::string("data") + delay);
    const fs::path dump = dir_ / (std::string("dump") + delay + ".jsonl");
    std::vector<std::string> args = playArgs(data, dir_ / "play.txt", 12'000);
    args.insert(args.end(), {"--write-delay", delay, "--dump-at", "1000,3000,6000,12000", "--dump",
                             dump.string()});
    const pid_t pid = start(args, dir_ / "stderr.txt");
    ASSERT_GT(pid, 0);
    ASSERT_EQ(finish(pid), 0) << slurp(dir_ / "stderr.txt");
    dumps.push_back(slurp(dump));
    EXPECT_GT(Store(log_, data / "prefs.json").get("TopScore"), 0) << "written at the end";
  }
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_EQ(slurp(dir_ / "data0" / "prefs.json"), slurp(dir_ / "data60" / "prefs.json"));
  EXPECT_EQ(slurp(dir_ / "data0" / "leaderboard.json"),
            slurp(dir_ / "data60" / "leaderboard.json"));
}

// Each bad file: what the log says, how the program ends, and what it keeps.
// Waits for the program; one still running after a minute (waiting on a file, say) is killed.
int finishWithin60s(pid_t pid) {
  for (int i = 0; i < 600; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(pid, SIGKILL);
  finish(pid);
  return -1;
}

TEST_F(GameFilesTest, BadFilesAreReportedTheGameRunsOnAndNothingIsLost) {
  const std::string best = "{\n  \"TopScore\": 50000\n}\n";
  const std::string board =
      R"({"sv_best_scores": [{"name": "Ada", "score": 40000, "date": "2024-01-02"}]})";
  const std::string settings = R"({"musicVolume": 35, "playerName": "Ada"})";
  const std::string huge = "{\"TopScore\": 1, \"pad\": \"" + std::string(2 << 20, 'x') + "\"}";
  const std::string deep =
      R"({"musicVolume": )" + std::string(60000, '[') + std::string(60000, ']') + "}";
  const std::string fifo = "<fifo>";
  const struct {
    const char* file;     // the damaged one
    std::string content;  // "": removed; fifo: a FIFO in its place
    const char* message;  // in the log, after the file's name
  } cases[] = {
      // The last "TopScore" would win and the best score be lost with the next write.
      {"prefs.json", R"({"TopScore": 50000, "Shp1Unlck": 1, "TopScore": 7})",
       "is not valid JSON: line 1, column 37: the key \"TopScore\" is given twice"},
      {"leaderboard.json", R"({"sv_best_scores": [], "sv_best_scores": []})",
       "is not valid JSON: line 1, column 24: the key \"sv_best_scores\" is given twice"},
      {"prefs.json", fifo, "is a FIFO (named pipe), not a regular file"},
      {"leaderboard.json", fifo, "is a FIFO (named pipe), not a regular file"},
      {"settings.json", fifo, "is a FIFO (named pipe), not a regular file"},
      {"settings.json", deep, "is not valid JSON: line 1, column 80: nested more than 64 levels"},
      {"settings.json", R"({"musicVolume": 35, "playerName": "Ada",})",
       "is not valid JSON: line 1, column 41: "},
      {"prefs.json", "{\"TopScore\": 1e309}", "is not valid JSON"},
      {"prefs.json", "{\"TopScore\": 5, \"x\": [-1e999]}", "is not valid JSON"},
      {"prefs.json", huge, "is over 1 MB"},
      {"prefs.json", "", "is missing; recovered 1 values from"},
      {"leaderboard.json", R"({"sv_best_scores": [{"name": "A", "score": 1e309}]})",
       "is not valid JSON"},
      {"leaderboard.json", huge, "is over 1 MB"},
      {"leaderboard.json", "", "is missing; recovered 1 boards from"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.content.substr(0, 40));
    const fs::path data = dir_ / "data";
    fs::remove_all(data);
    // Both files and their last good copies; then the one file is damaged or removed.
    for (const auto& [name, bytes] : {std::pair{"prefs.json", best},
                                      {"leaderboard.json", board},
                                      {"settings.json", settings}}) {
      spit(data / name, bytes);
      spit(backupFile(data / name), bytes);
    }
    fs::remove(data / c.file);
    if (c.content == fifo) {
      ASSERT_EQ(::mkfifo((data / c.file).c_str(), 0644), 0);
    } else if (!c.content.empty()) {
      spit(data / c.file, c.content);
    }
    const pid_t pid = start(playArgs(data, dir_ / "play.txt", 4'000), dir_ / "stderr.txt");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(finishWithin60s(pid), 0) << "-1: still running after a minute";
    const std::string err = slurp(dir_ / "stderr.txt");
    EXPECT_NE(err.find((data / c.file).string() + " " + c.message), std::string::npos) << err;
    if (!c.content.empty() && c.content != fifo) {
      fs::path aside = data / c.file;
      aside += ".damaged";
      EXPECT_EQ(slurp(aside), c.content) << "the damaged bytes are kept";
    }
    // Kept: the best score (the run scores far less) and the board's entry beside the new ones.
    EXPECT_EQ(Store(log_, data / "prefs.json").get("TopScore"), 50000);
    LocalLeaderboard after(log_, data / "leaderboard.json", "Player");
    const auto entries = after.entries("sv_best_scores");
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().score, 40000);
    EXPECT_GE(entries.size(), 2u) << "the run's own score is on the board too";
    FileWriter writer(log_, FileWriter::Immediate{});
    const PlayerSettings kept = loadPlayerSettings(data / "settings.json", writer, log_);
    EXPECT_EQ(kept.musicVolume, 35);
    EXPECT_EQ(kept.playerName, "Ada");
  }
}

}  // namespace
}  // namespace sv
