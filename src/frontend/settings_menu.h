#pragma once
// The settings panel, over the title or the pause dialog: music and effects volume, fullscreen,
// reduced flashing and shake, hold to fire, and the controls (two keys and a gamepad button for
// each action, bound by pressing them). Every change applies at once and is kept in the settings
// file.
//
// Keyboard and gamepad: up and down pick a row, left and right a column (or change a volume),
// Return acts, Escape goes back (or cancels a key being bound). Mouse and touch: every cell is
// a button of its own.
#include <array>
#include <string>
#include <vector>

#include "platform/scene/behaviour.h"

namespace sv {

// On a screen: opens the settings panel (bound to a SETTINGS button).
class OpenSettings : public Behaviour {
 public:
  TemplateRef prf_Settings;
  TemplateRef SFX_Click;
  void Open();
  static void describe(Describer<OpenSettings>& d) {
    d.field("prf_Settings", &OpenSettings::prf_Settings)
        .field("SFX_Click", &OpenSettings::SFX_Click)
        .op("Open", &OpenSettings::Open);
  }
};

class SettingsMenu : public Behaviour {
 public:
  TemplateRef SFX_Click;

  void start() override;
  void update() override;
  void Clicked();  // any cell's button: acts on the cell that is held
  void Close();

  static void describe(Describer<SettingsMenu>& d) {
    d.field("SFX_Click", &SettingsMenu::SFX_Click)
        .op("Clicked", &SettingsMenu::Clicked)
        .op("Close", &SettingsMenu::Close);
  }

  // For tests and the screen: where the focus is, and what waits for a key.
  int focusRow() const { return row_; }
  int focusColumn() const { return col_; }
  bool binding() const { return binding_; }
  static constexpr int kRows = 11;  // 2 volumes, 3 switches, 5 actions, the bottom buttons
  // With a world board one more row, before the bottom buttons: whether runs are shared.
  static constexpr int kMaxRows = kRows + 1;
  int rows() const { return bottom_ + 1; }

 private:
  struct Cell {
    ObjRef text;
    ObjRef button;
  };
  int columns(int row) const;
  void build();
  void refresh();
  void act(int row, int col, int step);
  void startBinding(int row, int col);
  void finishBinding(const std::string& key, bool pad);
  void changed();
  void click();
  std::string shareHost();
  Object& makeText(const std::string& name, Vec3 at, float size, Align align, Color c);
  Object& makeCell(int row, int col, Vec3 at, Vec2 size);

  std::array<ObjRef, kMaxRows> labels_{};
  std::array<std::array<Cell, 3>, kMaxRows> cells_{};
  int bottom_ = kRows - 1;  // the row of the bottom buttons
  int share_ = -1;          // the sharing row, when there is one
  ObjRef focusBar_, prompt_;
  int row_ = 0, col_ = 0;
  bool binding_ = false;
  int bindRow_ = 0, bindCol_ = 0;
  std::string message_;
  bool closed_ = false;
};

}  // namespace sv
