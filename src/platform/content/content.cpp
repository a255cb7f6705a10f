#include "platform/content/content.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <unordered_map>

namespace sv {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Deeper documents are refused before anything walks them recursively.
constexpr int kMaxDepth = 100;

// Thrown inside the loader only; every public entry point turns it into a LoadError.
struct Refusal {
  std::string message;
};

bool plainName(std::string_view n) {
  if (n.empty() || n.size() > 200) return false;
  return std::all_of(n.begin(), n.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

std::optional<std::string> readFile(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ---- where things are in the source text ----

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

struct TooDeep {
  int line;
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
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
        i_ += 2;
        while (i_ < s_.size() && !(s_[i_] == '*' && i_ + 1 < s_.size() && s_[i_ + 1] == '/')) {
          if (s_[i_] == '\n') ++line_;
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

std::string located(const std::string& file, int line) {
  return line > 0 ? file + ":" + std::to_string(line) : file;
}

// Parses JSON with comments, notes every line, and refuses malformed or too deeply nested text.
// Lines are noted by address, so the document has to stay where it is while they are used.
void parseDocument(const std::string& text, const std::string& file, json& doc, Lines& lines) {
  try {
    doc = json::parse(text, nullptr, true, true);
  } catch (const json::parse_error& e) {
    const size_t end = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
    const int line =
        1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(end), '\n'));
    std::string what = e.what();
    if (auto p = what.find("parse error"); p != std::string::npos) {
      if (auto colon = what.find(": ", p); colon != std::string::npos)
        what = what.substr(colon + 2);
    }
    throw Refusal{located(file, line) + ": malformed JSON: " + what};
  }
  try {
    LineScan(text, lines).run(doc);
  } catch (const TooDeep& d) {
    throw Refusal{located(file, d.line) + ": nested too deeply (more than " +
                  std::to_string(kMaxDepth) + " levels)"};
  }
}

// ---- message pieces ----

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

// Edits (insert, delete, change, swap two neighbours) from a to b, ignoring case.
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

const json* member(const json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

// Where a message points: the object and component being read.
struct Site {
  std::string object;  // already worded: "object 'Ship'" or "unnamed object #2"
  std::string component;
};

}  // namespace

// ---- one file ----

class Content::Parser {
 public:
  Parser(Content& c, std::string file, std::string scope)
      : c_(c), file_(std::move(file)), scope_(std::move(scope)) {}

  const json& read(const std::string& text) {
    parseDocument(text, file_, doc_, lines_);
    return doc_;
  }

  [[noreturn]] void refuse(int line, const Site& s, std::string_view field,
                           const std::string& what) const {
    std::string ctx = s.object;
    if (!s.component.empty())
      ctx += (ctx.empty() ? "" : ", ") + std::string("component '") + s.component + "'";
    if (!field.empty())
      ctx += (ctx.empty() ? "" : ", ") + std::string("field '") + std::string(field) + "'";
    throw Refusal{located(file_, line) + ": " + (ctx.empty() ? "" : ctx + ": ") + what};
  }
  [[noreturn]] void expected(const json& v, const Site& s, std::string_view field,
                             const std::string& what) const {
    refuse(lines_.of(v), s, field, "expected " + what + ", " + found(v));
  }
  [[noreturn]] void unknownKey(const json& v, const Site& s, const std::string& key,
                               std::initializer_list<std::string_view> known) const {
    refuse(lines_.keyOf(v), s, "", "unknown key '" + key + "'" + suggest(key, known));
  }
  int line(const json& v) const { return lines_.of(v); }

  // ---- plain values ----

  bool boolean(const json& v, const Site& s, std::string_view f) const {
    if (!v.is_boolean()) expected(v, s, f, "boolean");
    return v.get<bool>();
  }
  std::string text(const json& v, const Site& s, std::string_view f) const {
    if (!v.is_string()) expected(v, s, f, "text");
    return v.get<std::string>();
  }
  float number(const json& v, const Site& s, std::string_view f) const {
    if (!v.is_number()) expected(v, s, f, "number");
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX)
      refuse(line(v), s, f, "number out of range, " + found(v));
    return static_cast<float>(d);
  }
  int integer(const json& v, const Site& s, std::string_view f) const {
    const std::string range =
        "integer from " + std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX);
    if (v.is_number_unsigned()) {
      if (v.get<uint64_t>() > static_cast<uint64_t>(INT_MAX)) expected(v, s, f, range);
      return static_cast<int>(v.get<uint64_t>());
    }
    if (v.is_number_integer()) {
      const int64_t i = v.get<int64_t>();
      if (i < INT_MIN || i > INT_MAX) expected(v, s, f, range);
      return static_cast<int>(i);
    }
    if (v.is_number_float()) {
      const double d = v.get<double>();
      if (!std::isfinite(d) || d != std::floor(d)) expected(v, s, f, "integer");
      if (d < INT_MIN || d > INT_MAX) expected(v, s, f, range);
      return static_cast<int>(d);
    }
    expected(v, s, f, "integer");
  }
  Vec2 vec2(const json& v, const Site& s, std::string_view f) const {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
      expected(v, s, f, "[x, y]");
    return {number(v[0], s, f), number(v[1], s, f)};
  }
  Vec3 vec3(const json& v, const Site& s, std::string_view f, float z = 0) const {
    const bool ok = v.is_array() && (v.size() == 2 || v.size() == 3) &&
                    std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_number(); });
    if (!ok) expected(v, s, f, "[x, y] or [x, y, z]");
    return {number(v[0], s, f), number(v[1], s, f), v.size() == 3 ? number(v[2], s, f) : z};
  }
  Color color(const json& v, const Site& s, std::string_view f) const {
    static const std::string kWhat =
        "colour ([r, g, b], [r, g, b, a] from 0 to 1, or \"#rrggbb\", \"#rrggbbaa\")";
    if (v.is_string()) {
      const std::string& h = v.get_ref<const std::string&>();
      const bool ok = (h.size() == 7 || h.size() == 9) && h[0] == '#' &&
                      std::all_of(h.begin() + 1, h.end(), [](char c) {
                        return std::isxdigit(static_cast<unsigned char>(c));
                      });
      if (!ok) expected(v, s, f, kWhat);
      auto byte = [&](size_t at) {
        return static_cast<float>(std::stoi(h.substr(at, 2), nullptr, 16)) / 255.0f;
      };
      return {byte(1), byte(3), byte(5), h.size() == 9 ? byte(7) : 1.0f};
    }
    const bool ok = v.is_array() && (v.size() == 3 || v.size() == 4) &&
                    std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_number(); });
    if (!ok) expected(v, s, f, kWhat);
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < v.size(); ++i) {
      c[i] = number(v[i], s, f);
      if (c[i] < 0 || c[i] > 1) refuse(line(v), s, f, "colour parts go from 0 to 1, " + found(v));
    }
    return {c[0], c[1], c[2], c[3]};
  }
  template <class E>
  E choice(const json& v, const Site& s, std::string_view f,
           std::initializer_list<std::pair<std::string_view, E>> options) const {
    std::string list;
    for (auto& [name, e] : options) {
      if (v.is_string() && v.get_ref<const std::string&>() == name) return e;
      list += (list.empty() ? "\"" : ", \"") + std::string(name) + "\"";
    }
    expected(v, s, f, "one of " + list);
  }
  Picture picture(const json& v, const Site& s, std::string_view f) const {
    if (v.is_null()) return {};
    if (!v.is_string()) expected(v, s, f, "picture name");
    const std::string& name = v.get_ref<const std::string&>();
    if (!name.empty() && !c_.pictures.empty() && !c_.pictures.contains(name))
      refuse(line(v), s, f, "unknown picture '" + name + "'" + suggest(name, c_.pictures));
    return Picture::named(name);
  }
  std::string soundName(const json& v, const Site& s, std::string_view f) const {
    const std::string name = text(v, s, f);
    if (!name.empty() && !c_.sounds.empty() && !c_.sounds.contains(name))
      refuse(line(v), s, f, "unknown sound '" + name + "'" + suggest(name, c_.sounds));
    return name;
  }

  // ---- references ----

  std::string objectName(const json& v, const Site& s, std::string_view f, bool nullable) {
    if (nullable && v.is_null()) return {};
    if (!v.is_string()) expected(v, s, f, nullable ? "object name or null" : "object name");
    std::string name = v.get<std::string>();
    if (!name.empty()) refs_.push_back({name, line(v), s, std::string(f)});
    return name;
  }

  std::vector<Binding> bindings(const json& v, const Site& s, std::string_view f) {
    static const std::string kWhat = "list of \"Object.Operation\" or \"Operation\"";
    if (!v.is_array()) expected(v, s, f, kWhat);
    std::vector<Binding> out;
    for (const json& e : v) {
      if (!e.is_string()) expected(e, s, f, "\"Object.Operation\" or \"Operation\"");
      const std::string& w = e.get_ref<const std::string&>();
      const size_t dot = w.rfind('.');
      Binding b;
      if (dot == std::string::npos) {
        b.op = w;
      } else {
        b.object = w.substr(0, dot);
        b.op = w.substr(dot + 1);
      }
      if (b.op.empty() || (dot != std::string::npos && b.object.empty()))
        expected(e, s, f, "\"Object.Operation\" or \"Operation\"");
      bool known = false;
      std::vector<std::string> ops;
      for (auto& t : c_.registry_.all()) {
        known = known || t->op(b.op);
        for (auto& o : t->ops) ops.push_back(o.name);
      }
      if (!known)
        refuse(line(e), s, f, "no behaviour has an operation '" + b.op + "'" + suggest(b.op, ops));
      (b.object.empty() ? ownerBinds_ : binds_).push_back({b, line(e), s, std::string(f)});
      out.push_back(std::move(b));
    }
    return out;
  }

  TemplateRef templateNamed(const json& v, const Site& s, std::string_view f, bool needBody) {
    const std::string name = text(v, s, f);
    if (!plainName(name))
      refuse(line(v), s, f,
             "template name '" + name + "' is not a plain name (letters, digits, _ and -)");
    if (auto it = c_.templates_.find(name); it != c_.templates_.end()) {
      if (needBody && c_.loading_.contains(name))
        refuse(line(v), s, f, "template '" + name + "' would contain an instance of itself");
      return it->second;
    }
    std::error_code ec;
    if (!fs::is_regular_file(c_.root_ / "templates" / (name + ".json"), ec)) {
      std::vector<std::string> have;
      for (const auto& entry : fs::directory_iterator(c_.root_ / "templates", ec))
        have.push_back(entry.path().stem().string());
      refuse(line(v), s, f,
             "no template named '" + name + "' (" + c_.label() + "/templates/" + name + ".json)" +
                 suggest(name, have));
    }
    LoadError err;
    TemplateRef t = c_.templ(name, err);
    if (!t) throw Refusal{err.message + " (needed at " + located(file_, line(v)) + ")"};
    return t;
  }

  // ---- components ----

  Sprite sprite(const json& v, Sprite out, Site s) const {
    s.component = "sprite";
    if (!v.is_object()) expected(v, s, "", "object ({...})");
    for (auto& [k, x] : v.items()) {
      if (k == "picture")
        out.picture = picture(x, s, k);
      else if (k == "color")
        out.color = color(x, s, k);
      else if (k == "enabled")
        out.enabled = boolean(x, s, k);
      else if (k == "flipX")
        out.flipX = boolean(x, s, k);
      else if (k == "order")
        out.order = integer(x, s, k);
      else if (k == "fps")
        out.anim.fps = number(x, s, k);
      else if (k == "loop")
        out.anim.loop = boolean(x, s, k);
      else if (k == "frames") {
        if (!x.is_array()) expected(x, s, k, "list of picture names");
        out.anim.frames.clear();
        for (const json& e : x) out.anim.frames.push_back(picture(e, s, k));
      } else {
        unknownKey(x, s, k,
                   {"picture", "color", "enabled", "flipX", "order", "frames", "fps", "loop"});
      }
    }
    return out;
  }

  Text textComponent(const json& v, Text out, Site s) const {
    s.component = "text";
    if (!v.is_object()) expected(v, s, "", "object ({...})");
    for (auto& [k, x] : v.items()) {
      if (k == "text")
        out.text = text(x, s, k);
      else if (k == "color")
        out.color = color(x, s, k);
      else if (k == "size")
        out.size = number(x, s, k);
      else if (k == "enabled")
        out.enabled = boolean(x, s, k);
      else if (k == "align")
        out.align = choice<Align>(
            x, s, k, {{"left", Align::Left}, {"center", Align::Center}, {"right", Align::Right}});
      else
        unknownKey(x, s, k, {"text", "color", "size", "align", "enabled"});
    }
    return out;
  }

  Image image(const json& v, Image out, Site s) const {
    s.component = "image";
    if (!v.is_object()) expected(v, s, "", "object ({...})");
    for (auto& [k, x] : v.items()) {
      if (k == "picture")
        out.picture = picture(x, s, k);
      else if (k == "color")
        out.color = color(x, s, k);
      else if (k == "enabled")
        out.enabled = boolean(x, s, k);
      else
        unknownKey(x, s, k, {"picture", "color", "enabled"});
    }
    return out;
  }

  Slider slider(const json& v, Slider out, Site s) {
    s.component = "slider";
    if (!v.is_object()) expected(v, s, "", "object ({...})");
    for (auto& [k, x] : v.items()) {
      if (k == "min")
        out.min = number(x, s, k);
      else if (k == "max")
        out.max = number(x, s, k);
      else if (k == "whole")
        out.wholeNumbers = boolean(x, s, k);
      else if (k == "value")
        out.value = number(x, s, k);
      else if (k == "size")
        out.size = vec2(x, s, k);
      else if (k == "background")
        out.background = picture(x, s, k);
      else if (k == "fill")
        out.fill = picture(x, s, k);
      else if (k == "fillColor")
        out.fillColor = color(x, s, k);
      else if (k == "onValueChanged")
        out.onValueChanged = bindings(x, s, k);
      else if (k == "interactable")
        out.interactable = boolean(x, s, k);
      else
        unknownKey(x, s, k,
                   {"min", "max", "whole", "value", "size", "background", "fill", "fillColor",
                    "onValueChanged", "interactable"});
    }
    if (out.min > out.max) refuse(line(v), s, "", "min is greater than max");
    return out;
  }

  Button button(const json& v, Button out, Site s) {
    s.component = "button";
    if (!v.is_object()) expected(v, s, "", "object ({...})");
    for (auto& [k, x] : v.items()) {
      if (k == "interactable")
        out.interactable = boolean(x, s, k);
      else if (k == "size")
        out.size = vec2(x, s, k);
      else if (k == "key")
        out.key = text(x, s, k);
      else if (k == "onPress")
        out.onPress = bindings(x, s, k);
      else if (k == "onRelease")
        out.onRelease = bindings(x, s, k);
      else
        unknownKey(x, s, k, {"interactable", "size", "key", "onPress", "onRelease"});
    }
    return out;
  }

  Sound sound(const json& v, Sound out, Site s) const {
    s.component = "sound";
    if (!v.is_object()) expected(v, s, "", "object ({...})");
    for (auto& [k, x] : v.items()) {
      if (k == "clip")
        out.clip = soundName(x, s, k);
      else if (k == "volume")
        out.volume = number(x, s, k);
      else if (k == "pitch")
        out.pitch = number(x, s, k);
      else if (k == "loop")
        out.loop = boolean(x, s, k);
      else if (k == "music")
        out.music = boolean(x, s, k);
      else
        unknownKey(x, s, k, {"clip", "volume", "pitch", "loop", "music"});
    }
    return out;
  }

  RigidBody body(const json& v, RigidBody out, Site s) const {
    s.component = "body";
    if (!v.is_object()) expected(v, s, "", "object ({...})");
    for (auto& [k, x] : v.items()) {
      if (k == "type")
        out.type = choice<BodyType>(x, s, k,
                                    {{"dynamic", BodyType::Dynamic},
                                     {"kinematic", BodyType::Kinematic},
                                     {"static", BodyType::Static}});
      else if (k == "mass")
        out.mass = number(x, s, k);
      else if (k == "gravityScale")
        out.gravityScale = number(x, s, k);
      else if (k == "drag")
        out.linearDrag = number(x, s, k);
      else if (k == "fixedRotation")
        out.fixedRotation = boolean(x, s, k);
      else
        unknownKey(x, s, k, {"type", "mass", "gravityScale", "drag", "fixedRotation"});
    }
    return out;
  }

  BoxCollider collider(const json& v, BoxCollider out, Site s) const {
    s.component = "collider";
    if (!v.is_object()) expected(v, s, "", "object ({...})");
    for (auto& [k, x] : v.items()) {
      if (k == "size")
        out.size = vec2(x, s, k);
      else if (k == "offset")
        out.offset = vec2(x, s, k);
      else if (k == "trigger")
        out.trigger = boolean(x, s, k);
      else if (k == "enabled")
        out.enabled = boolean(x, s, k);
      else
        unknownKey(x, s, k, {"size", "offset", "trigger", "enabled"});
    }
    return out;
  }

  // ---- paths ----

  // The scene's "paths" ({name, points, closed, events}) and "nodes" ({name, connections}).
  void paths(const json& doc) {
    auto net = std::make_shared<PathNetwork>();
    const Site top;
    if (const json* list = member(doc, "paths")) {
      if (!list->is_array()) expected(*list, top, "paths", "list of paths");
      for (const json& pj : *list) {
        Site s{"path #" + std::to_string(net->paths.size() + 1), ""};
        if (!pj.is_object()) expected(pj, s, "", "path ({\"name\": ..., \"points\": [...]})");
        const json* nameNode = member(pj, "name");
        if (!nameNode) refuse(line(pj), s, "", "path without a \"name\"");
        const std::string name = text(*nameNode, s, "name");
        s.object = "path '" + name + "'";
        if (net->find(name)) refuse(line(*nameNode), s, "name", "a second path of this name");
        std::vector<Vec2> points;
        bool closed = false;
        std::vector<PathEvent> events;
        for (auto& [k, x] : pj.items()) {
          if (k == "name") continue;
          if (k == "points") {
            if (!x.is_array() || x.size() < 2) expected(x, s, k, "list of two or more [x, y]");
            for (const json& e : x) points.push_back(vec2(e, s, k));
          } else if (k == "closed") {
            closed = boolean(x, s, k);
          } else if (k == "events") {
            if (!x.is_array()) expected(x, s, k, "list of {\"at\": fraction, \"op\": ...}");
            for (const json& e : x) events.push_back(pathEvent(e, s));
          } else {
            unknownKey(x, s, k, {"name", "points", "closed", "events"});
          }
        }
        if (points.size() < 2) refuse(line(pj), s, "points", "a path needs two or more points");
        net->paths.emplace_back(name, std::move(points), closed, std::move(events));
      }
    }
    if (const json* list = member(doc, "nodes")) {
      if (!list->is_array()) expected(*list, top, "nodes", "list of nodes");
      for (const json& nj : *list) {
        Site s{"node #" + std::to_string(net->nodes.size() + 1), ""};
        if (!nj.is_object()) expected(nj, s, "", "node ({\"name\": ..., \"connections\": [...]})");
        PathNode node;
        for (auto& [k, x] : nj.items()) {
          if (k == "name") {
            node.name = text(x, s, k);
            s.object = "node '" + node.name + "'";
          } else if (k != "connections") {
            unknownKey(x, s, k, {"name", "connections"});
          }
        }
        const json* conns = member(nj, "connections");
        if (!conns || !conns->is_array() || conns->empty())
          refuse(line(conns ? *conns : nj), s, "connections",
                 "a node needs a list of one or more {\"path\": ..., \"point\": index}");
        for (const json& c : *conns) node.connections.push_back(connection(c, s, *net));
        net->nodes.push_back(std::move(node));
      }
    }
    network_ = std::move(net);
  }

  PathEvent pathEvent(const json& e, const Site& s) {
    if (!e.is_object()) expected(e, s, "events", "{\"at\": fraction, \"op\": ...}");
    PathEvent ev;
    bool haveOp = false;
    for (auto& [k, x] : e.items()) {
      if (k == "at") {
        ev.at = number(x, s, k);
        if (ev.at < 0 || ev.at > 1) refuse(line(x), s, k, "a fraction from 0 to 1, " + found(x));
      } else if (k == "op") {
        ev.op = text(x, s, k);
        haveOp = true;
        std::vector<std::string> ops;
        bool known = false;
        for (auto& t : c_.registry_.all()) {
          known = known || t->op(ev.op);
          for (auto& o : t->ops) ops.push_back(o.name);
        }
        if (!known)
          refuse(line(x), s, k,
                 "no behaviour has an operation '" + ev.op + "'" + suggest(ev.op, ops));
      } else {
        unknownKey(x, s, k, {"at", "op"});
      }
    }
    if (!haveOp) refuse(line(e), s, "events", "an event without an \"op\"");
    return ev;
  }

  NodeConnection connection(const json& c, const Site& s, const PathNetwork& net) {
    if (!c.is_object()) expected(c, s, "connections", "{\"path\": ..., \"point\": index}");
    NodeConnection k;
    const json* pathNode = member(c, "path");
    const json* pointNode = member(c, "point");
    for (auto& [key, x] : c.items())
      if (key != "path" && key != "point") unknownKey(x, s, key, {"path", "point"});
    if (!pathNode || !pointNode)
      refuse(line(c), s, "connections", "a connection needs a \"path\" and a \"point\"");
    k.path = text(*pathNode, s, "path");
    const Path* p = net.find(k.path);
    if (!p) {
      std::vector<std::string_view> names;
      for (const Path& q : net.paths) names.push_back(q.name());
      refuse(line(*pathNode), s, "path", "no path named '" + k.path + "'" + suggest(k.path, names));
    }
    k.point = integer(*pointNode, s, "point");
    const int n = static_cast<int>(p->points().size());
    if (k.point < 0 || k.point >= n)
      refuse(line(*pointNode), s, "point",
             "a point of path '" + k.path + "' from 0 to " + std::to_string(n - 1) + ", " +
                 found(*pointNode));
    return k;
  }

  // An object's "path": {"follow": name, "speed", "clip": [from, to], "start", "backward"}.
  PathFollow pathComponent(const json& v, Site s) const {
    s.component = "path";
    if (!network_)
      refuse(
          line(v), s, "",
          "paths belong to a scene: give the path to the object in the scene, not to a template");
    if (!v.is_object()) expected(v, s, "", "object ({\"follow\": ..., ...})");
    PathFollow f;
    f.network = network_;
    const json* follow = member(v, "follow");
    if (!follow) refuse(line(v), s, "", "missing \"follow\": the name of a path of the scene");
    for (auto& [k, x] : v.items()) {
      if (k == "follow") {
        f.follow = text(x, s, k);
        if (!network_->find(f.follow)) {
          std::vector<std::string_view> names;
          for (const Path& q : network_->paths) names.push_back(q.name());
          refuse(line(x), s, k, "no path named '" + f.follow + "'" + suggest(f.follow, names));
        }
      } else if (k == "speed") {
        f.speed = number(x, s, k);
      } else if (k == "clip") {
        const Vec2 c = vec2(x, s, k);
        if (c.x < 0 || c.y > 1 || c.x >= c.y)
          refuse(line(x), s, k, "[from, to] with 0 <= from < to <= 1, " + found(x));
        f.clipFrom = c.x;
        f.clipTo = c.y;
      } else if (k == "start") {
        f.start = number(x, s, k);
        if (f.start < 0 || f.start > 1)
          refuse(line(x), s, k, "a fraction from 0 to 1, " + found(x));
      } else if (k == "backward") {
        f.backward = boolean(x, s, k);
      } else {
        unknownKey(x, s, k, {"follow", "speed", "clip", "start", "backward"});
      }
    }
    return f;
  }
  std::shared_ptr<const PathNetwork> network() const { return network_; }

  // ---- behaviours ----

  FieldValue fieldValue(const FieldInfo& fi, const json& x, const Site& s) {
    FieldValue fv{&fi, false};
    const std::string& f = fi.name;
    switch (fi.kind) {
      case FieldKind::Bool:
        fv.value = boolean(x, s, f);
        break;
      case FieldKind::Int:
        fv.value = integer(x, s, f);
        break;
      case FieldKind::Float:
        fv.value = number(x, s, f);
        break;
      case FieldKind::String:
        fv.value = text(x, s, f);
        break;
      case FieldKind::Vec2:
        fv.value = vec2(x, s, f);
        break;
      case FieldKind::Vec3:
        fv.value = vec3(x, s, f);
        break;
      case FieldKind::Color:
        fv.value = color(x, s, f);
        break;
      case FieldKind::Picture:
        fv.value = picture(x, s, f);
        break;
      case FieldKind::Object:
        fv.value = objectName(x, s, f, true);
        break;
      case FieldKind::ObjectList: {
        if (!x.is_array()) expected(x, s, f, "list of object names");
        std::vector<std::string> names;
        for (const json& e : x) names.push_back(objectName(e, s, f, false));
        fv.value = std::move(names);
        break;
      }
      case FieldKind::Template:
        fv.value = x.is_null() ? TemplateRef() : templateNamed(x, s, f, false);
        break;
    }
    return fv;
  }

  // Reads "behaviours" into o. The first `inherited` entries came from a template: an entry of
  // the same type changes only the fields it names; any other type is added.
  void behaviours(const json& v, ObjectDesc& o, size_t inherited, const Site& s) {
    if (!v.is_array()) expected(v, s, "behaviours", "list of behaviours");
    std::vector<std::string_view> typeNames;
    for (auto& t : c_.registry_.all()) typeNames.push_back(t->name);
    for (const json& b : v) {
      if (!b.is_object()) expected(b, s, "behaviours", "behaviour ({\"type\": ..., fields...})");
      const json* typeNode = member(b, "type");
      if (!typeNode) refuse(line(b), s, "", "behaviour without a \"type\"");
      const std::string typeName = text(*typeNode, s, "type");
      const TypeInfo* type = c_.registry_.find(typeName);
      if (!type)
        refuse(line(*typeNode), s, "",
               "unknown behaviour type '" + typeName + "'" + suggest(typeName, typeNames));
      BehaviourDesc* target = nullptr;
      for (size_t i = 0; i < inherited && !target; ++i)
        if (o.behaviours[i].type == type) target = &o.behaviours[i];
      if (!target) target = &o.behaviours.emplace_back(BehaviourDesc{type, {}});
      Site bs = s;
      bs.component = type->name;
      for (auto& [k, x] : b.items()) {
        if (k == "type") continue;
        const FieldInfo* fi = type->field(k);
        if (!fi) {
          std::vector<std::string_view> names;
          for (auto& fl : type->fields) names.push_back(fl.name);
          refuse(lines_.keyOf(x), bs, "", "unknown field '" + k + "'" + suggest(k, names));
        }
        FieldValue fv = fieldValue(*fi, x, bs);
        auto same = std::find_if(target->values.begin(), target->values.end(),
                                 [&](const FieldValue& e) { return e.field == fi; });
        if (same != target->values.end())
          *same = std::move(fv);
        else
          target->values.push_back(std::move(fv));
      }
    }
  }

  // ---- objects ----

  static bool hasOp(const ObjectDesc& o, const std::string& op) {
    return std::any_of(o.behaviours.begin(), o.behaviours.end(),
                       [&](const BehaviourDesc& b) { return b.type && b.type->op(op); });
  }
  static std::vector<std::string> opsOf(const ObjectDesc& o) {
    std::vector<std::string> ops;
    for (auto& b : o.behaviours)
      for (auto& op : b.type->ops) ops.push_back(op.name);
    return ops;
  }

  // `fallback` names a template's root; `place` words an unnamed object for messages.
  ObjectDesc object(const json& j, const std::string& fallback, const std::string& place,
                    int depth = 0) {
    Site s{place, ""};
    if (!j.is_object()) expected(j, s, "", "object ({...})");
    if (depth > kMaxDepth) refuse(line(j), s, "", "objects nested too deeply");
    ObjectDesc o;
    std::string name = fallback;
    const json* nameNode = member(j, "name");
    if (nameNode) name = text(*nameNode, s, "name");
    if (const json* t = member(j, "template")) {
      TemplateRef tr = templateNamed(*t, s, "template", true);
      o = tr->root;
      if (!nameNode) name = o.name;
    }
    if (!name.empty()) s.object = "object '" + name + "'";
    o.name = name;
    o.file = file_;
    o.line = line(j);
    const size_t inherited = o.behaviours.size();

    std::vector<PendingBind> mine;
    std::swap(mine, ownerBinds_);
    for (auto& [k, x] : j.items()) {
      if (k == "name" || k == "template" || k == "children") continue;
      if (k == "tag")
        o.tag = text(x, s, k);
      else if (k == "active")
        o.active = boolean(x, s, k);
      else if (k == "keep")
        o.keep = boolean(x, s, k);
      else if (k == "position")
        o.position = vec3(x, s, k);
      else if (k == "rotation") {
        if (x.is_number())
          o.rotation = {0, 0, number(x, s, k)};
        else if (x.is_array() && x.size() == 3)
          o.rotation = vec3(x, s, k);
        else
          expected(x, s, k, "degrees about z or [x, y, z]");
      } else if (k == "scale") {
        if (x.is_number()) {
          const float f = number(x, s, k);
          o.scale = {f, f, f};
        } else {
          o.scale = vec3(x, s, k, 1);
        }
      } else if (k == "sprite")
        o.sprite = sprite(x, o.sprite.value_or(Sprite{}), s);
      else if (k == "text")
        o.text = textComponent(x, o.text.value_or(Text{}), s);
      else if (k == "image")
        o.image = image(x, o.image.value_or(Image{}), s);
      else if (k == "slider")
        o.slider = slider(x, o.slider.value_or(Slider{}), s);
      else if (k == "button")
        o.button = button(x, o.button.value_or(Button{}), s);
      else if (k == "sound")
        o.sound = sound(x, o.sound.value_or(Sound{}), s);
      else if (k == "body")
        o.body = body(x, o.body.value_or(RigidBody{}), s);
      else if (k == "collider")
        o.collider = collider(x, o.collider.value_or(BoxCollider{}), s);
      else if (k == "behaviours")
        behaviours(x, o, inherited, s);
      else if (k == "path")
        o.path = pathComponent(x, s);
      else
        unknownKey(x, s, k,
                   {"name", "tag", "active", "keep", "position", "rotation", "scale", "template",
                    "sprite", "text", "image", "slider", "button", "sound", "body", "collider",
                    "path", "behaviours", "children"});
    }
    std::swap(mine, ownerBinds_);
    // A binding without an object name calls this object's own behaviours.
    for (const PendingBind& p : mine)
      if (!hasOp(o, p.binding.op))
        refuse(p.line, p.site, p.field,
               "this object has no behaviour with an operation '" + p.binding.op + "'" +
                   suggest(p.binding.op, opsOf(o)));

    if (const json* kids = member(j, "children")) {
      if (!kids->is_array()) expected(*kids, s, "children", "list of objects");
      const std::string parentName = name.empty() ? place : "'" + name + "'";
      size_t n = 0;
      for (const json& c : *kids) {
        ++n;
        o.children.push_back(object(
            c, "", "unnamed object #" + std::to_string(n) + " under " + parentName, depth + 1));
      }
    }
    return o;
  }

  // Checks what needed the whole file: named objects exist, bound objects have the operation.
  void finish(const std::vector<const ObjectDesc*>& roots) {
    std::map<std::string, std::vector<const ObjectDesc*>, std::less<>> named;
    std::vector<const ObjectDesc*> todo(roots.begin(), roots.end());
    while (!todo.empty()) {
      const ObjectDesc* o = todo.back();
      todo.pop_back();
      if (!o->name.empty()) named[o->name].push_back(o);
      for (const ObjectDesc& c : o->children) todo.push_back(&c);
    }
    std::vector<std::string_view> names;
    for (auto& [n, list] : named) names.push_back(n);
    for (const PendingRef& r : refs_)
      if (!named.contains(r.name))
        refuse(r.line, r.site, r.field,
               "no object named '" + r.name + "' in " + scope_ + suggest(r.name, names));
    for (const PendingBind& b : binds_) {
      auto it = named.find(b.binding.object);
      if (it == named.end()) continue;  // made at run time or kept from another scene
      const auto& list = it->second;
      if (std::none_of(list.begin(), list.end(),
                       [&](const ObjectDesc* o) { return hasOp(*o, b.binding.op); }))
        refuse(b.line, b.site, b.field,
               "object '" + b.binding.object + "' has no behaviour with an operation '" +
                   b.binding.op + "'" + suggest(b.binding.op, opsOf(*list.front())));
    }
  }

 private:
  struct PendingRef {
    std::string name;
    int line;
    Site site;
    std::string field;
  };
  struct PendingBind {
    Binding binding;
    int line;
    Site site;
    std::string field;
  };

  Content& c_;
  std::string file_;
  std::string scope_;  // "scene 'X'" or "template 'X'", for messages
  json doc_;
  Lines lines_;
  std::vector<PendingRef> refs_;
  std::vector<PendingBind> binds_, ownerBinds_;
  std::shared_ptr<PathNetwork> network_;  // a scene's paths; none while reading a template
};

