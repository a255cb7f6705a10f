/*
 * Checks how key and pad bindings are changed, and how player settings travel between a struct,
 * JSON text and a file on disk. The binding tests call Bindings directly. The parsing tests pass
 * text to parsePlayerSettings, which returns usable settings together with a list of problems, so
 * a bad field costs that field and not the rest. The last test goes through loadPlayerSettings
 * with real files, covering backups and files kept aside, then writes the settings and loads them
 * again.
 */
#include "platform/settings/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/store/file_writer.h"
#include "platform/store/log.h"
#include "support/temp_dir.h"

namespace sv {
namespace {

// Several keys may lead to one action, and each action reports a single game key: both "a" and
// "left" end up as "a".
TEST(Bindings, DefaultsDriveTheGameKeys) {
  const Bindings b = Bindings::defaults();
  struct Case {
    const char* key;
    const char* gameKey;
  } cases[] = {{"a", "a"},         {"left", "a"}, {"d", "d"},           {"right", "d"},
               {"space", "space"}, {"p", "p"},    {"escape", "escape"}, {"e", "escape"}};
  for (const auto& c : cases) {
    auto a = b.actionOfKey(c.key);
    // Asserted, because the next line dereferences the result.
    ASSERT_TRUE(a) << c.key;
    EXPECT_EQ(actionInfo(*a).gameKey, c.gameKey) << c.key;
  }
  EXPECT_FALSE(b.actionOfKey("x"));
  EXPECT_EQ(b.actionOfPad("start"), Action::Pause);
}

// Binding a key already in use swaps it with the slot's old key and returns the action that lost
// it; a free key returns nothing. This way an action is not left without a key by someone else's
// change, and one key does not drive two actions.
TEST(Bindings, ABoundKeyMovesAndAKeyInUseIsSwappedNeverDuplicated) {
  Bindings b = Bindings::defaults();
  // A fresh key replaces the slot: the old default no longer fires.
  EXPECT_FALSE(b.bindKey(Action::Fire, 0, "j"));
  EXPECT_EQ(b.actionOfKey("j"), Action::Fire);
  EXPECT_FALSE(b.actionOfKey("space"));

  // "d" belongs to right: fire takes it, right gets fire's old key ("j") in its place.
  EXPECT_EQ(b.bindKey(Action::Fire, 0, "d"), Action::Right);
  EXPECT_EQ(b.actionOfKey("d"), Action::Fire);
  EXPECT_EQ(b.actionOfKey("j"), Action::Right);
  // The swap touches one slot. Right's second key stays as it was.
  EXPECT_EQ(b.keys(Action::Right)[1], "right");

  // Pad buttons swap the same way.
  EXPECT_EQ(b.bindPad(Action::Fire, "start"), Action::Pause);
  // Pause receives "a", the button that fire held before.
  EXPECT_EQ(b.pad(Action::Pause), "a");
}

// The fields are set away from the plain case where it matters: a volume of 0 must not be read as
// missing, and the name holds characters of two and three bytes.
TEST(PlayerSettings, RoundTripKeepsEveryField) {
  PlayerSettings s;
  s.musicVolume = 35;
  s.effectsVolume = 0;
  s.fullscreen = true;
  s.reduceFlashing = true;
  s.playerName = "Zoë 星";
  s.bindings.bindKey(Action::Fire, 1, "left ctrl");
  s.bindings.bindPad(Action::Back, "b");
  auto r = parsePlayerSettings(formatPlayerSettings(s), "settings.json");
  // front() is reached only when the check fails, and then the list is not empty.
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_EQ(r.settings, s);
}

// Each text has at most one defect, and the other fields in it must survive. Music falls back to
// 100 and fire's first key to "space", so 20 or "j" in a row shows a good neighbour being kept.
// Columns count from 1 and may point one past the end: the cut text of 18 characters fails at
// column 19. A key listed twice for fire is a problem, but its first use stays.
TEST(PlayerSettings, BadFieldsFallBackAloneAndNameTheField) {
  struct Case {
    const char* text;
    const char* problem;  // part of the one message expected ("" = none)
    int music;            // what survives
    const char* fire0;
  } cases[] = {
      {R"({"musicVolume": 30})", "", 30, "space"},
      {R"({"musicVolume": 130, "effectsVolume": 5})", "field 'musicVolume'", 100, "space"},
      {R"({"musicVolume": "loud"})", "field 'musicVolume'", 100, "space"},
      {R"({"musicVolume": 1e309})", "not valid JSON: line 1, column 17: number overflow", 100,
       "space"},
      {R"({"fullscreen": 1, "musicVolume": 20})", "field 'fullscreen'", 20, "space"},
      {R"({"keys": {"fire": ["j"]}, "volume": 3})", "field 'volume': unknown", 100, "j"},
      {R"({"keys": {"fire": "j"}})", "field 'keys.fire'", 100, "space"},
      {R"({"keys": {"fire": ["J!"]}})", "field 'keys.fire'", 100, "space"},
      {R"({"keys": {"jump": ["j"]}})", "field 'keys.jump': no such action", 100, "space"},
      {R"({"keys": {"fire": ["j", "j"]}})", "bound twice", 100, "j"},
      {R"({"keys": []})", "field 'keys'", 100, "space"},
      {R"({"playerName": 7, "musicVolume": 10})", "field 'playerName'", 10, "space"},
      {"{\"musicVolume\": 10", "not valid JSON: line 1, column 19: ", 100, "space"},
      {"", "not valid JSON: line 1, column 1: ", 100, "space"},
      {R"({"musicVolume": 10, "musicVolume": 20})",
       "line 1, column 21: the key \"musicVolume\" is given twice", 100, "space"},
      {"[1, 2]", "holds a list of 2 items, not an object", 100, "space"},
      // A bad value is described by its kind and size, never written out.
      {R"({"musicVolume": {"a": [1, 2, 3], "b": 2}})", "found an object of 2 fields", 100, "space"},
      {R"({"keys": {"fire": ["a", "b", "c"]}})", "found a list of 3 items", 100, "space"},
  };
  for (const auto& c : cases) {
    auto r = parsePlayerSettings(c.text, "/data/settings.json");
    // An empty string marks the row that expects no problem.
    if (*c.problem) {
      // Exactly one message: a defect must not be reported again as a consequence of itself. This
      // also guards the index below.
      ASSERT_EQ(r.problems.size(), 1u) << c.text;
      EXPECT_NE(r.problems[0].find("/data/settings.json: "), std::string::npos) << r.problems[0];
      EXPECT_NE(r.problems[0].find(c.problem), std::string::npos) << r.problems[0];
    } else {
      EXPECT_TRUE(r.problems.empty()) << c.text;
    }
    EXPECT_EQ(r.settings.musicVolume, c.music) << c.text;
    EXPECT_EQ(r.settings.bindings.keys(Action::Fire)[0], c.fire0) << c.text;
  }
}

// Right starts with "d" and "right". The file gives "d" to fire, so right loses it, its other key
// moves up to the first slot and the second becomes empty. Unlike bindKey, loading does not hand
// fire's old key over in exchange.
TEST(PlayerSettings, AFileThatTakesADefaultKeyLeavesItOnlyWhereTheFilePutIt) {
  auto r = parsePlayerSettings(R"({"keys": {"fire": ["d"]}})", "s.json");
  EXPECT_TRUE(r.problems.empty());
  EXPECT_EQ(r.settings.bindings.actionOfKey("d"), Action::Fire);
  EXPECT_EQ(r.settings.bindings.keys(Action::Right)[0], "right");
  EXPECT_EQ(r.settings.bindings.keys(Action::Right)[1], "");
}

// Outer spaces, control characters and bytes that are not valid UTF-8 are dropped, while inner
// spaces stay. The limit counts characters, not bytes, so a name with two-byte letters may take 24
// bytes. A lone first byte of a longer character leaves nothing.
TEST(PlayerSettings, PlayerNamesAreCleanUtf8OfAtMostTwelveCharacters) {
  struct Case {
    std::string typed, kept;
  } cases[] = {
      {"  Ada  ", "Ada"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"},
      {"ääääääääääääää", "ääääääääääää"},  // twelve characters, 24 bytes
      {"a\nb\tc\x7f", "abc"},
      {"bad\xff\xfe utf", "bad utf"},
      {"\xc3", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPlayerName(c.typed), c.kept) << c.typed;
}

// The world board's two fields: absent means no answer yet (and is written back as absent), a
// bad address or answer falls back alone with the field named.
TEST(PlayerSettings, TheWorldBoardFieldsAreOptionalAndCheckedAlone) {
  PlayerSettingsRead none = parsePlayerSettings("{}", "settings.json");
  EXPECT_FALSE(none.settings.shareRuns);
  // The missing answer must not be written as a false, or the next load would take it for a
  // decision.
  EXPECT_EQ(formatPlayerSettings(none.settings).find("shareRuns"), std::string::npos);
  PlayerSettings s;
  s.worldBoard = "http://127.0.0.1:8080";
  // A player who said no has answered. The comparison below requires that answer to come back as
  // it was set.
  s.shareRuns = false;
  PlayerSettingsRead back = parsePlayerSettings(formatPlayerSettings(s), "settings.json");
  EXPECT_TRUE(back.problems.empty());
  EXPECT_EQ(back.settings, s);
  struct Case {
    const char* text;
    const char* field;
  } cases[] = {
      {R"({"worldBoard": "ftp://x"})", "worldBoard"},
      {R"({"worldBoard": "http://a b"})", "worldBoard"},
      {R"({"worldBoard": "http:///path"})", "worldBoard"},
      {R"({"worldBoard": 7})", "worldBoard"},
      {R"({"shareRuns": "yes"})", "shareRuns"},
  };
  for (const Case& c : cases) {
    PlayerSettingsRead r = parsePlayerSettings(c.text, "settings.json");
    ASSERT_EQ(r.problems.size(), 1u) << c.text;
    // The quotes are part of the search, so the message has to name exactly this field.
    EXPECT_NE(r.problems[0].find(std::string("field '") + c.field + "'"), std::string::npos)
        << r.problems[0];
    EXPECT_TRUE(r.settings.worldBoard.empty());
    EXPECT_FALSE(r.settings.shareRuns);
  }
  // The scheme and the path are dropped, and the port stays with the host.
  EXPECT_EQ(worldBoardHost("https://board.example.org:8443/x"), "board.example.org:8443");
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, so comparing with non-empty content also proves that
// the file exists.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is destroyed at the end of its statement, which flushes and closes the file
// before the caller loads it.
void spit(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// settings.json is read by the store's rules: a damaged file is named with where it went
// wrong, kept as settings.json.damaged and replaced by its last good copy; a bad field falls
// back alone; and nothing the player set is lost to a write of the defaults.
TEST(PlayerSettings, DamagedFilesAreKeptAsideAndTheLastGoodCopyTaken) {
  // Differs from the defaults in both fields, so 35 and "Ada" in a result show that the backup was
  // used.
  const std::string good = R"({"musicVolume": 35, "playerName": "Ada"})";
  // The object is level 1 and the first bracket is at column 17, so the 64th bracket opens level
  // 65 at column 80. The text goes on far beyond that point, yet the error has to name the place
  // where the limit was passed.
  const std::string deep = R"({"musicVolume": )" + std::string(60000, '[') +
                           std::string(60000, ']') + R"(, "playerName": "Ada"})";
  // A file with one bad field is kept aside too, but its good fields are used and the backup is
  // not mixed in: music becomes the default 100, not the backup's 35, and the name stays "Bo". In
  // the last row the backup "[]" is valid JSON but not an object, so it counts as damaged.
  const struct {
    const char* what;
    std::string file, bak;  // "" = none
    const char* says;
    int music;  // what is used
    const char* name;
    bool damagedKept;  // settings.json.damaged holds the file's bytes
  } cases[] = {
      {"a trailing comma", R"({"musicVolume": 35, "playerName": "Ada",})", good,
       "is not valid JSON: line 1, column 41: ", 35, "Ada", true},
      {"a trailing comma, no backup", R"({"musicVolume": 35, "playerName": "Ada",})", "",
       "has no backup; using the defaults", 100, "", true},
      {"a key given twice", R"({"musicVolume": 35, "musicVolume": 90})", good,
       "line 1, column 21: the key \"musicVolume\" is given twice", 35, "Ada", true},
      {"a value 60,000 levels deep", deep, good, "line 1, column 80: nested more than 64 levels",
       35, "Ada", true},
      {"cut short", R"({"musicVolume": 35, "play)", good, "line 1, column 26: ", 35, "Ada", true},
      {"one bad field", R"({"musicVolume": 130, "playerName": "Bo"})", good,
       "field 'musicVolume': expected a whole number from 0 to 100, found the number 130", 100,
       "Bo", true},
      {"missing, a backup", "", good, "is missing; recovered from", 35, "Ada", false},
      {"both damaged", "nope", "[]", "has no good backup; using the defaults", 100, "", true},
  };
  const fs::path dir = test::freshTestDir("sv_settings_");
  const fs::path file = dir / "settings.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without files, so a backup or a .damaged copy left by the previous one
    // can't affect it.
    fs::remove_all(dir);
    // An empty string means that the file is not created at all, which is how the missing file
    // case is made.
    if (!c.file.empty()) spit(file, c.file);
    if (!c.bak.empty()) spit(dir / "settings.json.bak", c.bak);
    Log log;
    log.setEcho(false);
    // Writes at once, so the files can be read right after each call.
    FileWriter writer(log, FileWriter::Immediate{});
    PlayerSettings s = loadPlayerSettings(file, writer, log);
    std::string lines;
    for (const auto& l : log.recent()) lines += l + "\n";
    EXPECT_NE(lines.find(file.string()), std::string::npos) << lines;
    EXPECT_NE(lines.find(c.says), std::string::npos) << lines;
    EXPECT_EQ(s.musicVolume, c.music);
    EXPECT_EQ(s.playerName, c.name);
    if (c.damagedKept) {
      EXPECT_EQ(slurp(dir / "settings.json.damaged"), c.file);
    }
    // A backup that turns out to be bad is kept aside under its own name, with its bytes
    // unchanged.
    if (c.bak == "[]") {
      EXPECT_EQ(slurp(dir / "settings.json.bak.damaged"), "[]");
    }
    // The player moves a slider: the new file is written, and the last good copy stays.
    s.effectsVolume = 10;
    writer.writeKeepingBackup(file, formatPlayerSettings(s));
    // An ordinary write makes the old file the backup. After damage or a missing file that would
    // lose the one good copy, so the backup has to be the same as before this write.
    if (c.bak == good) {
      EXPECT_EQ(slurp(dir / "settings.json.bak"), good);
    }
    // The second load reads the newly written file, and must give back both the recovered values
    // and the slider's change.
    EXPECT_EQ(loadPlayerSettings(file, writer, log), s);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sv
