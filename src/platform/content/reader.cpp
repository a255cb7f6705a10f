/*
 * Turns single JSON values into typed C++ values and refuses what does not fit, naming file, line
 * and place. A refusal is thrown, so callers need not test the results. Pictures, sounds and
 * operations are checked at once against known_. Object names and bindings are also queued in
 * refs_, binds_ and ownerBinds_, because what they name may be read later; the parser checks those
 * queues afterwards.
 */
#include "platform/content/reader.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace sv::content {

void Reader::refuse(int line, const Site& s, std::string_view field,
                    const std::string& what) const {
  std::string ctx = s.object;
  if (!s.component.empty())
    ctx += (ctx.empty() ? "" : ", ") + std::string("component '") + s.component + "'";
  if (!field.empty())
    ctx += (ctx.empty() ? "" : ", ") + std::string("field '") + std::string(field) + "'";
  throw Refusal{located(file_, line) + ": " + (ctx.empty() ? "" : ctx + ": ") + what};
}

bool Reader::boolean(const json& v, const Site& s, std::string_view f) const {
  if (!v.is_boolean()) expected(v, s, f, "boolean");
  return v.get<bool>();
}

std::string Reader::text(const json& v, const Site& s, std::string_view f) const {
  if (!v.is_string()) expected(v, s, f, "text");
  return v.get<std::string>();
}

float Reader::number(const json& v, const Site& s, std::string_view f) const {
  if (!v.is_number()) expected(v, s, f, "number");
  const double d = v.get<double>();
  // Tested as a double, because converting a value beyond the range of float is undefined. 1e38
  // passes, 1e39 is refused.
  if (!std::isfinite(d) || std::fabs(d) > FLT_MAX)
    refuse(line(v), s, f, "number out of range, " + found(v));
  return static_cast<float>(d);
}

int Reader::integer(const json& v, const Site& s, std::string_view f) const {
  const std::string range =
      "integer from " + std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX);
  // The JSON library also counts unsigned values as integers, so they must be handled first: read
  // as int64_t, 18446744073709551615 would turn into -1 and pass the range test below.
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
    // Whole numbers written as decimals are welcome: 3.0 gives 3, while 2.5 is refused. The range
    // is tested before the cast, which would be undefined outside it.
    if (!std::isfinite(d) || d != std::floor(d)) expected(v, s, f, "integer");
    if (d < INT_MIN || d > INT_MAX) expected(v, s, f, range);
    return static_cast<int>(d);
  }
  expected(v, s, f, "integer");
}

Vec2 Reader::vec2(const json& v, const Site& s, std::string_view f) const {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
    expected(v, s, f, "[x, y]");
  return {number(v[0], s, f), number(v[1], s, f)};
}

Vec3 Reader::vec3(const json& v, const Site& s, std::string_view f, float z) const {
  // Two numbers take z from the caller, three ignore it.
  const bool ok = v.is_array() && (v.size() == 2 || v.size() == 3) &&
                  std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_number(); });
  if (!ok) expected(v, s, f, "[x, y] or [x, y, z]");
  return {number(v[0], s, f), number(v[1], s, f), v.size() == 3 ? number(v[2], s, f) : z};
}

Color Reader::color(const json& v, const Site& s, std::string_view f) const {
  static const std::string kWhat =
      "colour ([r, g, b], [r, g, b, a] from 0 to 1, or \"#rrggbb\", \"#rrggbbaa\")";
  if (v.is_string()) {
    const std::string& h = v.get_ref<const std::string&>();
    // Checking the digits first keeps std::stoi from throwing or accepting a sign or a space. The
    // cast is needed because isxdigit is undefined for negative chars.
    const bool ok = (h.size() == 7 || h.size() == 9) && h[0] == '#' &&
                    std::all_of(h.begin() + 1, h.end(), [](char c) {
                      return std::isxdigit(static_cast<unsigned char>(c));
                    });
    if (!ok) expected(v, s, f, kWhat);
    // Two hex digits become a fraction of 255: "#ff8000" gives 1, about 0.502 and 0, with alpha 1
    // as there is no fourth pair.
    auto byte = [&](size_t at) {
      return static_cast<float>(std::stoi(h.substr(at, 2), nullptr, 16)) / 255.0f;
    };
    return {byte(1), byte(3), byte(5), h.size() == 9 ? byte(7) : 1.0f};
  }
  const bool ok = v.is_array() && (v.size() == 3 || v.size() == 4) &&
                  std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_number(); });
  if (!ok) expected(v, s, f, kWhat);
  // Starting from ones leaves alpha at 1 when only three parts are given.
  float c[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < v.size(); ++i) {
    c[i] = number(v[i], s, f);
    if (c[i] < 0 || c[i] > 1) refuse(line(v), s, f, "colour parts go from 0 to 1, " + found(v));
  }
  return {c[0], c[1], c[2], c[3]};
}

