#include "platform/settings/settings.h"

#include <gtest/gtest.h>

namespace sv {
namespace {

TEST(Bindings, DefaultsDriveTheGameKeys) {
  const Bindings b = Bindings::defaults();
  struct Case {
    const char* key;
    const char* gameKey;
  } cases[] = {{"a", "a"},         {"left", "a"}, {"d", "d"},           {"right", "d"},
               {"space", "space"}, {"p", "p"},    {"escape", "escape"}, {"e", "escape"}};
  for (const auto& c : cases) {
    auto a = b.actionOfKey(c.key);
    ASSERT_TRUE(a) << c.key;
    EXPECT_EQ(actionInfo(*a).gameKey, c.gameKey) << c.key;
  }
  EXPECT_FALSE(b.actionOfKey("x"));
  EXPECT_EQ(b.actionOfPad("start"), Action::Pause);
}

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
  EXPECT_EQ(b.keys(Action::Right)[1], "right");

  // Pad buttons swap the same way.
  EXPECT_EQ(b.bindPad(Action::Fire, "start"), Action::Pause);
  EXPECT_EQ(b.pad(Action::Pause), "a");
}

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
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_EQ(r.settings, s);
}

TEST(PlayerSettings, BadFieldsFallBackAloneAndNameTheField) {
  struct Case {
    const char* text;
    const char* problem;  // part of the one message expected ("" = none)
    int music;            // what survives
    const char* fire0;
  } cases[] = {
      {R"({"musicVolume": 30})", "", 30, "space"},
      {R"({"musicVolume": 130, "effectsVolume": 5})", "field 'musicVolume'", 80, "space"},
      {R"({"musicVolume": "loud"})", "field 'musicVolume'", 80, "space"},
      {R"({"musicVolume": 1e309})", "not a JSON object", 80, "space"},
      {R"({"fullscreen": 1, "musicVolume": 20})", "field 'fullscreen'", 20, "space"},
      {R"({"keys": {"fire": ["j"]}, "volume": 3})", "field 'volume': unknown", 80, "j"},
      {R"({"keys": {"fire": "j"}})", "field 'keys.fire'", 80, "space"},
      {R"({"keys": {"fire": ["J!"]}})", "field 'keys.fire'", 80, "space"},
      {R"({"keys": {"jump": ["j"]}})", "field 'keys.jump': no such action", 80, "space"},
      {R"({"keys": {"fire": ["j", "j"]}})", "bound twice", 80, "j"},
      {R"({"keys": []})", "field 'keys'", 80, "space"},
      {R"({"playerName": 7, "musicVolume": 10})", "field 'playerName'", 10, "space"},
      {"{\"musicVolume\": 10", "not a JSON object", 80, "space"},
      {"", "not a JSON object", 80, "space"},
  };
  for (const auto& c : cases) {
    auto r = parsePlayerSettings(c.text, "/data/settings.json");
    if (*c.problem) {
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

TEST(PlayerSettings, AFileThatTakesADefaultKeyLeavesItOnlyWhereTheFilePutIt) {
  auto r = parsePlayerSettings(R"({"keys": {"fire": ["d"]}})", "s.json");
  EXPECT_TRUE(r.problems.empty());
  EXPECT_EQ(r.settings.bindings.actionOfKey("d"), Action::Fire);
  EXPECT_EQ(r.settings.bindings.keys(Action::Right)[0], "right");
  EXPECT_EQ(r.settings.bindings.keys(Action::Right)[1], "");
}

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
  EXPECT_EQ(formatPlayerSettings(none.settings).find("shareRuns"), std::string::npos);
  PlayerSettings s;
  s.worldBoard = "http://127.0.0.1:8080";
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
    EXPECT_NE(r.problems[0].find(std::string("field '") + c.field + "'"), std::string::npos)
        << r.problems[0];
    EXPECT_TRUE(r.settings.worldBoard.empty());
    EXPECT_FALSE(r.settings.shareRuns);
  }
  EXPECT_EQ(worldBoardHost("https://board.example.org:8443/x"), "board.example.org:8443");
}

}  // namespace
}  // namespace sv