// ---- Content ----

namespace {
std::string internalError(const std::string& file, const char* what) {
  return file + ": could not be read (" + what + ")";
}
}  // namespace

Content::Content(std::filesystem::path root, const Registry& registry)
    : root_(std::move(root)), registry_(registry) {}

Content::~Content() {
  for (auto& [name, t] : templates_) t->root = ObjectDesc();
  for (auto& t : replaced_) t->root = ObjectDesc();
}

std::string Content::label() const {
  fs::path p = root_.lexically_normal();
  if (p.filename().empty()) p = p.parent_path();
  std::string l = p.filename().string();
  return l.empty() || l == "." ? "content" : l;
}

bool Content::hasScene(const std::string& name) const {
  if (!plainName(name)) return false;
  std::error_code ec;
  return fs::is_regular_file(root_ / "scenes" / (name + ".json"), ec);
}

std::optional<SceneDesc> Content::scene(const std::string& name, LoadError& err) {
  try {
    if (!plainName(name)) {
      err.message = "scene name '" + name + "' is not a plain name (letters, digits, _ and -)";
      return std::nullopt;
    }
    if (auto it = scenes_.find(name); it != scenes_.end()) return it->second;
    const std::string file = label() + "/scenes/" + name + ".json";
    auto text = readFile(root_ / "scenes" / (name + ".json"));
    if (!text) {
      err.message = file + ": no such scene file";
      return std::nullopt;
    }
    auto loaded = parseScene(*text, file, err);
    if (loaded) scenes_.emplace(name, *loaded);
    return loaded;
  } catch (const std::exception& e) {
    err.message = internalError("scene '" + name + "'", e.what());
  }
  return std::nullopt;
}