Picture Reader::picture(const json& v, const Site& s, std::string_view f) const {
  if (v.is_null()) return {};
  if (!v.is_string()) expected(v, s, f, "picture name");
  const std::string& name = v.get_ref<const std::string&>();
  // An empty set of known pictures switches the check off, and an empty name always passes.
  // soundName follows the same rule.
  if (!name.empty() && !known_.pictures.empty() && !known_.pictures.contains(name))
    refuse(line(v), s, f, "unknown picture '" + name + "'" + suggest(name, known_.pictures));
  return Picture::named(name);
}

std::string Reader::soundName(const json& v, const Site& s, std::string_view f) const {
  const std::string name = text(v, s, f);
  if (!name.empty() && !known_.sounds.empty() && !known_.sounds.contains(name))
    refuse(line(v), s, f, "unknown sound '" + name + "'" + suggest(name, known_.sounds));
  return name;
}

void Reader::value(const json& v, const Site& s, std::string_view f, std::vector<Picture>& out) {
  if (!v.is_array()) expected(v, s, f, "list of picture names");
  // The list replaces what out held before; nothing is appended to it.
  out.clear();
  for (const json& e : v) out.push_back(picture(e, s, f));
}

// Existence is not checked here: the name is queued with its line and place for finish(). An empty
// name is not queued and stands for no object.
std::string Reader::objectName(const json& v, const Site& s, std::string_view f, bool nullable) {
  if (nullable && v.is_null()) return {};
  if (!v.is_string()) expected(v, s, f, nullable ? "object name or null" : "object name");
  std::string name = v.get<std::string>();
  if (!name.empty()) refs_.push_back({name, line(v), s, std::string(f)});
  return name;
}

// Passes if at least one registered type has the operation. Whether the object meant has it is
// settled later, by object() or finish().
void Reader::checkOperation(const json& v, const Site& s, std::string_view f,
                            const std::string& op) const {
  bool known = false;
  std::vector<std::string> ops;
  for (auto& t : known_.registry.all()) {
    known = known || t->op(op);
    for (auto& o : t->ops) ops.push_back(o.name);
  }
  if (!known)
    refuse(line(v), s, f, "no behaviour has an operation '" + op + "'" + suggest(op, ops));
}

std::vector<Binding> Reader::bindings(const json& v, const Site& s, std::string_view f) {
  static const std::string kWhat = "list of \"Object.Operation\" or \"Operation\"";
  if (!v.is_array()) expected(v, s, f, kWhat);
  std::vector<Binding> out;
  for (const json& e : v) {
    if (!e.is_string()) expected(e, s, f, "\"Object.Operation\" or \"Operation\"");
    const std::string& w = e.get_ref<const std::string&>();
    // Split at the last dot, so object names may contain dots: "Door.Left.Open" is object
    // "Door.Left" and operation "Open".
    const size_t dot = w.rfind('.');
    Binding b;
    if (dot == std::string::npos) {
      b.op = w;
    } else {
      b.object = w.substr(0, dot);
      b.op = w.substr(dot + 1);
    }
    // Refuses "Door." and ".Open", while a plain "Open" passes with no object.
    if (b.op.empty() || (dot != std::string::npos && b.object.empty()))
      expected(e, s, f, "\"Object.Operation\" or \"Operation\"");
    // After this the binding is queued by whether it names an object. The queue takes a copy, so
    // that has to happen before the move into out.
    checkOperation(e, s, f, b.op);
    (b.object.empty() ? ownerBinds_ : binds_).push_back({b, line(e), s, std::string(f)});
    out.push_back(std::move(b));
  }
  return out;
}

}  // namespace sv::content
