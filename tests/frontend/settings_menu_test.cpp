// The settings panel on the real title and in a paused stage, driven by keys as a player
// without a mouse would, and by taps.
#include "frontend/settings_menu.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace sv {
namespace {

class SettingsPanel : public test::Front {
 protected:
  void open(const char* button) {
    press(button);
    w.frames(2);
    ASSERT_NE(menu(), nullptr);
  }
  SettingsMenu* menu() {
    Object* o = w.find("SettingsPanel");
    return o ? o->get<SettingsMenu>() : nullptr;
  }
  // A physical key as the keyboard sends it: through the bindings, and seen by name.
  void key(const std::string& k) {
    const KeyTargets t = translateKey(w.game->settings().bindings, k);
    for (int i = 0; i < t.count; ++i) w.game->input().tapKey(t.keys[static_cast<size_t>(i)]);
    w.game->input().physicalPress(k);
    w.frames(2);
  }
  void keys(std::initializer_list<const char*> ks) {
    for (const char* k : ks) key(k);
  }
  std::string cell(int r, int c) {
    Object* o = w.find("SettingsCell_" + std::to_string(r) + "_" + std::to_string(c));
    return o && o->text ? o->text->text : "<none>";
  }
  PlayerSettings& settings() { return w.game->settings(); }
};

TEST_F(SettingsPanel, KeysChangeVolumesAndSwitchesAndEscapeCloses) {
  ASSERT_TRUE(w.load("Title_New_Grn"));
  w.run(0.5);
  open("BtnSettings");
  const uint64_t before = w.game->settingsRevision();
  keys({"left", "left"});  // music 100 -> 80
  EXPECT_EQ(settings().musicVolume, 80);
  EXPECT_EQ(cell(0, 0), "-  80  +");
  keys({"down", "right"});  // effects stay at 100
  EXPECT_EQ(settings().effectsVolume, 100);
  keys({"down", "return", "down", "return"});
  EXPECT_TRUE(settings().fullscreen);
  EXPECT_TRUE(settings().reduceFlashing);
  EXPECT_EQ(cell(3, 0), "ON");
  EXPECT_GT(w.game->settingsRevision(), before);
  EXPECT_EQ(sceneName(), "Title_New_Grn") << "the keys stayed in the panel";
  key("escape");
  w.frames(2);
  EXPECT_EQ(menu(), nullptr);
  EXPECT_EQ(sceneName(), "Title_New_Grn");
}

TEST_F(SettingsPanel, APressedKeyIsBoundAndAKeyInUseSwaps) {
  ASSERT_TRUE(w.load("Title_New_Grn"));
  w.run(0.5);
  open("BtnSettings");
  for (int i = 0; i < 7; ++i) key("down");  // the FIRE row
  ASSERT_EQ(menu()->focusRow(), 7);
  key("return");
  ASSERT_TRUE(menu()->binding());
  key("j");
  EXPECT_FALSE(menu()->binding());
  EXPECT_EQ(settings().bindings.keys(Action::Fire)[0], "j");
  EXPECT_EQ(cell(7, 0), "J");

  // "d" moves right: fire takes it, right takes "j".
  key("return");
  key("d");
  EXPECT_EQ(settings().bindings.actionOfKey("d"), Action::Fire);
  EXPECT_EQ(settings().bindings.actionOfKey("j"), Action::Right);
  Object* prompt = w.find("SettingsPrompt");
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->text->text, "D WAS ON MOVE RIGHT: THE TWO SWAPPED");

  // Escape while a key is awaited cancels only the binding.
  key("return");
  key("escape");
  EXPECT_FALSE(menu()->binding());
  ASSERT_NE(menu(), nullptr);
  EXPECT_EQ(settings().bindings.keys(Action::Fire)[0], "d");

  // RESTORE DEFAULTS, then BACK.
  for (int i = 0; i < 3; ++i) key("down");
  ASSERT_EQ(menu()->focusRow(), SettingsMenu::kRows - 1);
  key("return");
  EXPECT_EQ(settings().bindings, Bindings::defaults());
  keys({"right", "return"});
  EXPECT_EQ(menu(), nullptr);
}

TEST_F(SettingsPanel, FromThePauseDialogItOpensOverTheStoppedStageAndLeavesItPaused) {
  ASSERT_TRUE(w.load("Stage1"));
  w.run(4);
  key("p");
  ASSERT_TRUE(shown("PauseDialog"));
  open("BtnPauseSettings");
  key("escape");  // closes the panel, not the pause
  EXPECT_EQ(menu(), nullptr);
  EXPECT_TRUE(shown("PauseDialog"));
  EXPECT_EQ(timeScale(), 0);
  // Taps work as keys do: the fullscreen cell.
  open("BtnPauseSettings");
  press("SettingsCell_2_0");
  EXPECT_TRUE(settings().fullscreen);
  press("SettingsCell_10_1");  // BACK
  w.frames(1);
  EXPECT_EQ(menu(), nullptr);
  EXPECT_TRUE(shown("PauseDialog"));
}

}  // namespace
}  // namespace sv
