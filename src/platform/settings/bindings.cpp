/*
 * Keeps two tables, keys and pad buttons per action, and turns what a player presses into the key
 * names the game rules read. Interactive changes go through bindKey and bindPad, which swap so
 * that nothing is bound twice; loading goes through setKeys and setPad, which refuse a name that
 * another action holds. translateKey sits on top: it looks up the action of a physical key, then
 * that action's fixed game key from kActions, and adds the key's own name where menus or unbound
 * keys need it.
 */
#include "platform/settings/bindings.h"

#include <algorithm>

#include "platform/input/game_keys.h"

namespace sv {
namespace {

// The rows must stand in the order of the Action enum: actionInfo indexes by the enum's value and
// actionById casts a row number back. With the first two rows exchanged, "left" in a settings file
// would bind Action::Right.
constexpr std::array<ActionInfo, kActionCount> kActions{{
    {"left", "MOVE LEFT", gameKeys::A},
    {"right", "MOVE RIGHT", gameKeys::D},
    {"fire", "FIRE", gameKeys::Space},
    {"pause", "PAUSE", gameKeys::P},
    {"back", "BACK", gameKeys::Escape},
}};

}  // namespace

const ActionInfo& actionInfo(Action a) { return kActions[static_cast<size_t>(a)]; }

std::optional<Action> actionById(std::string_view id) {
  for (size_t i = 0; i < kActions.size(); ++i)
    if (kActions[i].id == id) return static_cast<Action>(i);
  return std::nullopt;
}

// Matching is exact and lowercase, so "A" and "Space" are refused. The empty name is refused too,
// though Bindings uses "" for a free slot.
bool validKeyName(std::string_view name) {
  if (name.size() == 1)
    return (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9');
  static constexpr std::array<std::string_view, 17> kNamed{
      "space",      "escape",   "return",    "tab",        "backspace",   "left",
      "right",      "up",       "down",      "left shift", "right shift", "left ctrl",
      "right ctrl", "left alt", "right alt", "insert",     "delete"};
  return std::find(kNamed.begin(), kNamed.end(), name) != kNamed.end();
}

bool validPadButton(std::string_view name) {
  static constexpr std::array<std::string_view, 15> kButtons{"a",
                                                             "b",
                                                             "x",
                                                             "y",
                                                             "back",
                                                             "start",
                                                             "guide",
                                                             "leftstick",
                                                             "rightstick",
                                                             "leftshoulder",
                                                             "rightshoulder",
                                                             "dpup",
                                                             "dpdown",
                                                             "dpleft",
                                                             "dpright"};
  return std::find(kButtons.begin(), kButtons.end(), name) != kButtons.end();
}

Bindings Bindings::defaults() {
  Bindings b;
  b.keys_[index(Action::Left)] = {"a", "left"};
  b.keys_[index(Action::Right)] = {"d", "right"};
  b.keys_[index(Action::Fire)] = {"space", ""};
  b.keys_[index(Action::Pause)] = {"p", ""};
  b.keys_[index(Action::Back)] = {"escape", "e"};
  b.pad_[index(Action::Left)] = "dpleft";
  b.pad_[index(Action::Right)] = "dpright";
  b.pad_[index(Action::Fire)] = "a";
  b.pad_[index(Action::Pause)] = "start";
  b.pad_[index(Action::Back)] = "back";
  return b;
}

// A bad slot, an empty key and a key already in this very slot all change nothing and return
// nullopt, the same answer as for a key nobody had.
std::optional<Action> Bindings::bindKey(Action a, int slot, const std::string& key) {
  if (slot < 0 || slot >= kKeysPerAction || key.empty()) return std::nullopt;
  std::string& mine = keys_[index(a)][static_cast<size_t>(slot)];
  // Without this check the search below would find the slot itself and report the key as taken
  // from its own action.
  if (mine == key) return std::nullopt;
  for (size_t i = 0; i < keys_.size(); ++i)
    for (auto& k : keys_[i])
      if (k == key) {
        // From the defaults, binding "p" to slot 0 of Fire gives Pause "space" and returns Pause.
        // Binding it to Fire's empty slot 1 instead leaves Pause with no key. The search covers
        // this action's other slot as well, so the returned action can be `a` itself.
        k = mine;  // the other slot takes what this one had
        mine = key;
        return static_cast<Action>(i);
      }
  mine = key;
  return std::nullopt;
}

std::optional<Action> Bindings::bindPad(Action a, const std::string& button) {
  if (button.empty()) return std::nullopt;
  std::string& mine = pad_[index(a)];
  if (mine == button) return std::nullopt;
  for (size_t i = 0; i < pad_.size(); ++i)
    if (pad_[i] == button) {
      pad_[i] = mine;
      mine = button;
      return static_cast<Action>(i);
    }
  mine = button;
  return std::nullopt;
}

void Bindings::clearKey(Action a, int slot) {
  if (slot >= 0 && slot < kKeysPerAction) keys_[index(a)][static_cast<size_t>(slot)].clear();
}

std::optional<Action> Bindings::actionOfKey(std::string_view key) const {
  // Free slots hold "", so an empty name would otherwise match one: with the defaults it would
  // come out as Fire, whose second slot is empty.
  if (key.empty()) return std::nullopt;
  for (size_t i = 0; i < keys_.size(); ++i)
    for (const auto& k : keys_[i])
      if (k == key) return static_cast<Action>(i);
  return std::nullopt;
}

std::optional<Action> Bindings::actionOfPad(std::string_view button) const {
  if (button.empty()) return std::nullopt;
  for (size_t i = 0; i < pad_.size(); ++i)
    if (pad_[i] == button) return static_cast<Action>(i);
  return std::nullopt;
}

bool Bindings::setKeys(Action a, const Keys& keys) {
  bool clean = true;
  Keys& mine = keys_[index(a)];
  // The old keys go first, so the lookup below does not count them as taken. Keys are then added
  // one by one, which lets it also catch a key listed twice here.
  mine = {};
  size_t n = 0;
  for (const auto& k : keys) {
    if (k.empty()) continue;
    auto owner = actionOfKey(k);
    if (owner) {  // already taken (by an earlier action, or twice in this one)
      clean = false;
      continue;
    }
    // Accepted keys close up from slot 0: {"", "x"} is stored as {"x", ""}.
    mine[n++] = k;
  }
  return clean;
}

bool Bindings::setPad(Action a, const std::string& button) {
  auto owner = actionOfPad(button);
  // Only another action's claim counts; setting the same button again succeeds. A refused button
  // leaves this action with none, not with its earlier one.
  if (owner && *owner != a) {
    pad_[index(a)].clear();
    return false;
  }
  pad_[index(a)] = button;
  return true;
}

bool isMenuKey(std::string_view k) {
  return k == gameKeys::Left || k == gameKeys::Right || k == gameKeys::Up || k == gameKeys::Down ||
         k == gameKeys::Return;
}

// The result may hold a view of `physical` itself, so the caller's text must outlive it.
KeyTargets translateKey(const Bindings& b, std::string_view physical) {
  KeyTargets t;
  if (auto a = b.actionOfKey(physical)) {
    t.keys[static_cast<size_t>(t.count++)] = actionInfo(*a).gameKey;
    t.slot = b.keys(*a)[0] == physical ? 0 : 1;
  }
  if (isMenuKey(physical)) {
    // With the defaults, "left" drives "a" from slot 1 and then "left" for the menus, filling both
    // places. Return, bound to nothing, drives only itself.
    if (t.count == 0 || t.keys[0] != physical) t.keys[static_cast<size_t>(t.count++)] = physical;
  } else if (t.count == 0) {
    // A key that no action has: itself, unless it is a game key some action moved away from
    // (a rebound "space" must not still fire).
    bool moved = false;
    for (int i = 0; i < kActionCount; ++i)
      if (actionInfo(static_cast<Action>(i)).gameKey == physical) moved = true;
    // kActions lists one game key per action, so the loop above cannot see this name.
    if (physical == gameKeys::E) moved = true;  // the back key's second name
    if (!moved) t.keys[static_cast<size_t>(t.count++)] = physical;
  }
  return t;
}

}  // namespace sv
