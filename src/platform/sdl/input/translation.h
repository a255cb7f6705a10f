#pragma once
// The input part owns turning the player's keys, mouse, touches and gamepads into what the game
// reads: physical keys through the player's bindings to game keys held down (by any of several
// controls at once), clicks and touches to on-screen buttons pressed, gamepads found, read and
// let go. On the drawing part (which button a point is on).
#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/game.h"
#include "platform/input/game_keys.h"
#include "platform/sdl/drawing/handles.h"
#include "platform/sdl/input/key_sources.h"

namespace sv::sdl {

class InputTranslation {
 public:
  explicit InputTranslation(Log& log) : log_(log) {}

  // The game the input goes to (none: it goes nowhere).
  void attach(Game* game) { game_ = game; }
  // The window's business, not the game's: F11 or Alt+Enter, F12.
  std::function<void()> onFullscreenKey, onScreenshotKey;
  // Window coordinates (or 0..1 of the window for touch) to the world; set by the window.
  std::function<Vec2(float x, float y, bool normalised)> toWorld;

  // One event of the player's (keys, typed text, mouse, touch, gamepads) for the game.
  void apply(const SDL_Event& e);
  // After each game frame: a key pressed and let go within it was down for that frame.
  void frameDone(Input& in) { keys_.frameDone(in); }
  // Lets go of every key and button held (the game loses the window, or pauses).
  void releaseEverything();
  // Gamepads are looked for from now on (after the first frame, so the window shows at once).
  void startPads();
  void closePads() { pads_.clear(); }
  // Whether a gamepad in use went away since the last call.
  bool takeUnplugged() { return std::exchange(unplugged_, false); }

 private:
  // The game keys this front end holds down, by our own index: the game's held keys, then the
  // d-pad's "up" (a tap for the game). Which physical key or gamepad button drives which is the
  // player's bindings' business (translateKey); any other key is a tap under its own name ("x",
  // "tab", "other"): any key ends a demo or skips a card.
  static constexpr size_t kKeyCount = gameKeys::held.size() + 1;
  static constexpr std::array<std::string_view, kKeyCount> kKeyNames = [] {
    std::array<std::string_view, kKeyCount> n{};
    for (size_t i = 0; i < gameKeys::held.size(); ++i) n[i] = gameKeys::held[i];
    n[kKeyCount - 1] = gameKeys::Up;
    return n;
  }();
  static constexpr int keyIndexOf(std::string_view gameKey) {
    for (size_t i = 0; i < kKeyNames.size(); ++i)
      if (gameKey == kKeyNames[i]) return static_cast<int>(i);
    return -1;
  }

  struct Pad {
    ControllerPtr controller;
    SDL_JoystickID id = -1;
    StickDirection stick;
  };
  struct Pointer {
    bool used = false;
    int64_t id = 0;
    ObjRef held;  // the button this pointer keeps pressed
  };
  static constexpr int64_t kMousePointer = -1;

  // A key pressed and let go between two game frames still counts: it is down for one frame.
  void setKey(int k, uint32_t source, bool down) {
    if (game_) keys_.set(game_->input(), k, source, down);
  }
  void key(const SDL_KeyboardEvent& e);
  Pointer* findPointer(int64_t id);
  void pointerDown(int64_t id, Vec2 world);
  void pointerMove(int64_t id, Vec2 world);
  void pointerUp(int64_t id);
  void padAdded(int deviceIndex);
  void padRemoved(SDL_JoystickID id);
  void refreshPads();
  void padButton(const SDL_ControllerButtonEvent& e);

  Log& log_;
  Game* game_ = nullptr;
  KeyFeed<kKeyCount> keys_{kKeyNames};
  std::array<Pointer, 12> pointers_{};
  std::vector<Pad> pads_;
  bool unplugged_ = false;
};

}  // namespace sv::sdl