std::optional<SceneDesc> Content::parseScene(const std::string& text, const std::string& file,
                                             LoadError& err) {
  try {
    const fs::path path(file);
    const std::string stem = path.stem().string();
    Parser p(*this, file, "scene '" + stem + "'");
    const json& doc = p.read(text);
    const Site top;
    if (!doc.is_object())
      p.expected(doc, top, "", "scene ({\"scene\": \"" + stem + "\", \"objects\": [...]})");
    SceneDesc loaded;
    loaded.file = file;
    const json* nameNode = member(doc, "scene");
    if (!nameNode) p.refuse(p.line(doc), top, "", "missing \"scene\": \"" + stem + "\"");
    loaded.name = p.text(*nameNode, top, "scene");
    // A scene of the content folder must be called like its file; texts from tests need not.
    if (path.parent_path().filename() == "scenes" && loaded.name != stem)
      p.refuse(p.line(*nameNode), top, "scene",
               "the scene is called '" + loaded.name + "' but its file is '" + stem + ".json'");
    for (auto& [k, x] : doc.items())
      if (k != "scene" && k != "objects" && k != "paths" && k != "nodes")
        p.unknownKey(x, top, k, {"scene", "objects", "paths", "nodes"});
    p.paths(doc);  // before the objects, which may ride them
    loaded.paths = p.network();
    if (const json* objects = member(doc, "objects")) {
      if (!objects->is_array()) p.expected(*objects, top, "objects", "list of objects");
      size_t n = 0;
      for (const json& o : *objects)
        loaded.objects.push_back(p.object(o, "", "unnamed object #" + std::to_string(++n)));
    }
    std::vector<const ObjectDesc*> roots;
    for (const ObjectDesc& o : loaded.objects) roots.push_back(&o);
    p.finish(roots);
    return loaded;
  } catch (const Refusal& r) {
    err.message = r.message;
  } catch (const std::exception& e) {
    err.message = internalError(file, e.what());
  }
  return std::nullopt;
}

