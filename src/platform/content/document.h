#pragma once
// Reading one file of content: JSON with comments, with the line of every value and key noted
// for messages; and the wording every refusal shares. Inside the loader only.
#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/store/saved_file.h"

namespace sv::content {

using json = nlohmann::json;

// Deeper documents are refused as they are read, before anything walks them recursively.
constexpr int kMaxDepth = kMaxJsonDepth;

// Thrown inside the loader only; every public entry point turns it into a LoadError.
struct Refusal {
  std::string message;
};

// The line of every value and every object key of a parsed document.
struct Lines {
  std::unordered_map<const json*, int> value, key;
  int of(const json& v) const {
    auto it = value.find(&v);
    return it == value.end() ? 0 : it->second;
  }
  int keyOf(const json& v) const {
    auto it = key.find(&v);
    return it == key.end() ? of(v) : it->second;
  }
};

// "file:line", or the file alone when there is no line.
std::string located(const std::string& file, int line);

// Parses JSON with comments, notes every line, and refuses malformed or too deeply nested text
// with the line where it went wrong. Lines are noted by address, so the document has to stay
// where it is while they are used.
void parseDocument(const std::string& text, const std::string& file, json& doc, Lines& lines);

// ---- wording ----

// Letters, digits, _ and -, at most 200 of them: safe as a file name.
bool plainName(std::string_view n);

// "found number 3", "found string \"yes\"", "found array [1,2,3]"...
std::string found(const json& v);

// Edits (insert, delete, change, swap two neighbours) from a to b, ignoring case.
size_t editDistance(std::string_view a, std::string_view b);

// " (did you mean 'X'?)" when one of the options is close to what was written.
template <class Range>
std::string suggest(std::string_view got, const Range& options) {
  if (got.size() > 64) return {};
  std::string best;
  // Close means a slip of the fingers, not a different word.
  size_t bestD = std::min(got.size(), std::max<size_t>(1, got.size() / 3) + 1);
  for (const auto& o : options) {
    std::string_view opt(o);
    if (opt.size() > 64) continue;
    const size_t d = editDistance(got, opt);
    if (d < bestD) {
      bestD = d;
      best = std::string(opt);
    }
  }
  return best.empty() ? std::string() : " (did you mean '" + best + "'?)";
}
inline std::string suggest(std::string_view got, std::initializer_list<std::string_view> options) {
  return suggest<std::initializer_list<std::string_view>>(got, options);
}

inline const json* member(const json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

}  // namespace sv::content
