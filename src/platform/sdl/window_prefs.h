#pragma once
// The window's size and fullscreen state between runs (window.json in the preferences folder).
// Free of SDL so the tests can check it; a damaged file gives no values and a reason.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "platform/store/file_writer.h"
#include "platform/store/saved_file.h"

namespace sv::sdl {

struct WindowPrefs {
  int width = 1280, height = 600;
  bool fullscreen = false;
  friend bool operator==(const WindowPrefs&, const WindowPrefs&) = default;
};

inline constexpr int kMinWindowSide = 160, kMaxWindowSide = 16384;

inline std::optional<WindowPrefs> parseWindowPrefs(const std::string& text, std::string& why) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    why = "not a JSON object";
    return std::nullopt;
  }
  auto whole = [&](const char* k) { return j.contains(k) && j[k].is_number_integer(); };
  if (!whole("width") || !whole("height") || !j.contains("fullscreen") ||
      !j["fullscreen"].is_boolean()) {
    why = "expected whole \"width\" and \"height\" and a true/false \"fullscreen\"";
    return std::nullopt;
  }
  // Read wide first: a huge number must not wrap round into the range.
  auto side = [&](const char* k) {
    return j[k].is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                           j[k].get<unsigned long long>(), 1ull << 40))
                                     : j[k].get<long long>();
  };
  const long long w = side("width"), h = side("height");
  if (w < kMinWindowSide || h < kMinWindowSide || w > kMaxWindowSide || h > kMaxWindowSide) {
    why = "window size " + std::to_string(w) + "x" + std::to_string(h) + " out of range";
    return std::nullopt;
  }
  return WindowPrefs{static_cast<int>(w), static_cast<int>(h), j["fullscreen"].get<bool>()};
}

inline std::string formatWindowPrefs(const WindowPrefs& p) {
  nlohmann::json j{{"width", p.width}, {"height", p.height}, {"fullscreen", p.fullscreen}};
  return j.dump(1) + "\n";
}

// Missing file: nullopt with an empty reason (nothing to report).
inline std::optional<WindowPrefs> loadWindowPrefs(const std::filesystem::path& file,
                                                  std::string& why) {
  why.clear();
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec) &&
      std::filesystem::file_size(file, ec) > kMaxSavedFileBytes && !ec) {
    why = "over " + std::to_string(kMaxSavedFileBytes >> 20) + " MB, not read";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return parseWindowPrefs(ss.str(), why);
}

// Queued on the file writer, which replaces the file atomically on its own thread; without a
// writer, written atomically at once (false with the reason when that fails).
inline bool saveWindowPrefs(const std::filesystem::path& file, const WindowPrefs& p,
                            FileWriter* writer, std::string& why) {
  if (writer) {
    writer->write(file, formatWindowPrefs(p));
    return true;
  }
  return writeFileAtomically(file, formatWindowPrefs(p), why);
}

}  // namespace sv::sdl
