// Turns content/font/glyphs.txt into the font atlas (white glyphs on clear, tinted by the
// game) and font.json with each glyph's rectangle. Monospace: every glyph advances the same.
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/image.hpp"

namespace fs = std::filesystem;
using namespace svtools;

namespace {

constexpr int kGlyphW = 5, kGlyphH = 9, kBaseline = 7;
// Each cell has one spare column and row, which keep neighbouring glyphs apart in the atlas. The
// spare column is also the gap between letters, since the cell width serves as the advance.
constexpr int kCellW = kGlyphW + 1, kCellH = kGlyphH + 1, kColumns = 16;

// The characters the game's text uses; the build fails if any is not drawn.
constexpr const char* kRequired =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,:;!?'\"-+/()%#&*=_<>x";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: sv_fontgen GLYPHS_TXT OUT_DIR\n";
    return 2;
  }
  try {
    // Sorted by character, so the place of a glyph does not depend on the order of lines. A new
    // glyph shifts those after it, so font.png and font.json must come from the same run.
    std::map<char, std::vector<std::string>> glyphs;
    std::istringstream in(read_text(argv[1]));
    int line_no = 0;
    for (std::string line; std::getline(in, line);) {
      ++line_no;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line.rfind("//", 0) == 0) continue;
      // The search starts at 1 because the first column holds the character itself.
      const auto space = line.find(' ', 1);
      if (space == std::string::npos)
        throw std::runtime_error("line " + std::to_string(line_no) + ": no rows");
      const std::string key = line.substr(0, space);
      const char ch = key == "space" ? ' ' : key[0];
      // Characters are single bytes, so a multi-byte UTF-8 one is refused here.
      if (key.size() != 1 && key != "space")
        throw std::runtime_error("line " + std::to_string(line_no) + ": bad character " + key);
      std::vector<std::string> rows;
      std::istringstream parts(line.substr(space + 1));
      // Rows run from the top down: ".XXX./X...X" is two rows of five.
      for (std::string r; std::getline(parts, r, '/');) {
        if (r.size() != kGlyphW || r.find_first_not_of(".X") != std::string::npos)
          throw std::runtime_error("line " + std::to_string(line_no) +
                                   ": rows must be 5 of . or X");
        rows.push_back(r);
      }
      // Fewer rows are fine: they fill the glyph from the top and nothing is drawn below. A space
      // can have no rows at all.
      if (rows.size() > kGlyphH)
        throw std::runtime_error("line " + std::to_string(line_no) + ": too tall");
      if (!glyphs.emplace(ch, rows).second)
        throw std::runtime_error("line " + std::to_string(line_no) + ": drawn twice");
    }
    // Glyphs beyond the required ones are welcome and go into the atlas too.
    for (const char* p = kRequired; *p; ++p)
      if (!glyphs.count(*p)) throw std::runtime_error(std::string("glyph missing: '") + *p + "'");

    const int count = static_cast<int>(glyphs.size());
    // Rounds up, so 33 glyphs take 3 rows.
    const int rows = (count + kColumns - 1) / kColumns;
    Image atlas(kColumns * kCellW, rows * kCellH);
    nlohmann::ordered_json rects = nlohmann::ordered_json::object();
    int i = 0;
    for (const auto& [ch, g] : glyphs) {
      // Glyph 17 lands in column 1, row 1, at pixel 6, 10.
      const int gx = (i % kColumns) * kCellW, gy = (i / kColumns) * kCellH;
      for (std::size_t y = 0; y < g.size(); ++y)
        for (int x = 0; x < kGlyphW; ++x)
          if (g[y][static_cast<std::size_t>(x)] == 'X')
            atlas.set(gx + x, gy + static_cast<int>(y), Rgba{255, 255, 255, 255});
      // The rectangle leaves out the spare column and row; only the advance includes the gap.
      rects[std::string(1, ch)] = {
          {"x", gx}, {"y", gy}, {"w", kGlyphW}, {"h", kGlyphH}, {"advance", kCellW}};
      ++i;
    }
    const fs::path out = argv[2];
    // save_png creates the output folder when it is not there yet.
    save_png(atlas, out / "font.png");
    nlohmann::ordered_json doc = {
        {"image", "font.png"},   {"image_w", atlas.w()}, {"image_h", atlas.h()},
        {"glyph_w", kGlyphW},    {"glyph_h", kGlyphH},   {"baseline", kBaseline},
        {"advance", kCellW},     {"height", kGlyphH},    {"spacing", kCellH - kGlyphH},
        {"line_height", kCellH}, {"monospace", true},    {"glyphs", rects}};
    write_text(out / "font.json", doc.dump(1) + "\n");
  } catch (const std::exception& e) {
    std::cerr << "sv_fontgen: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
