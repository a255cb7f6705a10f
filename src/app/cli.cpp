/*
 * Turns the command line into CliOptions and matches a scene name against the scenes there are.
 * parseCli checks each value as it reads it, and checks which options go together only after the
 * last one, so they may come in any order. It stops at the first mistake with false and a message
 * in err, and the options read up to then stay set. The caller must pass an empty err, because
 * several options look at it to tell a missing value from a bad one. pickScene is a separate step
 * that needs the list of scenes and may correct the name's letter case.
 */
#include "app/cli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/headless/runner.h"
#include "platform/settings/settings.h"

namespace sv {
namespace {
// The whole text must be the number: "12x", "" and " 5" are refused, and so is a value too large
// for T. On a refusal v keeps what it held.
template <class T>
bool number(std::string_view s, T& v) {
#ifndef __cpp_lib_to_chars
  // The web build's standard library reads only whole numbers this way; its reals go through
  // strtod, held to what from_chars takes (no space or '+' before, no hexadecimal).
  if constexpr (std::is_floating_point_v<T>) {
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0])) || s[0] == '+' ||
        s.find_first_of("xX") != std::string_view::npos)
      return false;
    // strtod needs a closing zero byte, which a string_view does not promise, hence the copy.
    const std::string copy(s);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old ERANGE would refuse a
    // good number.
    errno = 0;
    const double d = std::strtod(copy.c_str(), &end);
    if (errno == ERANGE || end != copy.c_str() + copy.size()) return false;
    v = static_cast<T>(d);
    return true;
  } else
#endif
  {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
  }
}
// Dots and slashes are refused, so neither "Stage1.json" nor "../Stage1" passes as a name. The
// cast matters because isalnum is undefined for negative char values.
bool plainName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}
}  // namespace

// One literal with static lifetime: the caller may keep the pointer and must not free it.
const char* cliUsage() {
  return "usage: star-volley [options]\n"
         "  (no options)            play in a window\n"
         "  --autoplay              the autopilot plays (window or headless)\n"
         "  --scene NAME            start in this scene\n"
         "  --software              use the software renderer\n"
         "  --fullscreen            start fullscreen\n"
         "  --max-fps N             cap the drawn frame rate (default: the display's); the game "
         "itself\n"
         "                          always runs 60 frames a second\n"
         "  --vsync on|off          wait for the display on each frame (default on); off lets\n"
         "                          --max-fps go above the display's rate\n"
         "  --dump-at F1,F2,... --dump FILE\n"
         "                          snapshots at these game frames (window or headless)\n"
         "  --screenshot FRAME:PATH a PNG of the picture as game frame FRAME ends (window: what\n"
         "                          the window shows; headless: drawn offscreen at 1280x600)\n"
         "  --data-dir DIR          where the store, log and local leaderboard live\n"
         "  --version               print the version and stop\n"
         "  --trace-input           write each key press the game sees to its log\n"
         "  --debug-log             also write the debug lines (path junctions, speed marks)\n"
         "  --record FILE           record the run played (window or headless) into FILE\n"
         "  --replay FILE           watch a recorded run (any key stops it)\n"
         "  --write-delay SECONDS   longest wait of a changed file before it is written "
         "(default 0.25)\n"
         "  --trace-writes FILE     append a JSON line to FILE for each file once it is on the "
         "disk\n"
         "headless:\n"
         "  --headless --scene NAME --frames N [--dt SECONDS] [--seed N] [--input FILE]\n"
         "  [--dump-at F1,F2,...] [--dump FILE] [--prefs FILE] [--set KEY=VALUE ...]\n"
         "  [--screenshot FRAME:PATH ...] [--data-dir DIR] [--summary] [--record FILE]\n"
         "  [--lives N] (a later stage on its own: the run's lives)\n"
         "  [--world-board URL] [--world-wait SECONDS] (the run's id and seed from this world\n"
         "  board, its replay sent there; waits for the answer, 60 s at most by default)\n"
         "  --headless --replay FILE [--verify]: play a recorded run again and compare it\n"
         "  input script lines: 'FRAME down|up|press KEY', 'FRAME button NAME press|release', '#' "
         "comments\n";
}

