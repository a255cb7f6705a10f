#pragma once
// The window's size and fullscreen state between runs (window.json in the preferences folder).
// Free of SDL so the tests can check it.
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/file_writer.h"
#include "platform/store/log.h"
#include "platform/store/saved_file.h"

namespace sv::sdl {

struct WindowPrefs {
  int width = 1280, height = 600;
  bool fullscreen = false;
  friend bool operator==(const WindowPrefs&, const WindowPrefs&) = default;
};

inline constexpr int kMinWindowSide = 160, kMaxWindowSide = 16384;

// The fields of a parsed window.json; each bad one falls back alone to its value in `def`, with
// a line in problems naming it.
inline WindowPrefs windowPrefsFrom(const nlohmann::json& j, const WindowPrefs& def,
                                   std::vector<std::string>& problems) {
  WindowPrefs p = def;
  auto side = [&](const char* k, int& out) {
    if (!j.contains(k)) {
      problems.push_back(std::string("field '") + k + "' is missing");
      return;
    }
    const nlohmann::json& v = j[k];
    // Read wide first: a huge number must not wrap round into the range.
    const bool whole = v.is_number_integer();
    const long long n = !whole ? 0
                        : v.is_number_unsigned()
                            ? static_cast<long long>(std::min<unsigned long long>(
                                  v.get<unsigned long long>(), 1ull << 40))
                            : v.get<long long>();
    if (!whole || n < kMinWindowSide || n > kMaxWindowSide) {
      problems.push_back(std::string("field '") + k + "': expected a whole number from " +
                         std::to_string(kMinWindowSide) + " to " + std::to_string(kMaxWindowSide) +
                         ", found " + describeJson(v));
      return;
    }
    out = static_cast<int>(n);
  };
  side("width", p.width);
  side("height", p.height);
  if (!j.contains("fullscreen") || !j["fullscreen"].is_boolean()) {
    problems.push_back(j.contains("fullscreen")
                           ? "field 'fullscreen': expected true or false, found " +
                                 describeJson(j["fullscreen"])
                           : std::string("field 'fullscreen' is missing"));
  } else {
    p.fullscreen = j["fullscreen"].get<bool>();
  }
  return p;
}

// The text of a window.json, all of it good, or nullopt with the first reason.
inline std::optional<WindowPrefs> parseWindowPrefs(const std::string& text, std::string& why) {
  nlohmann::json j;
  if (!parseJsonText(text, j, why)) return std::nullopt;
  if (!j.is_object()) {
    why = "holds " + describeJson(j) + ", not an object";
    return std::nullopt;
  }
  std::vector<std::string> problems;
  const WindowPrefs p = windowPrefsFrom(j, WindowPrefs{}, problems);
  if (!problems.empty()) {
    why = problems.front();
    return std::nullopt;
  }
  return p;
}

inline std::string formatWindowPrefs(const WindowPrefs& p) {
  nlohmann::json j{{"width", p.width}, {"height", p.height}, {"fullscreen", p.fullscreen}};
  return j.dump(1) + "\n";
}

// window.json read by the store's rules (saved_file.h): a damaged file is logged with its
// reason, kept as "<file>.damaged" and replaced by "<file>.bak" where that is good; a bad field
// falls back alone to `def`. nullopt when there is nothing to use (no file, or neither is good).
inline std::optional<WindowPrefs> loadWindowPrefs(const std::filesystem::path& file,
                                                  const WindowPrefs& def, FileWriter& writer,
                                                  Log& log) {
  WindowPrefs p = def;
  SavedObject got = loadSavedObject(file, writer, log, "window", [&](const nlohmann::json& j) {
    std::vector<std::string> problems;
    p = windowPrefsFrom(j, def, problems);
    for (const auto& why : problems)
      log.line("window: " + file.string() + ": " + why + "; using the default");
    return problems.empty();
  });
  if (!got.doc.is_object()) return std::nullopt;
  return p;
}

// Queued on the file writer, which replaces the file atomically on its own thread; without a
// writer, written atomically at once (false with the reason when that fails).
inline bool saveWindowPrefs(const std::filesystem::path& file, const WindowPrefs& p,
                            FileWriter* writer, std::string& why) {
  if (writer) {
    writer->writeKeepingBackup(file, formatWindowPrefs(p));
    return true;
  }
  return writeFileAtomically(file, formatWindowPrefs(p), why);
}

}  // namespace sv::sdl
