#pragma once
// Which physical keys and gamepad buttons drive the game's actions. The rules only ever read
// the game's own key names ("a", "d", "space", "p", "escape"); the front end and input scripts
// name the keys a keyboard has, and these bindings translate them first. Free of SDL.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sv {

enum class Action { Left, Right, Fire, Pause, Back };
inline constexpr int kActionCount = 5;
inline constexpr int kKeysPerAction = 2;

struct ActionInfo {
  std::string_view id;       // its name in the settings file ("left")
  std::string_view label;    // what the settings screen shows ("MOVE LEFT")
  std::string_view gameKey;  // the key name the rules read ("a")
};
const ActionInfo& actionInfo(Action a);
std::optional<Action> actionById(std::string_view id);

// A physical key's name as the settings file and input scripts spell it: the letters and digits,
// "space", "escape", "return", "tab", "backspace", the arrows ("left", ...), "left shift",
// "right ctrl", "left alt" and the like. These are the keys a player can bind.
bool validKeyName(std::string_view name);
// A gamepad button's name: "a", "b", "x", "y", "back", "start", "dpleft", "leftshoulder", ...
bool validPadButton(std::string_view name);

class Bindings {
 public:
  using Keys = std::array<std::string, kKeysPerAction>;  // "" is an empty slot

  static Bindings defaults();

  const Keys& keys(Action a) const { return keys_[index(a)]; }
  const std::string& pad(Action a) const { return pad_[index(a)]; }

  // Puts `key` into one slot of an action. A key used elsewhere is never duplicated: the slot
  // it came from takes what this slot held before (a swap). Returns the action it was taken
  // from, if any, so the screen can say so.
  std::optional<Action> bindKey(Action a, int slot, const std::string& key);
  std::optional<Action> bindPad(Action a, const std::string& button);
  void clearKey(Action a, int slot);

  // The action a physical key or gamepad button drives, if any.
  std::optional<Action> actionOfKey(std::string_view key) const;
  std::optional<Action> actionOfPad(std::string_view button) const;

  // Sets a whole action as read from a file: unknown or repeated keys are the caller's to
  // report; a key already bound to an earlier action is dropped and false returned.
  bool setKeys(Action a, const Keys& keys);
  bool setPad(Action a, const std::string& button);

  friend bool operator==(const Bindings&, const Bindings&) = default;

 private:
  static size_t index(Action a) { return static_cast<size_t>(a); }
  // Strings start empty without an initializer; clang 14 crashes on "{}" here.
  std::array<Keys, kActionCount> keys_;
  std::array<std::string, kActionCount> pad_;
};

// The game keys one physical key drives: its action's key when it is bound to one, and for the
// fixed menu keys (the arrows and Return) their own names too, so the arrows move the ship and
// the menu focus alike. Any other key drives itself under its own name (any key ends a demo),
// except the game's own keys ("a", "space", "e", ...): rebound away, they drive nothing. `slot`
// is which of its action's two keys it is, for callers that track several controls holding
// one game key.
struct KeyTargets {
  std::array<std::string_view, 2> keys{};
  int count = 0;
  int slot = 0;
};
KeyTargets translateKey(const Bindings& b, std::string_view physical);
bool isMenuKey(std::string_view physical);

}  // namespace sv