bool parseCli(int argc, char** argv, CliOptions& o, std::string& err) {
  // Remembers that the option was there, whatever its value, so "--frames 0" counts as given.
  bool framesGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Takes the next argument whatever it looks like, so the -1 of "--lives -1" gets as far as the
    // range check. Moving i on keeps the loop from reading the value as an option of its own.
    auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) {
        err = "option " + std::string(a) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string_view v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--software") {
      o.software = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--trace-input") {
      o.traceInput = true;
    } else if (a == "--debug-log") {
      o.debugLog = true;
    } else if (a == "--verify") {
      o.verify = true;
    } else if (a == "--lives") {
      if (!value(v) || !number(v, o.lives) || o.lives < 0) {
        // An err that is already filled comes from value() and says the value is missing; only an
        // empty one is replaced by the message about the bad value. The other options that check a
        // value in the same condition do likewise.
        err =
            err.empty() ? "--lives: expected a whole number, found '" + std::string(v) + "'" : err;
        return false;
      }
    } else if (a == "--record") {
      if (!value(v)) return false;
      o.recordFile = v;
    } else if (a == "--replay") {
      if (!value(v)) return false;
      o.replayFile = v;
    } else if (a == "--summary") {
      o.printSummary = true;
    } else if (a == "--scene") {
      if (!value(v)) return false;
      // Checks only the form of the name; whether such a scene exists is for pickScene to find
      // out.
      if (!plainName(v)) {
        err = "--scene: '" + std::string(v) + "' is not a scene name (letters, digits, _ and -)";
        return false;
      }
      o.scene = v;
    } else if (a == "--frames") {
      if (!value(v) || !number(v, o.frames)) {
        err =
            err.empty() ? "--frames: expected a whole number, found '" + std::string(v) + "'" : err;
        return false;
      }
      framesGiven = true;
    } else if (a == "--dt") {
      // "nan" and "inf" can be read as numbers. !(dt > 0) catches NaN, for which every comparison
      // is false, and isfinite catches infinity.
      if (!value(v) || !number(v, o.dt) || !(o.dt > 0) || !std::isfinite(o.dt)) {
        err = err.empty()
                  ? "--dt: expected a positive number of seconds, found '" + std::string(v) + "'"
                  : err;
        return false;
      }
    } else if (a == "--seed") {
      if (!value(v) || !number(v, o.seed)) {
        err = err.empty() ? "--seed: expected a whole number, found '" + std::string(v) + "'" : err;
        return false;
      }
    } else if (a == "--max-fps") {
      // Zero is accepted; only negative rates are refused.
      if (!value(v) || !number(v, o.maxFps) || o.maxFps < 0) {
        err = err.empty() ? "--max-fps: expected a whole number, found '" + std::string(v) + "'"
                          : err;
        return false;
      }
    } else if (a == "--vsync") {
      if (!value(v)) return false;
      if (v != "on" && v != "off") {
        err = "--vsync: expected on or off, found '" + std::string(v) + "'";
        return false;
      }
      o.vsync = v == "on";
    } else if (a == "--input") {
      if (!value(v)) return false;
      o.inputFile = v;
    } else if (a == "--dump") {
      if (!value(v)) return false;
      o.dumpFile = v;
    } else if (a == "--prefs") {
      if (!value(v)) return false;
      o.prefsFile = v;
    } else if (a == "--write-delay") {
      // Written as !(x >= 0) because x < 0 would let NaN through; infinity fails the upper limit.
      // Both 0 and 60 are allowed.
      if (!value(v) || !number(v, o.writeDelay) || !(o.writeDelay >= 0) || o.writeDelay > 60) {
        err = err.empty()
                  ? "--write-delay: expected seconds from 0 to 60, found '" + std::string(v) + "'"
                  : err;
        return false;
      }
    } else if (a == "--trace-writes") {
      if (!value(v)) return false;
      o.traceWrites = v;
    } else if (a == "--world-board") {
      if (!value(v) || !worldBoardAddressOk(v)) {
        err = err.empty() ? "--world-board: expected an http or https address, found '" +
                                std::string(v) + "'"
                          : err;
        return false;
      }
      o.worldBoard = v;
    } else if (a == "--world-wait") {
      // The same NaN-proof test as for --write-delay, with 0 and 3600 both allowed.
      if (!value(v) || !number(v, o.worldWait) || !(o.worldWait >= 0) || o.worldWait > 3600) {
        err = err.empty()
                  ? "--world-wait: expected seconds from 0 to 3600, found '" + std::string(v) + "'"
                  : err;
        return false;
      }
    } else if (a == "--data-dir") {
      if (!value(v)) return false;
      o.dataDir = v;
    } else if (a == "--dump-at") {
      if (!value(v) || !parseFrameList(v, o.dumpAt)) {
        err = err.empty() ? "--dump-at: expected frame numbers like 1,60,120, found '" +
                                std::string(v) + "'"
                          : err;
        return false;
      }
    } else if (a == "--set") {
      if (!value(v)) return false;
      // Splits at the first '=', so "A=B=3" gives the key A and the value "B=3", which is refused
      // as no integer. An empty key, as in "=5", is refused too.
      auto eq = v.find('=');
      int n = 0;
      if (eq == std::string_view::npos || eq == 0 || !number(v.substr(eq + 1), n)) {
        err = "--set: expected KEY=INTEGER, found '" + std::string(v) + "'";
        return false;
      }
      // Repeated options are kept in the order given, and a key named twice stays in the list
      // twice.
      o.sets.emplace_back(std::string(v.substr(0, eq)), n);
    } else if (a == "--screenshot") {
      if (!value(v)) return false;
      // Only the first colon splits, so the path may hold more: "120:a:b.png" is frame 120 and the
      // path "a:b.png". "120:" is refused because no path follows.
      auto colon = v.find(':');
      uint64_t f = 0;
      if (colon == std::string_view::npos || !number(v.substr(0, colon), f) ||
          colon + 1 >= v.size()) {
        err = "--screenshot: expected FRAME:PATH, found '" + std::string(v) + "'";
        return false;
      }
      o.screenshots.emplace_back(f, std::string(v.substr(colon + 1)));
    } else {
      err = "unknown option '" + std::string(a) + "'";
      return false;
    }
  }
  // These rules need the whole command line, so they come after the loop; the first one broken is
  // the one reported.
  if (o.verify && (o.replayFile.empty() || !o.headless)) {
    err = "--verify goes with --headless --replay FILE";
    return false;
  }
  if (!o.replayFile.empty() && !o.recordFile.empty()) {
    err = "--record and --replay do not go together";
    return false;
  }
  if (!o.worldBoard.empty() && (!o.headless || !o.replayFile.empty())) {
    err = "--world-board goes with --headless --scene NAME (a window reads settings.json)";
    return false;
  }
  // A replay takes the place of both --scene and --frames, so the two headless rules here apply
  // only without one.
  if (o.headless && o.scene.empty() && o.replayFile.empty()) {
    err = "--headless needs --scene NAME";
    return false;
  }
  if (o.headless && o.replayFile.empty() && !framesGiven) {
    err = "--headless needs --frames N (how many game frames to run)";
    return false;
  }
  return true;
}

