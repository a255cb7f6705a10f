// The pause control: the pause button, the back key's exit confirmation, leaving and staying.
#include "core/game_paused.h"

#include <gtest/gtest.h>

#include <ostream>

#include "fixture.h"

namespace sv {
namespace {

// What the player sees of the pause control, and the clock.
struct View {
  float scale;
  bool pauseIcon, resumeIcon, dialog, confirm, stopped;
  // Comparing every field lets one check cover the whole state, including parts that should not
  // have changed.
  bool operator==(const View&) const = default;
  friend std::ostream& operator<<(std::ostream& o, const View& v) {
    return o << "scale " << v.scale << " pause icon " << v.pauseIcon << " resume icon "
             << v.resumeIcon << " dialog " << v.dialog << " confirm " << v.confirm << " stopped "
             << v.stopped;
  }
};
constexpr View kRunning{1, true, false, false, false, false};
constexpr View kPaused{0, false, true, true, false, true};

class Pause : public test::Front {
 protected:
  void SetUp() override {
    // The base class registers FtBeep, which the scene below names as its button sound, so it has
    // to run first.
    Front::SetUp();
    // ResumeIcon and Dialog are active in the scene text, yet the running view expects them
    // hidden, so the control must hide them by the end of the first frame. Leave and Stay are
    // children of Confirm and show along with it.
    scene(
        R"({"name": "Ctrl", "behaviours": [{"type": "GamePaused", "PausIcn": "PauseIcon", "RmeIcon": "ResumeIcon",
               "SFX_ButtonPress": "FtBeep", "backButton": "Confirm", "pausDia": "Dialog"}]},
             {"name": "PauseBtn", "button": {"onPress": ["Ctrl.ButtonPressed"]}},
             {"name": "PauseIcon"}, {"name": "ResumeIcon"}, {"name": "Dialog"},
             {"name": "Confirm", "active": false, "children": [
               {"name": "Leave", "button": {"onPress": ["Ctrl.ExitPressed"]}},
               {"name": "Stay", "button": {"onPress": ["Ctrl.NotExitPressed"]}}]})");
  }

  View view() {
    return {timeScale(),     shown("PauseIcon"), shown("ResumeIcon"),
            shown("Dialog"), shown("Confirm"),   w.S().GamePaused.gameStopped};
  }
  // The key stays down for two frames, so a control that reacted on each of them would show up.
  // The frame after release lets the next hold count as a new press.
  void holdKey(const char* k) {
    w.game->input().setKey(k, true);
    w.frames(2);
    w.game->input().setKey(k, false);
    w.frames(1);
  }
};

TEST_F(Pause, TheButtonPausesAndResumesWithIconsDialogAndFlagFollowing) {
  EXPECT_EQ(view(), kRunning);
  press("PauseBtn");
  EXPECT_EQ(view(), kPaused);
  const double t = w.game->time().time;
  w.frames(30);
  EXPECT_EQ(w.game->time().time, t) << "the game clock stands still";
  press("PauseBtn");
  EXPECT_EQ(view(), kRunning);
  EXPECT_EQ(beeps(), 2);
}

TEST_F(Pause, TheBackKeyOrEAsksToLeaveAndThePauseButtonThenResumesButLeavesTheQuestionUp) {
  for (const char* key : {"escape", "e"}) {
    // Reloading the scene gives the second key a fresh start, since the first round ends with the
    // question still up. It also clears that round's beep, or the count of 0 below would fail.
    SetUp();
    holdKey(key);
    EXPECT_EQ(view(), (View{0, true, false, false, true, true})) << key;
    EXPECT_EQ(beeps(), 0);
    press("PauseBtn");
    EXPECT_EQ(view(), (View{1, true, false, false, true, false})) << key;
  }
}

TEST_F(Pause, TheBackKeyWhilePausedFromTheButtonChangesNothing) {
  press("PauseBtn");
  holdKey("escape");
  // The paused view has the confirmation hidden, so this also shows that the question did not
  // open.
  EXPECT_EQ(view(), kPaused);
}

TEST_F(Pause, LeavingLandsOnTheTitleWithTheClockRunning) {
  holdKey("escape");
  press("Leave");
  EXPECT_EQ(sceneName(), "Title_New_Grn");
  // The back key had set the time scale to 0, so leaving has to restore it or the title would
  // stand still.
  EXPECT_EQ(timeScale(), 1);
}

TEST_F(Pause, StayingPutsEverythingBackToRunning) {
  press("PauseBtn");
  holdKey("e");  // ignored: already paused
  // The key does not open the question while paused, so it is shown by hand to check that Stay
  // closes it together with the pause dialog.
  w.find("Confirm")->setActive(true);
  press("Stay");
  EXPECT_EQ(view(), kRunning);
  // One beep is from the pause button and one from Stay; the key adds none.
  EXPECT_EQ(beeps(), 2);
}

}  // namespace
}  // namespace sv
