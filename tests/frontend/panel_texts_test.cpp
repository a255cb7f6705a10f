// What the title's cards and the settings panel say matches what the game does: the keys the
// player bound, the data folder in use, what RESTORE restores, and default volumes that play the
// scenes' own mix.
#include "frontend/panel_texts.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/sdl/audio/mixer.h"

namespace sv {
namespace {

class PanelTexts : public test::Front {
 protected:
  std::string text(const std::string& name) {
    Object* o = w.find(name);
    return o && o->text ? o->text->text : "<none>";
  }
  void openOnTitle(const char* button) {
    ASSERT_TRUE(w.load("Title_New_Grn"));
    w.frames(2);
    press(button);
    w.frames(2);
  }
};

TEST_F(PanelTexts, TheHelpCardNamesTheBoundKeys) {
  Bindings& b = w.game->settings().bindings;
  b = Bindings::defaults();
  EXPECT_EQ(howToPlayLines(b).move, "A and D or the arrow keys, or hold the arrow buttons");
  EXPECT_EQ(howToPlayLines(b).fire, "SPACE, or the fire button: one shot at a time");
  EXPECT_EQ(howToPlayLines(b).pause,
            "P or the pause button pauses; ESC asks before leaving a stage");

  b.setKeys(Action::Fire, Bindings::Keys{"j", ""});
  b.setKeys(Action::Left, Bindings::Keys{"left", "q"});
  b.setKeys(Action::Right, Bindings::Keys{"right", ""});
  b.setKeys(Action::Pause, Bindings::Keys{"f1", "p"});
  openOnTitle("BtnHelp");
  EXPECT_EQ(text("HowFireKeys"), "J, or the fire button: one shot at a time");
  EXPECT_EQ(text("HowMoveKeys"), "The arrow keys, or hold the arrow buttons");
  EXPECT_EQ(text("HowPause"),
            "F1 or P or the pause button pauses; ESC asks before leaving a stage");

  b.setKeys(Action::Fire, Bindings::Keys{"", ""});
  EXPECT_EQ(howToPlayLines(b).fire, "The fire button: one shot at a time");
}

TEST_F(PanelTexts, ThePrivacyStatementNamesTheDataFolderInUseAndTheRecordedRuns) {
  w.game->setDataDir("/srv/games/volley-data");
  openOnTitle("BtnPrivacy");
  EXPECT_EQ(text("PrivacyFolder"), "/srv/games/volley-data");
  bool runs = false;
  for (const auto& o : w.game->objects())
    if (o->text && o->text->text.find("replays/") != std::string::npos) runs = true;
  EXPECT_TRUE(runs) << "the recorded runs in replays/ are named";

  w.game->setDataDir({});
  openOnTitle("BtnPrivacy");
  EXPECT_NE(text("PrivacyFolder").find("memory only"), std::string::npos) << text("PrivacyFolder");
}

TEST_F(PanelTexts, RestoreSaysItRestoresTheControlsAndLeavesTheRestAlone) {
  openOnTitle("BtnSettings");
  // The bottom row's first cell.
  std::string restore;
  for (int r = 19; r >= 0 && restore.empty(); --r)
    if (w.find("SettingsCell_" + std::to_string(r) + "_0"))
      restore = "SettingsCell_" + std::to_string(r) + "_0";
  EXPECT_EQ(text(restore), "RESTORE CONTROLS");
  PlayerSettings& st = w.game->settings();
  st.musicVolume = 30;
  st.reduceFlashing = true;
  st.bindings.setKeys(Action::Fire, Bindings::Keys{"j", ""});
  press(restore);
  EXPECT_EQ(st.bindings, Bindings::defaults());
  EXPECT_EQ(st.musicVolume, 30);
  EXPECT_TRUE(st.reduceFlashing);
}

// The scenes set the music at 0.47 and the effects at their own volumes; the default settings
// must pass those through unchanged, and only a lower setting makes them quieter.
TEST(DefaultVolumes, PlayTheScenesOwnMix) {
  const PlayerSettings defaults;
  EXPECT_FLOAT_EQ(sdl::Mixer::settingGain(defaults.musicVolume), 1.0f);
  EXPECT_FLOAT_EQ(sdl::Mixer::settingGain(defaults.effectsVolume), 1.0f);
  EXPECT_LT(sdl::Mixer::settingGain(defaults.musicVolume - 10), 1.0f);
}

}  // namespace
}  // namespace sv
