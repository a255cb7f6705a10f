// The window's start-up environment: which compose table X reads for a typed name, whether a
// session bus is there, and the game's own compose table itself.
#include "platform/sdl/window/startup_env.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "support/temp_dir.h"

namespace sv::sdl {
namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;

EnvLookup lookup(const Env& env) {
  return [&env](const char* n) -> const char* {
    auto it = env.find(n);
    return it == env.end() ? nullptr : it->second.c_str();
  };
}

void write(const fs::path& f, const std::string& text) {
  fs::create_directories(f.parent_path());
  std::ofstream(f) << text;
}

class StartupEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::freshTestDir("sv_startup_env_");
    write(dir / "gen" / "keyboard" / "Compose", "<dead_acute> <e> : \"\xc3\xa9\"\n");
    // X's list: the generic table for some locales, one of their own for others, and the
    // same lines again in the list's older form with a colon.
    write(dir / "xlocale" / "compose.dir",
          "# comment\n"
          "en_US.UTF-8/Compose\t\tC.UTF-8\n"
          "en_US.UTF-8/Compose\t\ten_US.UTF-8\n"
          "pt_BR.UTF-8/Compose\t\tpt_BR.UTF-8\n"
          "iso8859-1/Compose\t\ten_GB.ISO8859-1\n"
          "en_US.UTF-8/Compose:\t\tde_DE.UTF-8\n"
          "pt_BR.UTF-8/Compose:\t\tpt_BR.UTF-8\n");
    write(dir / "own_home" / ".XCompose", "include \"%L\"\n");
    fs::create_directories(dir / "plain_home");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(StartupEnv, TheGamesComposeTableOnlyStandsInForXsGenericOneAndNeverForTheUsers) {
  const std::string own = (dir / "own_home").string(), plain = (dir / "plain_home").string();
  struct Case {
    Env env;
    bool ours;
  } cases[] = {
      {{{"LANG", "C.UTF-8"}}, true},
      {{{"LANG", "en_US.utf8"}, {"HOME", plain}}, true},          // the codeset however spelled
      {{{"LANG", "de_DE.UTF-8@euro"}}, true},                     // found in the older form
      {{{"LC_ALL", "pt_BR.UTF-8"}, {"LANG", "C.UTF-8"}}, false},  // a table of its own
      {{{"LC_CTYPE", "C.UTF-8"}, {"LANG", "pt_BR.UTF-8"}}, true},
      {{{"LANG", "C"}}, false},
      {{{"LANG", "en_GB.ISO8859-1"}}, false},
      {{}, false},
      {{{"LANG", "xx_YY.UTF-8"}}, false},  // not in X's list
      {{{"LANG", "C.UTF-8"}, {"XCOMPOSEFILE", "/somewhere/Compose"}}, false},
      {{{"LANG", "C.UTF-8"}, {"HOME", own}}, false},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& [k, v] : c.env) name += k + "=" + v + " ";
    const fs::path got = ownComposeTable(lookup(c.env), dir / "gen", dir / "xlocale");
    EXPECT_EQ(got, c.ours ? dir / "gen" / "keyboard" / "Compose" : fs::path()) << name;
  }
  // A build without the table leaves X to its own.
  const Env env{{"LANG", "C.UTF-8"}};
  EXPECT_EQ(ownComposeTable(lookup(env), dir / "nowhere", dir / "xlocale"), fs::path());
}

