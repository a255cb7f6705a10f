// The desktop front end's small parts: the font table and text layout, the remembered window
// settings, and keys held by several controls at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sdl/drawing/font_metrics.h"
#include "platform/sdl/input/key_sources.h"
#include "platform/sdl/window/window_prefs.h"
#include "platform/store/log.h"

namespace sv::sdl {
namespace {

// The shape the font generator writes: a monospace table with a 9-pixel glyph cell.
FontMetrics sampleFont() {
  auto j = nlohmann::json::parse(R"({
    "image": "font.png", "width": 96, "height": 60, "glyph_w": 5, "glyph_h": 9,
    "advance": 6, "spacing": 1, "line_height": 10,
    "glyphs": {
      " ": {"x": 0, "y": 0, "w": 5, "h": 9, "advance": 6},
      "A": {"x": 6, "y": 0, "w": 5, "h": 9, "advance": 6},
      "B": {"x": 12, "y": 0, "w": 5, "h": 9, "advance": 6},
      "?": {"x": 18, "y": 0, "w": 5, "h": 9, "advance": 6},
      "i": {"x": 24, "y": 0, "w": 3, "h": 9, "advance": 4}
    }})");
  FontMetrics f;
  std::string why;
  EXPECT_TRUE(f.parse(j, why)) << why;
  return f;
}

TEST(FontMetrics, ReadsTheTableAndFallsBack) {
  FontMetrics f = sampleFont();
  EXPECT_EQ(f.height(), 9);  // the glyph cell, not the picture's height
  EXPECT_EQ(f.lineHeight(), 10);
  ASSERT_NE(f.glyph(U'A'), nullptr);
  EXPECT_EQ(f.glyph(U'A')->x, 6);
  EXPECT_EQ(f.glyph(U'a'), f.glyph(U'A'));  // the other case when one is missing
  EXPECT_EQ(f.glyph(U'I'), f.glyph(U'i'));
  EXPECT_EQ(f.glyph(U'%'), nullptr);
  EXPECT_EQ(f.glyphOrFallback(U'%'), f.glyph(U'?'));
  EXPECT_EQ(f.glyphOrFallback(U'é'), f.glyph(U'?'));
}

TEST(FontMetrics, RefusesBrokenTables) {
  const char* bad[] = {R"([])", R"({"glyph_h": 9})", R"({"glyphs": {}})",
                       R"({"glyphs": {"A": {"x": 1}}})", R"({"glyphs": {"A": "wide"}})"};
  for (const char* text : bad) {
    FontMetrics f;
    std::string why;
    EXPECT_FALSE(f.parse(nlohmann::json::parse(text), why)) << text;
    EXPECT_FALSE(why.empty()) << text;
    EXPECT_TRUE(f.empty());
  }
}

TEST(FontMetrics, LaysOutLinesAboutTheAnchor) {
  FontMetrics f = sampleFont();
  EXPECT_EQ(f.lineWidth("AB"), 11);  // 6 + 5: no spacing after the last glyph
  EXPECT_EQ(f.lineWidth("AiB"), 15);
  EXPECT_EQ(f.lineWidth(""), 0);

  struct Case {
    Align align;
    int firstX;
  } cases[] = {{Align::Left, 0}, {Align::Center, -8}, {Align::Right, -17}};  // 17 wide
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> at;
    f.layout("A B", c.align, [&](const Glyph&, int x, int y) { at.emplace_back(x, y); });
    // The space is skipped, but it moves the pen; the line is centred on y = 0.
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0], std::make_pair(c.firstX, -4)) << static_cast<int>(c.align);
    EXPECT_EQ(at[1].first - at[0].first, 12);
  }
}

TEST(FontMetrics, StacksLinesAndDecodesUtf8) {
  FontMetrics f = sampleFont();
  std::vector<std::pair<int, int>> at;
  f.layout("AB\nA", Align::Left, [&](const Glyph&, int x, int y) { at.emplace_back(x, y); });
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at[0], std::make_pair(0, -9));  // two lines: 10 + 9 tall, centred
  EXPECT_EQ(at[2], std::make_pair(0, 1));

  std::string s = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82\xFF";
  std::u32string got;
  for (size_t i = 0; i < s.size();) got += nextChar(s, i);
  EXPECT_EQ(got, U"A\u00e9\u20ac\U0001F642\uFFFD");
}

