/*
 * Answers start-up questions through a passed-in environment lookup and a few file checks,
 * changing nothing itself. The compose choice goes from the user's own tables to the locale, then
 * to compose.dir, and ends with an empty path as soon as one step rules it out.
 */
#include "platform/sdl/window/startup_env.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace sv::sdl {
namespace fs = std::filesystem;
namespace {

bool set(const char* v) { return v && *v; }

// The locale typed text is read in, as X names it in compose.dir ("de_DE.UTF-8"); empty when
// it is not a UTF-8 one.
std::string utf8Locale(const EnvLookup& env) {
  const char* v = nullptr;
  // The first non-empty variable decides alone: LC_ALL=C gives an empty result even when LANG is
  // de_DE.UTF-8.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (set(v = env(name))) break;
  if (!set(v)) return {};
  std::string l = v;
  // Cut before the codeset is compared, so de_DE.utf8@euro still becomes de_DE.UTF-8.
  if (const auto at = l.find('@'); at != std::string::npos) l.erase(at);
  const auto dot = l.find('.');
  if (dot == std::string::npos) return {};
  std::string codeset = l.substr(dot + 1);
  for (char& c : codeset) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (codeset != "UTF-8" && codeset != "UTF8") return {};
  return l.substr(0, dot) + ".UTF-8";
}

// True when compose.dir gives the locale X's generic UTF-8 table.
bool genericTable(const fs::path& composeDir, const std::string& locale) {
  std::ifstream in(composeDir);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream w(line);
    std::string file, name;
    if (!(w >> file >> name) || name != locale) continue;
    if (file.ends_with(':')) file.pop_back();  // the file's older form of the same line
    // The first line naming the locale settles it.
    return file == "en_US.UTF-8/Compose";
  }
  return false;
}

}  // namespace

fs::path ownComposeTable(const EnvLookup& env, const fs::path& genDir, const fs::path& xLocaleDir) {
  if (set(env("XCOMPOSEFILE"))) return {};
  std::error_code ec;
  if (const char* home = env("HOME"); set(home) && fs::exists(fs::path(home) / ".XCompose", ec))
    return {};
  const std::string locale = utf8Locale(env);
  if (locale.empty() || !genericTable(xLocaleDir / "compose.dir", locale)) return {};
  fs::path own = genDir / "keyboard" / "Compose";
  return fs::is_regular_file(own, ec) ? own : fs::path();
}

bool sessionBusKnown(const EnvLookup& env) {
  if (set(env("DBUS_SESSION_BUS_ADDRESS"))) return true;
  const char* runtime = env("XDG_RUNTIME_DIR");
  std::error_code ec;
  return set(runtime) && fs::is_socket(fs::path(runtime) / "bus", ec);
}

double processStartMs(double tickStartMs, double tickMs, double nowMs, double busyMs) {
  // For a tick from 1000 to 1010 and now at 1050, busy 43 gives 1007, while busy 20 gives 1030,
  // cut to 1010. The outer max keeps this bound from falling below tickStartMs when nowMs is
  // earlier, as std::clamp needs ordered bounds.
  const double latest = std::max(tickStartMs, std::min(tickStartMs + tickMs, nowMs));
  return std::clamp(nowMs - busyMs, tickStartMs, latest);
}

}  // namespace sv::sdl
