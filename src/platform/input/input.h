#pragma once
// The input part owns keys, pointer and on-screen controls as the game reads them. On scene.
//
// What the player does: keys by name and on-screen buttons. The front end (or an input script)
// feeds it; behaviours read it. Everything is injectable for tests.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/game_keys.h"
#include "platform/scene/object.h"

namespace sv {

class Input {
 public:
  // Keys by the names of game_keys.h: first those held as they are (gameKeys::held, indices 0
  // to kKeys - 1), then "up", the other letters and digits, "tab", "backspace" and "other" for
  // any other key: a press of one of these is seen for one frame (pressed, held) and counts as
  // the player touching the game (a demo ends on any key), nothing more.
  static constexpr int kKeys = static_cast<int>(gameKeys::held.size());
  static int keyIndex(std::string_view name);  // -1 when unknown
  static int keyCount();                       // all of them, the unread ones too
  static std::string_view keyName(int index);

  // Feeding (takes effect at the start of the next frame).
  // A synthetic key (the autopilot's) works like any other but does not count as the player
  // touching the game (anyThisFrame), so a demo can tell the player from its own driver.
  void setKey(std::string_view name, bool down, bool synthetic = false);
  void tapKey(std::string_view name, bool synthetic = false);
  // Lets go of every key a synthetic driver still holds (its run is over; the player's keys stay).
  void releaseSynthetic();
  void pressButton(Object& button);
  void releaseButton(Object& button);
  void pointer(bool down);  // any click or tap, for "press anything to continue" screens
  // Uses up a key's press: it reads as up (not held, not pressed) until it is let go. A key that
  // pressed an on-screen button or closed a dialog must not also act on what lies beneath.
  void consume(std::string_view name);

  // The physical key the player pressed, as the keyboard names it ("j", "left shift"), for a
  // screen that asks for a key to bind. Seen for the next frame only.
  void physicalPress(std::string_view name) { physicalNext_ = name; }
  const std::string& physicalPressed() const { return physicalNow_; }
  const std::string& physicalFed() const { return physicalNext_; }  // not yet taken by a frame

  // Text the player typed (UTF-8, any language), for a screen that asks for a name. What was fed
  // since the last frame is seen for the next frame only.
  void typeText(std::string_view utf8) { textNext_ += utf8; }
  const std::string& typedText() const { return textNow_; }

  // Reading.
  bool held(std::string_view name) const;
  bool pressed(std::string_view name) const;   // went down in this frame
  bool pressedAt(int index) const;             // the same, by keyIndex() (-1: never)
  bool wentDown(std::string_view name) const;  // the same, used up or not (for tracing)
  bool backHeld() const { return held(gameKeys::Escape); }
  bool anyThisFrame() const { return any_; }          // any key, button or tap began in this frame
  bool anyKeyPressed() const { return keyPressed_; }  // any key went down, synthetic or not

  // Called by the engine at the start of a frame; returns the button events to dispatch.
  struct ButtonEvent {
    ObjRef button;
    bool press;
  };
  const std::vector<ButtonEvent>& beginFrame();

  // What has been fed since the last frame, as the bits of one word (kFeed* below), and which
  // keys are held now: all a recording needs to play a frame's input again exactly.
  static constexpr uint32_t kFeedNext = 0;        // bits 0-9: keys down
  static constexpr uint32_t kFeedTapped = 10;     // bits 10-19: keys tapped
  static constexpr uint32_t kFeedSynthetic = 20;  // bits 20-29: keys fed by the game itself
  static constexpr uint32_t kFeedPointer = 30;    // bit 30: a click or tap anywhere
  static constexpr uint32_t kFeedOther = 31;      // bit 31: a key no rule reads
  uint32_t feed() const;
  void setFeed(uint32_t bits);
  // The keys held now (bits 0-9) and those of them used up (bits 10-19).
  uint32_t heldKeys() const;
  void setHeldKeys(uint32_t bits);
  const std::vector<ButtonEvent>& queuedButtons() const { return queued_; }
  void clearQueuedButtons() { queued_.clear(); }
  // Counts the presses fed from outside (not synthetic): a replay being watched stops at one.
  uint64_t outsidePresses() const { return outsidePresses_; }

 private:
  std::array<bool, kKeys> next_{}, held_{}, prev_{}, tapped_{}, synthetic_{}, consumed_{};
  std::vector<ButtonEvent> queued_, current_;
  bool pointerQueued_ = false;
  bool any_ = false;
  bool keyPressed_ = false;
  uint64_t otherNext_ = 0, otherNow_ = 0, otherSeen_ = 0;  // the unread keys, one bit each
  uint64_t outsidePresses_ = 0;
  std::string physicalNext_, physicalNow_;
  std::string textNext_, textNow_;
};

}  // namespace sv
