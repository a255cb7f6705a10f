#include "platform/content/document.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace sv::content {
namespace {

// Lines end at "\n", at "\r\n" and at a lone "\r" (old line endings): the JSON reader takes all
// three as the end of a // comment, so every count of lines here takes them too.
int lineAt(std::string_view s, size_t end) {
  int line = 1;
  for (size_t i = 0; i < end && i < s.size(); ++i)
    if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) ++line;
  return line;
}

struct TooDeep {
  int line;
};
struct Repeated {
  int line;
  std::string key;
};

// Builds the document from the JSON reader's events, and keeps where the reader stopped when it
// refuses the text: its own exceptions carry a place only for some of the faults (a number too
// large to hold has none), its events always do.
class Builder {
 public:
  explicit Builder(json& root) : root_(root) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(json::number_integer_t v) { return put(v); }
  bool number_unsigned(json::number_unsigned_t v) { return put(v); }
  bool number_float(json::number_float_t v, const std::string& /*text*/) { return put(v); }
  bool string(std::string& v) { return put(std::move(v)); }
  bool binary(json::binary_t& v) { return put(json::binary(std::move(v))); }
  bool start_object(std::size_t /*size*/) {
    if (open_.size() >= static_cast<size_t>(kMaxDepth)) {
      tooDeep = true;
      return false;
    }
    put(json::object());
    open_.push_back(last_);
    return true;
  }
  bool key(std::string& k) {
    slot_ = &(*open_.back())[k];  // a key given twice is refused by the line scan, at its line
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t /*size*/) {
    if (open_.size() >= static_cast<size_t>(kMaxDepth)) {
      tooDeep = true;
      return false;
    }
    put(json::array());
    open_.push_back(last_);
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string& /*token*/, const json::exception& e) {
    failed = true;
    at = position;
    id = e.id;
    what = e.what();
    return false;
  }

  bool failed = false;
  bool tooDeep = false;  // stopped at an array or object nested past kMaxDepth
  std::size_t at = 0;    // bytes read when the reader stopped
  int id = 0;
  std::string what;

 private:
  bool put(json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      last_ = &root_;
    } else if (json& top = *open_.back(); top.is_array()) {
      top.push_back(std::move(v));
      last_ = &top.back();
    } else {
      *slot_ = std::move(v);
      last_ = slot_;
    }
    return true;
  }

  json& root_;
  std::vector<json*> open_;  // the arrays and objects being read, outermost first
  json* slot_ = nullptr;     // the value of the key just read
  json* last_ = nullptr;
};

// Walks the source text alongside the parsed document (the parser has already accepted the
// text) and notes where each value and key starts.
class LineScan {
 public:
  LineScan(std::string_view text, Lines& out) : s_(text), out_(out) {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
  }
  void run(const json& doc) { value(&doc, 0); }

 private:
  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
  void skip() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n') {
        ++line_;
        ++i_;
      } else if (c == '\r') {
        if (!(i_ + 1 < s_.size() && s_[i_ + 1] == '\n')) ++line_;  // a lone CR ends a line
        ++i_;
      } else if (c == ' ' || c == '\t') {
        ++i_;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
        // As the JSON reader does: the comment ends at a line end, or at a NUL, which it eats.
        while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r' && s_[i_] != '\0') ++i_;
        if (at('\0')) ++i_;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
        i_ += 2;
        while (i_ < s_.size() && !(s_[i_] == '*' && i_ + 1 < s_.size() && s_[i_ + 1] == '/')) {
          if (s_[i_] == '\n' || (s_[i_] == '\r' && !(i_ + 1 < s_.size() && s_[i_ + 1] == '\n')))
            ++line_;
          ++i_;
        }
        i_ = std::min(i_ + 2, s_.size());
      } else {
        break;
      }
    }
  }
  std::string str() {
    size_t start = i_++;
    bool escaped = false;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\') {
        escaped = true;
        ++i_;
      }
      ++i_;
    }
    i_ = std::min(i_ + 1, s_.size());
    std::string_view raw = s_.substr(start, i_ - start);
    if (raw.size() < 2) return {};
    if (!escaped) return std::string(raw.substr(1, raw.size() - 2));
    json decoded = json::parse(raw, nullptr, false);
    return decoded.is_string() ? decoded.get<std::string>() : std::string();
  }
  void value(const json* node, int depth) {
    skip();
    if (i_ >= s_.size()) return;
    if (node) out_.value[node] = line_;
    const char c = s_[i_];
    if (c == '{' || c == '[') {
      if (depth >= kMaxDepth) throw TooDeep{line_};
      ++i_;
      const char close = c == '{' ? '}' : ']';
      size_t index = 0;
      std::set<std::string> keys;
      for (;;) {
        skip();
        if (i_ >= s_.size()) return;
        if (at(close)) {
          ++i_;
          return;
        }
        if (at(',')) {
          ++i_;
          continue;
        }
        if (c == '[') {
          const json* child =
              node && node->is_array() && index < node->size() ? &(*node)[index] : nullptr;
          ++index;
          value(child, depth + 1);
          continue;
        }
        if (!at('"')) {
          ++i_;  // cannot happen in accepted text; just keep moving
          continue;
        }
        const int keyLine = line_;
        const std::string k = str();
        if (c == '{' && !keys.insert(k).second) throw Repeated{keyLine, k};
        skip();
        if (at(':')) ++i_;
        const json* child = nullptr;
        if (node && node->is_object()) {
          auto it = node->find(k);
          if (it != node->end()) child = &*it;
        }
        if (child) out_.key[child] = keyLine;
        value(child, depth + 1);
      }
    }
    if (c == '"') {
      str();
      return;
    }
    const size_t from = i_;
    while (i_ < s_.size() && !std::strchr(",]}/ \t\r\n", s_[i_])) ++i_;
    if (i_ == from) ++i_;
  }

  std::string_view s_;
  Lines& out_;
  size_t i_ = 0;
  int line_ = 1;
};