namespace {

// Changes A to Z only and leaves other bytes alone, so the result does not depend on the locale.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Edits (insert, remove, replace a letter) from one name to the other, letter case aside.
size_t distance(const std::string& a, const std::string& b) {
  const std::string x = lower(a), y = lower(b);
  // One row of the edit distance table is enough: after round i, row[j] is the number of edits
  // from the first i letters of x to the first j of y. It starts at j, the inserts needed from an
  // empty name.
  std::vector<size_t> row(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    // diag keeps the previous round's value for j - 1, which the row itself has already
    // overwritten by the time it is needed.
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      const size_t up = row[j];
      // The cheapest of removing a letter, inserting one, or replacing one (free if they match).
      // From "ab" to "b" the row goes from 0 1 to 1 1 to 2 1, so the distance is 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[y.size()];
}

}  // namespace

// An exact match wins at once. The name is changed only when exactly one scene differs from it in
// nothing but letter case, so "stage1" becomes "Stage1"; on failure it stays as typed.
bool pickScene(const std::vector<std::string>& scenes, std::string& name, std::string& err) {
  if (std::find(scenes.begin(), scenes.end(), name) != scenes.end()) return true;
  std::vector<std::string> sameLetters;
  for (const std::string& s : scenes)
    if (lower(s) == lower(name)) sameLetters.push_back(s);
  if (sameLetters.size() == 1) {
    name = sameLetters[0];
    return true;
  }
  std::string list;
  for (const std::string& s : scenes) list += (list.empty() ? "" : ", ") + s;
  err = "--scene: there is no scene '" + name + "'";
  // Two or more scenes share these letters, so choosing one would be a guess; the message names
  // them instead.
  if (sameLetters.size() > 1) {
    std::string which;
    for (const std::string& s : sameLetters) which += (which.empty() ? "" : " or ") + s;
    err += " (letter case tells " + which + " apart)";
  } else if (!scenes.empty()) {
    // The list is not empty here, so there is an element to point to; of equally near names the
    // first is taken.
    const auto nearest = std::min_element(scenes.begin(), scenes.end(),
                                          [&](const std::string& a, const std::string& b) {
                                            return distance(a, name) < distance(b, name);
                                          });
    // The allowed distance grows with the name: 2 edits up to 8 letters, 3 from 9, 4 from 12.
    // "Stge1" is one edit from "Stage1" and gets the hint, while a name unlike all scenes gets
    // only the list.
    if (distance(*nearest, name) <= std::max<size_t>(2, name.size() / 3))
      err += "; did you mean " + *nearest + "?";
  }
  err += "\nthe scenes: " + (list.empty() ? std::string("none") : list);
  return false;
}

}  // namespace sv
