// Turns content/font/glyphs.txt into the font atlas (white glyphs on clear, tinted by the
// game) and font.json with each glyph's rectangle. Monospace: every glyph advances the same.
//
// Accented letters are mostly put together here from a plain letter and a mark, as the glyph
// file's "compose" lines say; a letter too tall for a mark above it takes its "short" form.
// Given the keyboard's table of accents too, the build fails if a letter a player can type is
// not drawn.
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/image.hpp"

namespace fs = std::filesystem;
using namespace svtools;

namespace {

constexpr int kGlyphW = 5, kGlyphH = 9, kBaseline = 7;
constexpr int kCellW = kGlyphW + 1, kCellH = kGlyphH + 1, kColumns = 16;
// A mark above sits in the two top rows, one below in the two under the baseline; a short
// capital fills the five rows between.
constexpr int kMarkRows = 2, kShortTop = 2, kShortRows = 5;
constexpr char32_t kReplacement = 0xFFFD;

// The characters the game's text uses; the build fails if any is not drawn.
constexpr const char* kRequired =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,:;!?'\"-+/()%#&*=_<>x";

using Rows = std::vector<std::string>;

struct Failure : std::runtime_error {
  Failure(int line, const std::string& what)
      : std::runtime_error("line " + std::to_string(line) + ": " + what) {}
};

// One UTF-8 character at the start of s (all of s), or 0 when s is not exactly one character.
char32_t oneChar(const std::string& s) {
  if (s.empty()) return 0;
  const auto b = static_cast<unsigned char>(s[0]);
  const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (n == 0 || s.size() != n) return 0;
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto cb = static_cast<unsigned char>(s[i]);
    if ((cb & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  return c;
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

Rows parseRows(int line, const std::string& text, std::size_t maxRows) {
  Rows rows;
  std::istringstream parts(text);
  for (std::string r; std::getline(parts, r, '/');) {
    if (r.size() != kGlyphW || r.find_first_not_of(".X") != std::string::npos)
      throw Failure(line, "rows must be 5 of . or X");
    rows.push_back(r);
  }
  if (rows.empty() || rows.size() > maxRows) throw Failure(line, "too tall or empty");
  return rows;
}

char32_t charOf(int line, const std::string& key) {
  if (key == "space") return U' ';
  if (key.size() > 2 && key.rfind("U+", 0) == 0 &&
      key.find_first_not_of("0123456789ABCDEFabcdef", 2) == std::string::npos)
    return static_cast<char32_t>(std::stoul(key.substr(2), nullptr, 16));
  const char32_t c = oneChar(key);
  if (c == 0) throw Failure(line, "bad character " + key);
  return c;
}

struct Font {
  std::map<char32_t, Rows> glyphs, shorts;
  std::map<std::string, Rows> above, below;
  std::map<char32_t, int> lineOf;  // where each glyph came from, for messages

  void add(int line, char32_t c, Rows rows) {
    if (!glyphs.emplace(c, std::move(rows)).second) throw Failure(line, "drawn twice");
    lineOf[c] = line;
  }

  // Lays a mark over a letter's rows, which must be clear where the mark goes.
  static void stamp(int line, Rows& rows, const Rows& mark, int top, const std::string& what) {
    rows.resize(kGlyphH, std::string(kGlyphW, '.'));
    for (std::size_t y = 0; y < mark.size(); ++y)
      for (int x = 0; x < kGlyphW; ++x) {
        char& px = rows[static_cast<std::size_t>(top) + y][static_cast<std::size_t>(x)];
        if (mark[y][static_cast<std::size_t>(x)] != 'X') continue;
        if (px == 'X') throw Failure(line, "the " + what + " mark runs into the letter");
        px = 'X';
      }
  }

  // compose RESULT BASE MARK...: the base letter (its short form under a mark above, if it has
  // one) with each mark laid on.
  void compose(int line, char32_t result, char32_t base, const std::vector<std::string>& marks) {
    bool raised = false;
    for (const auto& m : marks) raised = raised || above.count(m);
    Rows rows;
    if (raised && shorts.count(base)) {
      rows.assign(kShortTop, std::string(kGlyphW, '.'));
      for (const auto& r : shorts.at(base)) rows.push_back(r);
    } else if (glyphs.count(base)) {
      rows = glyphs.at(base);
    } else {
      throw Failure(line, "no letter '" + utf8(base) + "' to put a mark on");
    }
    for (const auto& m : marks) {
      if (above.count(m))
        stamp(line, rows, above.at(m), 0, m);
      else if (below.count(m))
        stamp(line, rows, below.at(m), kBaseline, m);
      else
        throw Failure(line, "no mark named " + m);
    }
    while (!rows.empty() && rows.back() == std::string(kGlyphW, '.')) rows.pop_back();
    add(line, result, rows);
  }
};

Font readGlyphs(const std::string& text) {
  Font font;
  std::istringstream in(text);
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.size() < 2) throw Failure(lineNo, "no rows");
    if (w[0] == "above" || w[0] == "below") {
      if (w.size() != 3) throw Failure(lineNo, "a mark is: above|below NAME ROWS");
      auto& marks = w[0] == "above" ? font.above : font.below;
      if (!marks.emplace(w[1], parseRows(lineNo, w[2], kMarkRows)).second)
        throw Failure(lineNo, "mark " + w[1] + " drawn twice");
    } else if (w[0] == "short") {
      if (w.size() != 3) throw Failure(lineNo, "a short letter is: short LETTER ROWS");
      Rows rows = parseRows(lineNo, w[2], kShortRows);
      if (rows.size() != kShortRows) throw Failure(lineNo, "a short letter has 5 rows");
      if (!font.shorts.emplace(charOf(lineNo, w[1]), rows).second)
        throw Failure(lineNo, "short letter drawn twice");
    } else if (w[0] == "compose") {
      if (w.size() < 4) throw Failure(lineNo, "a composed letter is: compose RESULT BASE MARK...");
      font.compose(lineNo, charOf(lineNo, w[1]), charOf(lineNo, w[2]), {w.begin() + 3, w.end()});
    } else {
      // The character (or "space") and its rows; a space's single row may be left out.
      if (w.size() != 2) throw Failure(lineNo, "a glyph is: CHARACTER ROWS");
      font.add(lineNo, charOf(lineNo, w[0]), parseRows(lineNo, w[1], kGlyphH));
    }
  }
  return font;
}

// Every letter the keyboard's accent table makes ("accent ... aá AÁ", "letter ß s s").
std::vector<char32_t> typedLetters(const std::string& text) {
  std::vector<char32_t> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    if (w[0] == "accent") {
      for (std::size_t i = 5; i < w.size(); ++i)
        if (w[i].size() > 1) out.push_back(oneChar(w[i].substr(1)));
      if (w.size() > 4) out.push_back(oneChar(w[4]));
    } else if (w[0] == "letter" && w.size() > 1) {
      out.push_back(oneChar(w[1]));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: sv_fontgen GLYPHS_TXT OUT_DIR [ACCENTS_TXT]\n";
    return 2;
  }
  try {
    const Font font = readGlyphs(read_text(argv[1]));
    const auto& glyphs = font.glyphs;
    for (const char* p = kRequired; *p; ++p)
      if (!glyphs.count(static_cast<unsigned char>(*p)))
        throw std::runtime_error(std::string("glyph missing: '") + *p + "'");
    // Latin-1 and Latin Extended-A, whole: any name a player types in a Latin script draws.
    for (char32_t c = 0xA0; c <= 0x17F; ++c)
      if (!glyphs.count(c))
        throw std::runtime_error("glyph missing: '" + utf8(c) + "' (U+" + [&] {
          std::ostringstream h;
          h << std::hex << std::uppercase << static_cast<unsigned>(c);
          return h.str();
        }() + ")");
    if (!glyphs.count(kReplacement))
      throw std::runtime_error("no replacement glyph (U+FFFD) for what the font does not draw");
    if (argc == 4)
      for (char32_t c : typedLetters(read_text(argv[3])))
        if (c != 0 && !glyphs.count(c))
          throw std::runtime_error("the keyboard makes '" + utf8(c) +
                                   "', which the font does not draw");

    const int count = static_cast<int>(glyphs.size());
    const int rows = (count + kColumns - 1) / kColumns;
    Image atlas(kColumns * kCellW, rows * kCellH);
    nlohmann::ordered_json rects = nlohmann::ordered_json::object();
    int i = 0;
    for (const auto& [ch, g] : glyphs) {
      const int gx = (i % kColumns) * kCellW, gy = (i / kColumns) * kCellH;
      for (std::size_t y = 0; y < g.size(); ++y)
        for (int x = 0; x < kGlyphW; ++x)
          if (g[y][static_cast<std::size_t>(x)] == 'X')
            atlas.set(gx + x, gy + static_cast<int>(y), Rgba{255, 255, 255, 255});
      rects[utf8(ch)] = {{"x", gx}, {"y", gy}, {"w", kGlyphW}, {"h", kGlyphH}, {"advance", kCellW}};
      ++i;
    }
    const fs::path out = argv[2];
    save_png(atlas, out / "font.png");
    nlohmann::ordered_json doc = {
        {"image", "font.png"},   {"image_w", atlas.w()}, {"image_h", atlas.h()},
        {"glyph_w", kGlyphW},    {"glyph_h", kGlyphH},   {"baseline", kBaseline},
        {"advance", kCellW},     {"height", kGlyphH},    {"spacing", kCellH - kGlyphH},
        {"line_height", kCellH}, {"monospace", true},    {"glyphs", rects}};
    write_text(out / "font.json", doc.dump(1) + "\n");
  } catch (const std::exception& e) {
    std::cerr << "sv_fontgen: " << argv[1] << ": " << e.what() << '\n';
    return 1;
  }
  return 0;
}
