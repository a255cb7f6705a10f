/*
 * Turns the settings text into a PlayerSettings and back, judging each field by itself. A read
 * starts from a default-built struct, and the Reader overwrites a field only when its JSON value
 * passes the checks; otherwise it adds a line to the shared problem list and the default stays.
 * Bindings take two passes, since one action's keys decide which defaults are still free for the
 * others. Loading hands the parser to the store as a callback that says whether a document was
 * good. The writer leaves out values the reader would refuse, so its output can be read again.
 */
#include "platform/settings/settings.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/store/log.h"
#include "platform/store/saved_file.h"

namespace sv {
namespace {

using nlohmann::json;

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not a valid one.
size_t utf8Length(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation
  // byte such as 0x80 fits no pattern and gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return 0;
  // Lead bytes 0xC0 and 0xC1 would spell in two bytes a character that fits in one.
  if (n == 2 && c < 0xC2) return 0;  // overlong
  return n;
}

class Reader {
 public:
  // Keeps a view of the file name and a reference to the list, so both must outlive the Reader.
  Reader(std::string_view file, std::vector<std::string>& problems)
      : file_(file), problems_(problems) {}

  void problem(std::string_view field, std::string_view what) {
    problems_.push_back(std::string(file_) + ": field '" + std::string(field) +
                        "': " + std::string(what) + "; using the default");
  }

  void volume(const json& j, const char* key, int& out) {
    // `j` is const, and nlohmann's const operator[] must not be used with a missing key, so
    // contains() comes first here and in the other readers.
    if (!j.contains(key)) return;
    const json& v = j[key];
    // 50.0 is refused, as it parses as a floating-point number. The range is checked in long long
    // before narrowing to int; 18446744073709551615 converts to -1 there and is refused too.
    if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 100) {
      problem(key, "expected a whole number from 0 to 100, found " + describeJson(v));
      return;
    }
    out = v.get<int>();
  }

  void flag(const json& j, const char* key, bool& out) {
    if (!j.contains(key)) return;
    if (!j[key].is_boolean()) {
      problem(key, "expected true or false, found " + describeJson(j[key]));
      return;
    }
    out = j[key].get<bool>();
  }

  void name(const json& j, std::string& out) {
    if (!j.contains("playerName")) return;
    const json& v = j["playerName"];
    if (!v.is_string()) {
      problem("playerName", "expected a text, found " + describeJson(v));
      return;
    }
    // Cleaning is silent: a name that loses characters, or all of them, is not reported as a
    // problem.
    out = cleanPlayerName(v.get<std::string>());
  }

  // Keys of the actions the file names first, then the defaults of the others where their
  // keys are still free, so a file that moves "d" to fire does not leave it on the right too.
  void bindings(const json& j, Bindings& out) {
    const Bindings def = Bindings::defaults();
    Bindings b;
    for (int i = 0; i < kActionCount; ++i) b.clearKey(static_cast<Action>(i), 0);
    // Marks the actions whose entry was accepted. A rejected entry leaves its mark unset, so the
    // second pass treats that action as if the file had not named it.
    std::array<bool, kActionCount> keysSet{}, padSet{};
    // nlohmann::json keeps object keys sorted, so "back" comes before "fire" whatever the file's
    // order. When two actions claim one key, the alphabetically earlier one keeps it.
    section(j, "keys", [&](Action a, const json& v, const std::string& field) {
      if (!v.is_array() || v.size() > kKeysPerAction) {
        problem(field, "expected a list of at most two key names, found " + describeJson(v));
        return;
      }
      Bindings::Keys keys;
      for (size_t k = 0; k < v.size(); ++k) {
        // One bad name rejects the action's whole list, before anything is stored in `b`.
        if (!v[k].is_string() || !validKeyName(v[k].get<std::string>())) {
          problem(field, "expected key names like \"a\" or \"left\", found " + describeJson(v[k]));
          return;
        }
        keys[k] = v[k].get<std::string>();
      }
      if (!b.setKeys(a, keys)) problem(field, "a key bound twice; kept its first use");
      // Set even for an empty list, so an action the player left without keys does not get its
      // defaults back.
      keysSet[static_cast<size_t>(a)] = true;
    });
    section(j, "pad", [&](Action a, const json& v, const std::string& field) {
      if (!v.is_string() || !validPadButton(v.get<std::string>())) {
        problem(field,
                "expected a gamepad button name like \"a\" or \"start\", found " + describeJson(v));
        return;
      }
      if (!b.setPad(a, v.get<std::string>()))
        problem(field, "a button bound twice; kept its first use");
      padSet[static_cast<size_t>(a)] = true;
    });
    for (int i = 0; i < kActionCount; ++i) {
      const auto a = static_cast<Action>(i);
      if (!keysSet[static_cast<size_t>(i)]) {
        // If the file gives only fire: ["d"], right finds "d" taken and keeps just "right", now in
        // slot 0.
        Bindings::Keys free;
        size_t n = 0;
        for (const auto& k : def.keys(a))
          if (!k.empty() && !b.actionOfKey(k)) free[n++] = k;
        b.setKeys(a, free);
      }
      // A default button that is taken is not replaced by another: with fire on "start" and pause
      // not named, pause has no button.
      if (!padSet[static_cast<size_t>(i)] && !b.actionOfPad(def.pad(a))) b.setPad(a, def.pad(a));
    }
    out = b;
  }

