// Every reader of a file from outside takes a regular file or refuses what stands in its place
// (a FIFO, a device, a folder) with the reason, at once: never waiting on a FIFO for a writer,
// never reading a device without end. One table: each reader against each kind of file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "core/replay_keeper.h"
#include "core/replays.h"
#include "platform/content/content.h"
#include "platform/headless/runner.h"
#include "platform/scene/behaviour.h"
#include "platform/sdl/window/window_prefs.h"
#include "platform/services/services_local.h"
#include "platform/settings/settings.h"
#include "platform/store/log.h"
#include "platform/store/store.h"
#include "support/temp_dir.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

enum class Kind { fifo, device, folder };

// Puts a FIFO, a link to /dev/zero or a folder at the path.
void make(Kind kind, const fs::path& p) {
  fs::create_directories(p.parent_path());
  switch (kind) {
    case Kind::fifo:
      ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p;
      break;
    case Kind::device:
      fs::create_symlink("/dev/zero", p);
      break;
    case Kind::folder:
      fs::create_directories(p);
      break;
  }
}

// Runs the read on a thread of its own: a read that hangs ends the whole test program with a
// message, where it would otherwise wait for ever.
std::string within10s(const std::string& what, std::function<std::string()> read) {
  std::packaged_task<std::string()> task(std::move(read));
  auto result = task.get_future();
  std::thread t(std::move(task));
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::fprintf(stderr, "%s: still reading after 10 s; it waits on the file\n", what.c_str());
    std::fflush(stderr);
    ::_exit(1);
  }
  t.join();
  return result.get();
}

std::string allLines(const Log& log) {
  std::string s;
  for (const std::string& l : log.recent()) s += l + "\n";
  return s;
}

TEST(SpecialFiles, EveryReaderRefusesWhatIsNotARegularFileAtOnceSayingWhy) {
  const fs::path dir = test::freshTestDir("sv_special_");
  // Each reader: the file it reads under dir, and what it says when that file is refused.
  const struct Reader {
    const char* name;
    const char* file;
    std::function<std::string(const fs::path& dir)> read;
  } readers[] = {
      {"store", "prefs.json",
       [](const fs::path& d) {
         Log log;
         log.setEcho(false);
         Store s(log, d / "prefs.json");
         return allLines(log);
       }},
      {"board", "leaderboard.json",
       [](const fs::path& d) {
         Log log;
         log.setEcho(false);
         LocalLeaderboard b(log, d / "leaderboard.json", "Ada");
         b.initialise();
         return allLines(log);
       }},
      {"settings", "settings.json",
       [](const fs::path& d) {
         Log log;
         log.setEcho(false);
         FileWriter w(log, FileWriter::Immediate{});
         EXPECT_EQ(loadPlayerSettings(d / "settings.json", w, log), PlayerSettings{});
         return allLines(log);
       }},
      {"window", "window.json",
       [](const fs::path& d) {
         Log log;
         log.setEcho(false);
         FileWriter w(log, FileWriter::Immediate{});
         EXPECT_FALSE(sdl::loadWindowPrefs(d / "window.json", sdl::WindowPrefs{}, w, log));
         return allLines(log);
       }},
      {"replay", "run.svr",
       [](const fs::path& d) {
         Replay r;
         std::string err;
         EXPECT_FALSE(readReplay(d / "run.svr", r, err));
         return err;
       }},
      {"kept replay", "replays/last.svr",
       [](const fs::path& d) {
         Log log;
         log.setEcho(false);
         RunKeeper k(log, d / "replays", nullptr, {});
         EXPECT_FALSE(k.lastRun());
         return allLines(log);
       }},
      {"replay index", "replays/index.json",
       [](const fs::path& d) {
         Log log;
         log.setEcho(false);
         RunKeeper k(log, d / "replays", nullptr, {});
         return allLines(log);
       }},
      {"scene", "content/scenes/Stage1.json",
       [](const fs::path& d) {
         Registry reg;
         Content c(d / "content", reg);
         LoadError err;
         EXPECT_FALSE(c.scene("Stage1", err));
         return err.message;
       }},
      {"input script", "input.txt",
       [](const fs::path& d) {
         std::vector<InputEvent> events;
         std::string err;
         EXPECT_FALSE(readInputScript(d / "input.txt", events, err));
         return err;
       }},
  };
  const struct {
    Kind kind;
    const char* says;
  } kinds[] = {
      {Kind::fifo, "is a FIFO (named pipe), not a regular file"},
      {Kind::device, "is a device, not a regular file"},
      {Kind::folder, "is a folder"},
  };
  for (const Reader& r : readers) {
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(r.name) + " / " + k.says);
      fs::remove_all(dir);
      make(k.kind, dir / r.file);
      const std::string said = within10s(r.name, [&] { return r.read(dir); });
      EXPECT_NE(said.find(r.file), std::string::npos) << "the file is named: " << said;
      EXPECT_NE(said.find(k.says), std::string::npos) << said;
    }
  }
  fs::remove_all(dir);
}

// The replay index is JSON like the saved files, read by the same parser: a repeated key or
// nesting too deep is damage with its place, never taken half-way.
TEST(ReplayIndex, ARepeatedKeyOrDeepNestingIsDamageWithItsPlace) {
  const fs::path dir = test::freshTestDir("sv_index_");
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {R"({"next": 3, "runs": [], "next": 1})",
       "line 1, column 25: the key \"next\" is given twice"},
      {R"({"next": 3, "runs": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "line 1, column 84: nested more than 64 levels deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    fs::remove_all(dir);
    fs::create_directories(dir / "replays");
    std::ofstream(dir / "replays" / "index.json", std::ios::binary) << c.text;
    Log log;
    log.setEcho(false);
    RunKeeper k(log, dir / "replays", nullptr, {});
    const std::string said = allLines(log);
    EXPECT_NE(said.find((dir / "replays" / "index.json").string() +
                        " is not valid JSON: " + c.says + "; kept runs not listed"),
              std::string::npos)
        << said;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sv
