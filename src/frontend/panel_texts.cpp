/*
 * Fills in text on two cards as they start: the controls as the key bindings now stand, and the
 * folder that holds the game's data. howToPlayLines turns bindings into three sentences without
 * touching the scene, and HowToPlayKeys puts them into its text objects. Each text is written in
 * start only, so a later change of bindings does not reach a card that has already started.
 */
#include "frontend/panel_texts.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/game.h"
#include "platform/settings/bindings.h"

namespace sv {
namespace {

std::string keyLabel(const std::string& k) {
  if (k == "escape") return "ESC";
  std::string s = k;
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The keys of an action, "P" or "P or F1"; empty when it has none.
std::string keysOf(const Bindings& b, Action a) {
  std::string out;
  for (const std::string& k : b.keys(a)) {
    // Unset slots are skipped before joining, so an empty first slot and "f1" give "F1" with no
    // stray "or".
    if (k.empty()) continue;
    out += (out.empty() ? "" : " or ") + keyLabel(k);
  }
  return out;
}

void write(const ObjRef& o, const std::string& text) {
  // An object that is gone or carries no text is passed over, so a card may leave out a line.
  if (Object* t = o.get(); t && t->text) t->text->text = text;
}

// A folder as the player would type it: under the home folder with "~", and a very long one
// cut in the middle so the line stays on the card.
std::string shownFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  // The error_code form does not throw on failure; the folder is then shown as it was given.
  std::filesystem::path abs = std::filesystem::absolute(dir, ec);
  std::string s = (ec ? dir : abs).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::string h = std::filesystem::path(home).lexically_normal().string();
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    // The slash test keeps siblings out: with home "/home/a", "/home/a/x" becomes "~/x" but
    // "/home/ab" stays whole.
    if (s == h || (s.size() > h.size() && s.compare(0, h.size(), h) == 0 && s[h.size()] == '/'))
      s = "~" + s.substr(h.size());
  }
  // 28 + 3 + 29 makes exactly 60, and the tail keeps the innermost folders.
  if (s.size() > 60) s = s.substr(0, 28) + "..." + s.substr(s.size() - 29);
  return s;
}

}  // namespace

HowToPlayLines howToPlayLines(const Bindings& b) {
  HowToPlayLines l;
  std::string pairs;
  // Left and right pair up slot by slot, and a slot with one side unset is dropped: "a"/"d" then
  // "left"/"right" reads "A and D or the arrow keys".
  for (size_t s = 0; s < static_cast<size_t>(kKeysPerAction); ++s) {
    const std::string& left = b.keys(Action::Left)[s];
    const std::string& right = b.keys(Action::Right)[s];
    if (left.empty() || right.empty()) continue;
    const std::string pair = left == "left" && right == "right"
                                 ? "the arrow keys"
                                 : keyLabel(left) + " and " + keyLabel(right);
    pairs += (pairs.empty() ? "" : " or ") + pair;
  }
  if (!pairs.empty())
    pairs[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(pairs[0])));
  l.move = pairs.empty() ? "Hold the arrow buttons" : pairs + ", or hold the arrow buttons";
  const std::string fire = keysOf(b, Action::Fire);
  l.fire =
      (fire.empty() ? "The fire button" : fire + ", or the fire button") + ": one shot at a time";
  const std::string pause = keysOf(b, Action::Pause);
  // Names one back key only: the first slot, else the second, else the word BACK below.
  const std::string& back =
      b.keys(Action::Back)[0].empty() ? b.keys(Action::Back)[1] : b.keys(Action::Back)[0];
  l.pause = (pause.empty() ? "The pause button pauses" : pause + " or the pause button pauses") +
            "; " + (back.empty() ? "BACK" : keyLabel(back)) + " asks before leaving a stage";
  return l;
}

void HowToPlayKeys::start() {
  const HowToPlayLines l = howToPlayLines(game().settings().bindings);
  write(moveText, l.move);
  write(fireText, l.fire);
  write(pauseText, l.pause);
}

void PrivacyFolder::start() {
  const std::filesystem::path& dir = game().dataDir();
#ifdef __EMSCRIPTEN__
  // A page's data folder is the browser's storage for the site (IndexedDB), nowhere else.
  if (!dir.empty()) {
    write(folderText, "this browser's storage for this site (its site data)");
    return;
  }
#endif
  write(folderText, dir.empty() ? "(this run keeps them in memory only: nothing is written)"
                                : shownFolder(dir));
}

}  // namespace sv
