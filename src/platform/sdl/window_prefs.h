#pragma once
// The window's size and fullscreen state between runs (window.json in the preferences folder).
// Free of SDL so the tests can check it; a damaged file gives no values and a reason.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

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
  WindowPrefs p{j["width"].get<int>(), j["height"].get<int>(), j["fullscreen"].get<bool>()};
  if (p.width < kMinWindowSide || p.height < kMinWindowSide || p.width > kMaxWindowSide ||
      p.height > kMaxWindowSide) {
    why =
        "window size " + std::to_string(p.width) + "x" + std::to_string(p.height) + " out of range";
    return std::nullopt;
  }
  return p;
}

inline std::string formatWindowPrefs(const WindowPrefs& p) {
  nlohmann::json j{{"width", p.width}, {"height", p.height}, {"fullscreen", p.fullscreen}};
  return j.dump(1) + "\n";
}

// Missing file: nullopt with an empty reason (nothing to report).
inline std::optional<WindowPrefs> loadWindowPrefs(const std::filesystem::path& file,
                                                  std::string& why) {
  why.clear();
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return parseWindowPrefs(ss.str(), why);
}

// Written to a temporary file and renamed over the old one, so a crash never leaves half a file.
inline bool saveWindowPrefs(const std::filesystem::path& file, const WindowPrefs& p) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  auto tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!(out << formatWindowPrefs(p)) || !out.flush()) return false;
  }
  std::filesystem::rename(tmp, file, ec);
  return !ec;
}

}  // namespace sv::sdl
