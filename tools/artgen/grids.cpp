/*
 * Turns text grids into pictures in two steps: the text is split into entries with their options
 * and raw rows, then the entries are resolved from top to bottom into the caller's map. Since
 * there is one pass, an entry can refer only to what was finished before it. An error throws with
 * the file name and line, and pictures added before it stay in the map.
 */
#include "artgen/grids.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace svtools {
namespace {

struct Entry {
  std::string name;
  std::map<std::string, std::string> opts;
  std::vector<std::string> rows;
  int line = 0;
};

std::vector<Entry> parse(const std::string& text, const std::string& file) {
  std::vector<Entry> entries;
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  Entry* cur = nullptr;
  while (std::getline(in, raw)) {
    ++line_no;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (raw.empty()) {
      cur = nullptr;
      continue;
    }
    // Comment lines leave the entry open, while a blank line closes it. A pixel row therefore
    // cannot begin with '#' or '@'.
    if (raw[0] == '#') continue;
    if (raw[0] == '@') {
      std::istringstream words(raw.substr(1));
      Entry e;
      e.line = line_no;
      words >> e.name;
      for (std::string w; words >> w;) {
        const auto eq = w.find('=');
        e.opts[w.substr(0, eq)] = eq == std::string::npos ? "" : w.substr(eq + 1);
      }
      entries.push_back(std::move(e));
      // Taken again after each push_back, which may move the vector's storage and leave an older
      // pointer dangling.
      cur = &entries.back();
      continue;
    }
    if (cur == nullptr)
      throw std::runtime_error(file + ":" + std::to_string(line_no) +
                               ": pixel row outside an entry");
    cur->rows.push_back(raw);
  }
  return entries;
}

}  // namespace

void load_grid_file(const std::filesystem::path& file, const Palette& pal,
                    std::map<std::string, Image>& out) {
  const std::string fname = file.filename().string();
  std::vector<Entry> entries = parse(read_text(file), fname);
  std::map<std::string, std::vector<std::string>> grids;

  for (Entry& e : entries) {
    const std::string where = fname + ":" + std::to_string(e.line) + " (" + e.name + "): ";
    if (e.opts.count("mirror")) {
      // Looks in `out`, so pictures of files loaded earlier can be mirrored too; from= sees only
      // this file.
      const auto it = out.find(e.opts["mirror"]);
      if (it == out.end())
        throw std::runtime_error(where + "mirror of unknown " + e.opts["mirror"]);
      out[e.name] = it->second.mirrored_x();
      continue;
    }
    std::vector<std::string> rows = e.rows;
    if (e.opts.count("from")) {
      const auto it = grids.find(e.opts["from"]);
      if (it == grids.end()) throw std::runtime_error(where + "from unknown " + e.opts["from"]);
      rows = it->second;
    }
    if (e.opts.count("sym")) {
      const bool odd = e.opts["sym"] == "odd";
      for (std::string& r : rows) {
        // With sym "abc" becomes "abccba", with sym=odd "abcba".
        std::string right(r.rbegin() + (odd ? 1 : 0), r.rend());
        r += right;
      }
    }
    if (rows.empty()) throw std::runtime_error(where + "no pixel rows");
    for (const std::string& r : rows)
      if (r.size() != rows[0].size())
        throw std::runtime_error(where + "rows differ in width (" + std::to_string(r.size()) +
                                 " vs " + std::to_string(rows[0].size()) + ")");
    if (e.opts.count("map")) {
      const std::string& m = e.opts["map"];
      if (m.size() % 2) throw std::runtime_error(where + "map needs pairs of characters");
      for (std::string& r : rows)
        for (char& ch : r)
          for (std::size_t i = 0; i < m.size(); i += 2)
            if (ch == m[i]) {
              ch = m[i + 1];
              // One replacement per character: map=abbc turns 'a' into 'b' and does not carry it
              // on to 'c'.
              break;
            }
    }
    // Stored after sym and map, so a from= user gets the full-width, recoloured rows and would
    // double them by giving sym again.
    grids[e.name] = rows;
    // A template may hold placeholder characters that only its users map to colours.
    const bool tmpl = e.name[0] == '_';
    if (tmpl && !std::all_of(rows.begin(), rows.end(), [&](const std::string& r) {
          return std::all_of(r.begin(), r.end(), [&](char ch) { return pal.has_char(ch); });
        }))
      continue;
    Image img(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < img.h(); ++y)
      for (int x = 0; x < img.w(); ++x) {
        const char ch = rows[y][x];
        if (!pal.has_char(ch))
          throw std::runtime_error(where + "character '" + std::string(1, ch) +
                                   "' is not in the palette");
        img.set(x, y, pal.by_char(ch));
      }
    out[e.name] = std::move(img);
  }
}

}  // namespace svtools