// The font the build draws: every Latin letter a name may hold has a glyph of its own, and what
// it does not draw gets the one replacement glyph.
TEST(FontMetrics, TheGameFontDrawsLatinNames) {
  std::ifstream in(std::string(SV_GEN_DIR) + "/font/font.json");
  ASSERT_TRUE(in) << "no generated font";
  FontMetrics f;
  std::string why;
  ASSERT_TRUE(f.parse(nlohmann::json::parse(in), why)) << why;
  const Glyph* replacement = f.glyph(kReplacementChar);
  ASSERT_NE(replacement, nullptr);
  for (std::string name :
       {"Zo\u00eb \u00c5ngstr\u00f6m", "\u0141ukasz", "\u0160\u00e9\u0148a \u0110\u00f8\u0167",
        "\u00df\u00e6\u0153\u0127\u0131\u0149"}) {
    for (size_t i = 0; i < name.size();) {
      const char32_t c = nextChar(name, i);
      const Glyph* g = f.glyph(c);
      ASSERT_NE(g, nullptr) << "no glyph for U+" << std::hex << static_cast<unsigned>(c);
      EXPECT_NE(g, replacement);
      if (c > 0x7F) {
        EXPECT_NE(g, f.glyph(U'?'));
      }
    }
  }
  for (char32_t c = 0xA0; c <= 0x17F; ++c)
    EXPECT_NE(f.glyph(c), nullptr) << std::hex << static_cast<unsigned>(c);
  EXPECT_EQ(f.glyphOrFallback(U'\u4e2d'), replacement);  // outside the Latin script
  EXPECT_EQ(f.glyphOrFallback(U'\u03a9'), replacement);
  // An accented letter is not its plain letter.
  EXPECT_NE(f.glyph(U'\u00e9'), f.glyph(U'e'));
}