std::string cutUtf8(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::string dumpShort(const json& v) {
  std::string d = v.dump(-1, ' ', false, json::error_handler_t::replace);
  if (d.size() <= 40) return d;
  return cutUtf8(d, 37) + "...";
}

}  // namespace

std::string located(const std::string& file, int line) {
  return line > 0 ? file + ":" + std::to_string(line) : file;
}

void parseDocument(const std::string& text, const std::string& file, json& doc, Lines& lines) {
  Builder build(doc);
  const bool parsed = json::sax_parse(text, &build, json::input_format_t::json, true, true);
  auto tooDeep = [&](const TooDeep& d) {
    return Refusal{located(file, d.line) + ": nested too deeply (more than " +
                   std::to_string(kMaxDepth) + " levels)"};
  };
  if (!parsed && !build.failed) {
    // Stopped at a level too deep: the text up to it is good, so the line scan finds it.
    doc = json();
    try {
      LineScan(text, lines).run(doc);
    } catch (const TooDeep& d) {
      throw tooDeep(d);
    }
    throw Refusal{file + ": nested too deeply (more than " + std::to_string(kMaxDepth) +
                  " levels)"};
  }
  if (build.failed) {
    const size_t end = std::min<size_t>(build.at > 0 ? build.at - 1 : 0, text.size());
    const std::string where = located(file, lineAt(text, end));
    std::string what = build.what;
    if (auto p = what.find("] "); what.starts_with("[json.exception.") && p != std::string::npos)
      what = what.substr(p + 2);
    // A number too large to hold: the reader has it, but not as a number.
    const std::string overflow = "number overflow parsing ";
    if (build.id == 406 && what.starts_with(overflow))
      throw Refusal{where + ": a number too large to hold: " + what.substr(overflow.size())};
    if (auto p = what.find("parse error"); p != std::string::npos) {
      if (auto colon = what.find(": ", p); colon != std::string::npos)
        what = what.substr(colon + 2);
    }
    throw Refusal{where + ": malformed JSON: " + what};
  }
  try {
    LineScan(text, lines).run(doc);
  } catch (const TooDeep& d) {
    throw tooDeep(d);
  } catch (const Repeated& r) {
    std::string shown = cutUtf8(r.key, 40);
    throw Refusal{located(file, r.line) + ": the key " +
                  json(shown).dump(-1, ' ', false, json::error_handler_t::replace) +
                  (shown.size() < r.key.size() ? "..." : "") + " is given twice"};
  }
}

bool plainName(std::string_view n) {
  if (n.empty() || n.size() > 200) return false;
  return std::all_of(n.begin(), n.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

std::string found(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "found null";
    case json::value_t::boolean:
      return std::string("found boolean ") + (v.get<bool>() ? "true" : "false");
    case json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      std::string cut = cutUtf8(s, 30);
      return "found string " + json(cut).dump(-1, ' ', false, json::error_handler_t::replace) +
             (cut.size() < s.size() ? "..." : "");
    }
    case json::value_t::number_float:
      if (!std::isfinite(v.get<double>())) return "found a number too large to hold";
      return "found number " + v.dump();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "found number " + v.dump();
    case json::value_t::array:
      return "found array " + dumpShort(v);
    case json::value_t::object:
      return "found object " + dumpShort(v);
    default:
      return std::string("found ") + v.type_name();
  }
}

size_t editDistance(std::string_view a, std::string_view b) {
  auto same = [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  };
  const size_t w = b.size() + 1;
  std::vector<size_t> d((a.size() + 1) * w);
  for (size_t i = 0; i <= a.size(); ++i) d[i * w] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t v = std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1,
                           d[(i - 1) * w + j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        v = std::min(v, d[(i - 2) * w + j - 2] + 1);
      d[i * w + j] = v;
    }
  return d[a.size() * w + b.size()];
}

}  // namespace sv::content