 private:
  template <class F>
  void section(const json& j, const char* key, F&& each) {
    if (!j.contains(key)) return;
    const json& s = j[key];
    if (!s.is_object()) {
      problem(key, "expected an object of actions, found " + describeJson(s));
      return;
    }
    for (const auto& item : s.items()) {
      const std::string field = std::string(key) + "." + item.key();
      auto a = actionById(item.key());
      if (!a) {
        problem(field, "no such action (left, right, fire, pause, back)");
        continue;
      }
      // Reached only for known actions; an unknown name is reported and its neighbours are still
      // read.
      each(*a, item.value(), field);
    }
  }

  std::string_view file_;
  std::vector<std::string>& problems_;
};

}  // namespace

// Limits characters, not bytes, so twelve "é" pass as 24 bytes. "  Al", a tab and "Bo " give
// "AlBo": the leading spaces and the tab are skipped, and the last space goes after the loop.
std::string cleanPlayerName(std::string_view typed) {
  std::string out;
  int chars = 0;
  for (size_t i = 0; i < typed.size();) {
    size_t n = utf8Length(typed, i);
    if (n == 0) {
      // Skips a single byte, so a valid character right after a broken one is still found.
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(typed[i]);
    const bool control = n == 1 && (c < 0x20 || c == 0x7F);
    // Tests `out`, not the position, so spaces after dropped control characters count as leading
    // too.
    const bool leadingSpace = c == ' ' && out.empty();
    if (!control && !leadingSpace && chars < kMaxPlayerNameChars) {
      out.append(typed.substr(i, n));
      ++chars;
    }
    i += n;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // Trimming comes after the cut, so a name whose twelfth character is a space ends up shorter
  // than the limit.
  return out;
}

bool worldBoardAddressOk(std::string_view a) {
  size_t rest = 0;
  for (std::string_view scheme : {"http://", "https://"})
    if (a.substr(0, scheme.size()) == scheme) rest = scheme.size();
  // Refuses a missing scheme, a scheme with nothing after it, and more than 512 bytes in all. It
  // also guarantees that a[rest] below exists.
  if (rest == 0 || a.size() == rest || a.size() > 512) return false;
  // One host (and port, and path), printable ASCII: nothing a request line could split on.
  for (char c : a)
    if (c <= ' ' || c >= 0x7f || c == '?' || c == '#') return false;
  // A slash right after the scheme would mean an empty host.
  return a[rest] != '/';
}

// Does not check the address: without "://" the text is taken from its start, and without a slash
// it runs to the end. A port stays in the result.
std::string worldBoardHost(std::string_view a) {
  const size_t at = a.find("://");
  std::string_view rest = at == std::string_view::npos ? a : a.substr(at + 3);
  rest = rest.substr(0, rest.find('/'));
  return std::string(rest);
}

PlayerSettingsRead playerSettingsFrom(const json& j, std::string_view file) {
  PlayerSettingsRead r;
  Reader rd(file, r.problems);
  static constexpr std::array<std::string_view, 10> kKnown{
      "musicVolume", "effectsVolume", "fullscreen", "reduceFlashing", "holdToFire",
      "playerName",  "keys",          "pad",        "worldBoard",     "shareRuns"};
  for (const auto& item : j.items())
    if (std::find(kKnown.begin(), kKnown.end(), item.key()) == kKnown.end())
      r.problems.push_back(std::string(file) + ": field '" + printable(item.key()) +
                           "': unknown; ignored");
  PlayerSettings& s = r.settings;
  rd.volume(j, "musicVolume", s.musicVolume);
  rd.volume(j, "effectsVolume", s.effectsVolume);
  rd.flag(j, "fullscreen", s.fullscreen);
  rd.flag(j, "reduceFlashing", s.reduceFlashing);
  rd.flag(j, "holdToFire", s.holdToFire);
  rd.name(j, s.playerName);
  rd.bindings(j, s.bindings);
  if (j.contains("worldBoard")) {
    const json& v = j["worldBoard"];
    if (!v.is_string() || !worldBoardAddressOk(v.get<std::string>()))
      rd.problem("worldBoard", "expected an address like \"https://board.example.org\", found " +
                                   describeJson(v));
    else
      s.worldBoard = v.get<std::string>();
  }
  if (j.contains("shareRuns")) {
    bool share = false;
    // flag() returns nothing, so an unchanged problem count is how a good value is told from a bad
    // one. A bad value leaves shareRuns unset, not false, which would read as the player's
    // refusal.
    const size_t before = r.problems.size();
    rd.flag(j, "shareRuns", share);
    if (r.problems.size() == before) s.shareRuns = share;
  }
  return r;
}

PlayerSettingsRead parsePlayerSettings(std::string_view text, std::string_view file) {
  json j;
  std::string why;
  if (!parseJsonText(text, j, why)) {
    PlayerSettingsRead r;
    r.problems.push_back(std::string(file) + ": not valid JSON: " + why + "; using the defaults");
    return r;
  }
  if (!j.is_object()) {
    PlayerSettingsRead r;
    r.problems.push_back(std::string(file) + ": holds " + describeJson(j) +
                         ", not an object; using the defaults");
    return r;
  }
  return playerSettingsFrom(j, file);
}

PlayerSettings loadPlayerSettings(const std::filesystem::path& file, FileWriter& writer, Log& log) {
  PlayerSettingsRead last;
  // The callback returns false when a known field was bad. `last` holds the result of its latest
  // call, so the settings come from there and the document is not parsed into settings again.
  SavedObject got = loadSavedObject(file, writer, log, "settings", [&](const json& doc) {
    last = playerSettingsFrom(doc, file.string());
    for (const auto& p : last.problems) log.line("settings: " + p);
    // Unknown fields are ignored, not damage: an older game reads a newer file.
    return std::all_of(last.problems.begin(), last.problems.end(),
                       [](const std::string& p) { return p.ends_with("unknown; ignored"); });
  });
  return got.doc.is_object() ? last.settings : PlayerSettings{};
}

std::string formatPlayerSettings(const PlayerSettings& s) {
  json keys = json::object(), pad = json::object();
  for (int i = 0; i < kActionCount; ++i) {
    const auto a = static_cast<Action>(i);
    json list = json::array();
    for (const auto& k : s.bindings.keys(a))
      if (!k.empty()) list.push_back(k);
    // Written even when empty, because a missing entry would bring the default keys back on the
    // next read.
    keys[std::string(actionInfo(a).id)] = list;
    // An empty button is left out, as the reader would report "" as an invalid name. The empty
    // worldBoard below is left out for the same reason.
    if (!s.bindings.pad(a).empty()) pad[std::string(actionInfo(a).id)] = s.bindings.pad(a);
  }
  json j{{"musicVolume", s.musicVolume},
         {"effectsVolume", s.effectsVolume},
         {"fullscreen", s.fullscreen},
         {"reduceFlashing", s.reduceFlashing},
         {"holdToFire", s.holdToFire},
         {"playerName", s.playerName},
         {"keys", keys},
         {"pad", pad}};
  if (!s.worldBoard.empty()) j["worldBoard"] = s.worldBoard;
  // Tests whether there is an answer, not what it is: a refusal is written as false, and an
  // unanswered question leaves no field.
  if (s.shareRuns) j["shareRuns"] = *s.shareRuns;
  return j.dump(2) + "\n";
}

}  // namespace sv