TemplateRef Content::templ(const std::string& name, LoadError& err) {
  try {
    if (!plainName(name)) {
      err.message = "template name '" + name + "' is not a plain name (letters, digits, _ and -)";
      return {};
    }
    if (auto it = templates_.find(name); it != templates_.end()) return it->second;
    auto text = readFile(root_ / "templates" / (name + ".json"));
    if (!text) {
      err.message = label() + "/templates/" + name + ".json: no such template file";
      return {};
    }
    return loadTemplate(name, *text, err);
  } catch (const std::exception& e) {
    err.message = internalError("template '" + name + "'", e.what());
  }
  return {};
}

TemplateRef Content::parseTemplate(const std::string& text, const std::string& name,
                                   LoadError& err) {
  if (!plainName(name)) {
    err.message = "template name '" + name + "' is not a plain name (letters, digits, _ and -)";
    return {};
  }
  return loadTemplate(name, text, err);
}

TemplateRef Content::loadTemplate(const std::string& name, const std::string& text,
                                  LoadError& err) {
  const std::string file = label() + "/templates/" + name + ".json";
  std::shared_ptr<Template> t;
  bool ok = false;
  try {
    // Cached before its body is read, so that the body (or the templates it names) can refer
    // back to it.
    t = std::make_shared<Template>();
    t->name = name;
    if (auto old = templates_.find(name); old != templates_.end()) replaced_.push_back(old->second);
    templates_[name] = t;
    fresh_.push_back(name);
    loading_.insert(name);
    ++nesting_;
    try {
      Parser p(*this, file, "template '" + name + "'");
      t->root = p.object(p.read(text), name, "object '" + name + "'");
      p.finish({&t->root});
      ok = true;
    } catch (const Refusal& r) {
      err.message = r.message;
    } catch (const std::exception& e) {
      err.message = internalError(file, e.what());
    }
    --nesting_;
    loading_.erase(name);
    if (nesting_ == 0) {
      if (!ok)
        for (const std::string& n : fresh_) {
          if (auto it = templates_.find(n); it != templates_.end()) {
            it->second->root = ObjectDesc();  // breaks loops between the dropped templates
            templates_.erase(it);
          }
        }
      fresh_.clear();
    }
  } catch (const std::exception& e) {
    err.message = internalError(file, e.what());
    ok = false;
  }
  return ok ? t : TemplateRef();
}

