#pragma once
// The name for a high score: when a finished run makes the local board, the player names its
// entry. The keyboard types it (any language: the text arrives as typed), a gamepad picks it a
// letter at a time. It opens prefilled with the last name used.
//
// Keyboard: type, Backspace rubs out, Return confirms, Escape keeps the prefilled name. Letters
// bound to game actions (E as a back key, fire moved to J) type like any other.
// Gamepad (and the arrow keys): up and down change the letter under the cursor, left and right
// move the cursor, A confirms.
#include <string>
#include <vector>

#include "platform/scene/behaviour.h"

namespace sv {

class Game;

// Opens the name entry over the game-over panel (the "prf_NameEntry" template) unless one is
// open. Returns whether it opened.
bool openNameEntry(Game& g);

class NameEntry : public Behaviour {
 public:
  void start() override;
  void update() override;
  static void describe(Describer<NameEntry>&) {}

  // For tests and the screen.
  std::string name() const;
  int cursor() const { return cursor_; }
  bool open() const { return !closed_; }
  bool selected() const { return untouched_; }  // the prefilled name, shown selected
  // The letters the picker steps through, in order (the first is a space: a gap in the name).
  static constexpr const char* kPickable = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.";

 private:
  void build();
  void refresh();
  void type(const std::string& utf8);
  void pick(int step);
  void finish(bool keep);
  Object& makeText(const std::string& name, Vec3 at, float size, Color c);

  std::vector<std::string> chars_;  // one UTF-8 character each
  std::string prefilled_;
  int cursor_ = 0;
  bool untouched_ = true;  // the prefilled name stands until the player changes it
  bool closed_ = false;
  double openedAt_ = 0;  // unscaled seconds
  ObjRef nameText_;
  ObjRef selection_;
};

}  // namespace sv
