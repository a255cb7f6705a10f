// Turns content/keyboard/accents.txt into an X compose table: the dead-key and compose-key
// sequences of the letters listed there, and nothing else. Fails on a malformed line, on a
// sequence given twice and on a sequence that starts a longer one (X would never reach it).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/image.hpp"

namespace {

using Sequence = std::vector<std::string>;

bool plainSymbol(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One UTF-8 character, nothing more, and not a plain ASCII one.
bool oneAccented(const std::string& s) {
  if (s.size() < 2 || s.size() > 4) return false;
  const auto b = static_cast<unsigned char>(s[0]);
  const size_t n = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n != s.size()) return false;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) return false;
  return true;
}

std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

struct Table {
  std::map<Sequence, std::string> out;
  int line = 0;

  void add(Sequence seq, const std::string& result) {
    for (const std::string& s : seq)
      if (!plainSymbol(s)) fail("\"" + s + "\" is not a key symbol name");
    if (!out.emplace(std::move(seq), result).second) fail("a sequence given twice");
  }
  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error("line " + std::to_string(line) + ": " + why);
  }
};

void checkPrefixes(const Table& t) {
  for (auto it = t.out.begin(); it != t.out.end(); ++it) {
    auto next = std::next(it);
    if (next == t.out.end()) break;
    const Sequence& a = it->first;
    const Sequence& b = next->first;
    if (a.size() < b.size() && std::equal(a.begin(), a.end(), b.begin())) {
      std::string s;
      for (const std::string& k : a) s += "<" + k + "> ";
      throw std::runtime_error("the sequence " + s + "starts a longer one");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: sv_composegen ACCENTS_TXT OUT_FILE\n";
    return 2;
  }
  try {
    Table t;
    std::istringstream in(svtools::read_text(argv[1]));
    for (std::string text; std::getline(in, text);) {
      ++t.line;
      if (!text.empty() && text.back() == '\r') text.pop_back();
      std::istringstream words(text);
      std::vector<std::string> w;
      for (std::string s; words >> s;) w.push_back(s);
      if (w.empty() || w[0].rfind("//", 0) == 0) continue;
      if (w[0] == "accent") {
        if (w.size() < 5 || w[1].rfind("dead_", 0) != 0)
          t.fail("expected: accent DEAD_KEY COMPOSE_SYMBOL ALONE LETTERS...");
        const std::string &dead = w[1], &symbol = w[2], &alone = w[3];
        t.add({dead, "space"}, alone);
        t.add({dead, dead}, alone);
        for (size_t i = 4; i < w.size(); ++i) {
          const std::string base(1, w[i][0]), result = w[i].substr(1);
          if (!asciiLetter(w[i][0]) || !oneAccented(result))
            t.fail("\"" + w[i] + "\" is not a plain letter followed by one accented letter");
          t.add({dead, base}, result);
          t.add({"Multi_key", symbol, base}, result);
        }
      } else if (w[0] == "letter") {
        if (w.size() != 4 || !oneAccented(w[1])) t.fail("expected: letter RESULT SYMBOL SYMBOL");
        t.add({"Multi_key", w[2], w[3]}, w[1]);
      } else {
        t.fail("expected a line starting with accent or letter");
      }
    }
    checkPrefixes(t);

    std::ostringstream o;
    o << "# X compose table of the accented letters the game's name entry takes.\n"
      << "# Made by sv_composegen from content/keyboard/accents.txt; do not edit.\n";
    for (const auto& [seq, result] : t.out) {
      for (const std::string& k : seq) o << "<" << k << "> ";
      o << ": " << quoted(result) << "\n";
    }
    std::filesystem::path out(argv[2]);
    std::filesystem::create_directories(out.parent_path());
    const auto tmp = out.string() + ".tmp";
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << o.str();
    f.close();
    if (!f) throw std::runtime_error("cannot write " + tmp);
    std::filesystem::rename(tmp, out);
  } catch (const std::exception& e) {
    std::cerr << "sv_composegen: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