Settings Content::loadSettings(LoadError& err) const {
  Settings s;
  const std::string file = label() + "/settings.json";
  try {
    std::error_code ec;
    if (!fs::exists(root_ / "settings.json", ec)) return s;
    auto text = readFile(root_ / "settings.json");
    if (!text) {
      err.message = file + ": cannot be read";
      return s;
    }
    Lines lines;
    json doc;
    parseDocument(*text, file, doc, lines);
    auto refuse = [&](const json& v, const std::string& what) {
      throw Refusal{located(file, lines.of(v)) + ": " + what};
    };
    if (!doc.is_object())
      refuse(doc, "expected settings ({\"playerName\": ..., ...}), " + found(doc));
    Settings read;
    const std::pair<const char*, std::string Settings::*> keys[] = {
        {"iosStorePage", &Settings::iosStorePage},
        {"androidStorePage", &Settings::androidStorePage},
        {"privacyPage", &Settings::privacyPage},
        {"adsGameId", &Settings::adsGameId},
        {"playerName", &Settings::playerName}};
    for (auto& [k, x] : doc.items()) {
      auto it =
          std::find_if(std::begin(keys), std::end(keys), [&](auto& e) { return k == e.first; });
      if (it == std::end(keys)) {
        std::vector<std::string_view> names;
        for (auto& e : keys) names.push_back(e.first);
        throw Refusal{located(file, lines.keyOf(x)) + ": unknown key '" + k + "'" +
                      suggest(k, names)};
      }
      if (!x.is_string()) refuse(x, "field '" + k + "': expected text, " + found(x));
      read.*(it->second) = x.get<std::string>();
    }
    return read;
  } catch (const Refusal& r) {
    err.message = r.message;
  } catch (const std::exception& e) {
    err.message = internalError(file, e.what());
  }
  return s;
}

std::optional<std::filesystem::path> Content::locate(const std::filesystem::path& exeDir) {
  try {
    std::error_code ec;
    std::vector<fs::path> candidates;
    fs::path cwd = fs::current_path(ec);
    candidates.push_back(ec ? fs::path("content") : cwd / "content");
    fs::path up = exeDir;
    for (int i = 0; i < 4; ++i) {
      candidates.push_back((up / "content").lexically_normal());
      up /= "..";
    }
    for (const fs::path& c : candidates)
      if (fs::is_directory(c / "scenes", ec)) return c;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace sv