TEST_F(StartupEnv, ASessionBusIsKnownByItsAddressOrItsSocketInTheRuntimeFolder) {
  const fs::path withBus = dir / "run_bus", withFile = dir / "run_file";
  fs::create_directories(withBus);
  write(withFile / "bus", "not a socket");
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = (withBus / "bus").string();
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  struct Case {
    Env env;
    bool known;
  } cases[] = {
      {{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"}}, true},
      {{{"XDG_RUNTIME_DIR", withBus.string()}}, true},
      {{{"XDG_RUNTIME_DIR", withFile.string()}}, false},
      {{{"XDG_RUNTIME_DIR", (dir / "missing").string()}}, false},
      {{{"DBUS_SESSION_BUS_ADDRESS", ""}}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& [k, v] : c.env) name += k + "=" + v + " ";
    EXPECT_EQ(sessionBusKnown(lookup(c.env)), c.known) << name;
  }
  close(fd);
}

#ifdef SV_GEN_DIR
// The table the build makes, read as X reads it: "<key> <key> : "text"" a line.
std::map<std::vector<std::string>, std::string> builtTable() {
  std::ifstream in(fs::path(SV_GEN_DIR) / "keyboard" / "Compose");
  std::map<std::vector<std::string>, std::string> t;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto colon = line.find(" : \"");
    EXPECT_NE(colon, std::string::npos) << line;
    if (colon == std::string::npos) continue;
    std::vector<std::string> keys;
    std::istringstream w(line.substr(0, colon));
    for (std::string k; w >> k;) {
      EXPECT_TRUE(k.size() > 2 && k.front() == '<' && k.back() == '>') << line;
      keys.push_back(k.substr(1, k.size() - 2));
    }
    std::string text;
    size_t i = colon + 4;
    for (; i < line.size() && line[i] != '"'; ++i) text += line[i] == '\\' ? line[++i] : line[i];
    EXPECT_EQ(line.substr(i), "\"") << line;
    EXPECT_TRUE(t.emplace(keys, text).second) << "given twice: " << line;
  }
  return t;
}

TEST(ComposeTable, TypesTheAccentedLettersOfANameAndEveryLatin1Letter) {
  const auto t = builtTable();
  ASSERT_FALSE(t.empty());
  const std::pair<std::vector<std::string>, std::string> samples[] = {
      {{"dead_acute", "e"}, "\xc3\xa9"},               // é
      {{"dead_acute", "space"}, "'"},                  // the apostrophe of O'Brien
      {{"dead_diaeresis", "space"}, "\""},             // a quote, through the escape
      {{"dead_grave", "A"}, "\xc3\x80"},               // À
      {{"dead_caron", "s"}, "\xc5\xa1"},               // š
      {{"dead_stroke", "l"}, "\xc5\x82"},              // ł
      {{"Multi_key", "apostrophe", "e"}, "\xc3\xa9"},  // é by the compose key
      {{"Multi_key", "s", "s"}, "\xc3\x9f"},           // ß
  };
  for (const auto& [keys, text] : samples) {
    auto it = t.find(keys);
    ASSERT_NE(it, t.end()) << keys[0] << " " << keys[1];
    EXPECT_EQ(it->second, text) << keys[0] << " " << keys[1];
  }
  // X stops at the first complete sequence: none may start a longer one.
  for (auto it = t.begin(); std::next(it) != t.end(); ++it) {
    const auto& a = it->first;
    const auto& b = std::next(it)->first;
    EXPECT_FALSE(a.size() < b.size() && std::equal(a.begin(), a.end(), b.begin())) << a[1];
  }
  // Every letter of Latin-1 (À to ÿ but × and ÷) comes from some sequence.
  std::set<std::string> made;
  for (const auto& [keys, text] : t) made.insert(text);
  for (char32_t c = 0xC0; c <= 0xFF; ++c) {
    if (c == 0xD7 || c == 0xF7) continue;
    const std::string utf8{static_cast<char>(0xC0 | (c >> 6)),
                           static_cast<char>(0x80 | (c & 0x3F))};
    EXPECT_TRUE(made.count(utf8)) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}
#endif

// The start-up's log line counts from the process's start. The system gives it in 10 ms ticks;
// the time the process was busy since places it within the tick, and nothing moves it out.
TEST(ProcessStart, TheBusyTimePlacesTheStartWithinItsTick) {
  struct Case {
    const char* what;
    double now, busy, start;
  };
  // The process began in the tick starting at 1000 ms.
  for (const Case& c : {Case{"busy all along: exact", 1012.5, 8.25, 1004.25},
                        Case{"busy since the tick began", 1012.5, 12.5, 1000},
                        Case{"slept too: no later than the tick's end", 1030, 3, 1010},
                        Case{"more busy time than the tick allows", 1012.5, 40, 1000},
                        Case{"read within the tick itself", 1006, 1.5, 1004.5},
                        Case{"no busy time counted", 1006, 0, 1006}}) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(processStartMs(1000, 10, c.now, c.busy), c.start);
  }
}

}  // namespace
}  // namespace sv::sdl