TEST(WindowPrefs, SavedThroughTheWriterOrAtOnceAndReadBack) {
  auto dir = std::filesystem::temp_directory_path() /
             ("sv_window_prefs_test_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto file = dir / "window.json";
  std::string why;
  Log log;
  log.setEcho(false);
  FileWriter writer(log, 60);  // a long delay: only flush() can have written it
  EXPECT_FALSE(loadWindowPrefs(file, WindowPrefs{}, writer, log).has_value());
  EXPECT_TRUE(log.recent().empty());  // no file yet is not a fault
  const WindowPrefs p{1600, 750, true};
  ASSERT_TRUE(saveWindowPrefs(file, p, &writer, why));
  writer.flush();
  auto back = loadWindowPrefs(file, WindowPrefs{}, writer, log);
  ASSERT_TRUE(back.has_value()) << log.recent().back();
  EXPECT_EQ(*back, p);
  const WindowPrefs q{900, 500, false};
  ASSERT_TRUE(saveWindowPrefs(file, q, nullptr, why)) << why;
  back = loadWindowPrefs(file, WindowPrefs{}, writer, log);
  ASSERT_TRUE(back.has_value()) << log.recent().back();
  EXPECT_EQ(*back, q);
  EXPECT_FALSE(std::filesystem::exists(dir / "window.json.tmp"));
  // A file that cannot be written is a reason, not a crash, and leaves nothing behind.
  std::filesystem::create_directories(dir / "taken.json");
  EXPECT_FALSE(saveWindowPrefs(dir / "taken.json", q, nullptr, why));
  EXPECT_NE(why.find("taken.json"), std::string::npos) << why;
  EXPECT_FALSE(std::filesystem::exists(dir / "taken.json.tmp"));
  std::filesystem::remove_all(dir);
}

TEST(WindowPrefs, DamagedFilesAreRefusedWithAReason) {
  const char* bad[] = {
      "",
      "{\"width\": 1280, \"height\": 600, \"fullscreen\": fal",
      "[1280, 600, false]",
      R"({"width": "1280", "height": 600, "fullscreen": false})",
      R"({"width": 1280.5, "height": 600, "fullscreen": false})",
      R"({"width": 1280, "height": 600})",
      R"({"width": 1280, "height": 600, "fullscreen": 1})",
      R"({"width": 0, "height": 600, "fullscreen": false})",
      R"({"width": 1280, "height": -5, "fullscreen": false})",
      R"({"width": 99999, "height": 600, "fullscreen": false})",
      R"({"width": 4294968576, "height": 600, "fullscreen": false})",  // 2^32 + 1280
      R"({"width": 18446744073709551615, "height": 600, "fullscreen": false})",
      R"({"width": 1e309, "height": 600, "fullscreen": false})",
  };
  for (const char* text : bad) {
    std::string why;
    EXPECT_FALSE(parseWindowPrefs(text, why).has_value()) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
  std::string why;
  auto ok = parseWindowPrefs(R"({"width": 800, "height": 400, "fullscreen": false, "x": 1})", why);
  ASSERT_TRUE(ok.has_value()) << why;
  EXPECT_EQ(*ok, (WindowPrefs{800, 400, false}));
}

// window.json by the store's rules: a damaged file is named with its reason, kept aside and its
// last good copy taken; one bad field falls back alone; a device in its place is never read.
TEST(WindowPrefs, DamagedFilesAreKeptAsideAndOnlyABadFieldFallsBack) {
  namespace fs = std::filesystem;
  const std::string good = R"({"width": 1600, "height": 750, "fullscreen": true})";
  const WindowPrefs def{1280, 600, false}, fromGood{1600, 750, true};
  const struct {
    const char* what;
    std::string file;  // "" = a link to /dev/zero
    const char* says;
    std::optional<WindowPrefs> used;
    bool damagedKept;
  } cases[] = {
      {"a trailing comma", R"({"width": 900, "height": 500, "fullscreen": false,})",
       "is not valid JSON: line 1, column 51: ", fromGood, true},
      {"a key given twice", R"({"width": 900, "height": 500, "width": 20000, "fullscreen": false})",
       "line 1, column 31: the key \"width\" is given twice", fromGood, true},
      {"nested 60,000 deep",
       "{\"width\": " + std::string(60000, '[') + std::string(60000, ']') + "}",
       "nested more than 64 levels deep", fromGood, true},
      {"one bad field", R"({"width": 99999, "height": 500, "fullscreen": true})",
       "field 'width': expected a whole number from 160 to 16384, found the number 99999",
       WindowPrefs{1280, 500, true}, true},
      {"a device", "", "is a device, not a regular file", fromGood, false},
  };
  const fs::path dir =
      fs::temp_directory_path() / ("sv_window_prefs_damaged_" + std::to_string(::getpid()));
  const fs::path file = dir / "window.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (c.file.empty())
      fs::create_symlink("/dev/zero", file);
    else
      std::ofstream(file, std::ios::binary) << c.file;
    std::ofstream(dir / "window.json.bak", std::ios::binary) << good;
    Log log;
    log.setEcho(false);
    FileWriter writer(log, FileWriter::Immediate{});
    EXPECT_EQ(loadWindowPrefs(file, def, writer, log), c.used);
    std::string lines;
    for (const auto& l : log.recent()) lines += l + "\n";
    EXPECT_NE(lines.find(file.string()), std::string::npos) << lines;
    EXPECT_NE(lines.find(c.says), std::string::npos) << lines;
    std::ifstream kept(dir / "window.json.damaged", std::ios::binary);
    EXPECT_EQ(static_cast<bool>(kept), c.damagedKept);
    if (kept) {
      std::stringstream ss;
      ss << kept.rdbuf();
      EXPECT_EQ(ss.str(), c.file);
    }
  }
  fs::remove_all(dir);
}

TEST(KeySources, KeyStaysDownWhileAnyControlHoldsIt) {
  KeySources<4> k;
  EXPECT_TRUE(k.set(0, kSrcKey, true));      // 'a' goes down: the key goes down
  EXPECT_FALSE(k.set(0, kSrcAltKey, true));  // left arrow too: no change
  EXPECT_FALSE(k.set(0, kSrcKey, false));    // 'a' up: the arrow still holds it
  EXPECT_TRUE(k.down(0));
  EXPECT_TRUE(k.set(0, kSrcAltKey, false));  // arrow up: now it is released
  EXPECT_FALSE(k.down(0));
  EXPECT_FALSE(k.set(0, kSrcKey, false));  // a second release changes nothing
  EXPECT_FALSE(k.set(7, kSrcKey, true));   // out of range is ignored
  EXPECT_FALSE(k.down(7));
  k.set(1, kSrcPadStick, true);
  k.clear();
  EXPECT_FALSE(k.down(1));
}

TEST(StickDirection, DeadZoneWithHysteresis) {
  StickDirection s;
  struct Step {
    int axis, dir;
  } steps[] = {{0, 0},      {8000, 0},    {12000, 1},  {10000, 1}, {8999, 0},
               {-11999, 0}, {-32768, -1}, {-9500, -1}, {20000, 1}, {0, 0}};
  for (const Step& st : steps) EXPECT_EQ(s.update(st.axis), st.dir) << st.axis;
}

}  // namespace
}  // namespace sv::sdl
