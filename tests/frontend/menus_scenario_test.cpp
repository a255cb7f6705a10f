// The real menu scenes and stages, headless: from launch to the title, choosing a ship, pausing
// and leaving a stage, the music switch, the unlock notice during a run, and attract mode.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/sdl/drawing/view.h"

namespace sv {
namespace {

// Every test gets a fresh fixture, and with it its own world and store. Loading several scenes
// inside one test keeps the store, which is how a later launch is played out.
class Menus : public test::Front {
 protected:
  // Steps until the scene is the one named, for at most the given seconds of real time;
  // returns the scenes passed through on the way.
  std::vector<std::string> until(const std::string& scene, double seconds) {
    // The list begins with the current scene, so a call made when the wanted scene is already up
    // returns just that name.
    std::vector<std::string> seen{sceneName()};
    // The limit counts frames, 60 to the second, and not game time, so it also runs out when a
    // dialog has stopped the clock. Running out is not a failure here: callers check the scene
    // name themselves.
    for (int f = 0; f < seconds * 60 && sceneName() != scene; ++f) {
      w.frames(1);
      if (seen.back() != sceneName()) seen.push_back(sceneName());
    }
    return seen;
  }
  Object* ship() { return w.game->findWithTag("Player"); }
  // A key pressed and let go as a player does: down for one frame, then up.
  void tap(const char* key) {
    w.game->input().tapKey(key);
    w.frames(2);
  }
};

TEST_F(Menus, TheFirstLaunchShowsTheFirstRunScreenThenTheTitleAndLaterLaunchesGoStraightThere) {
  ASSERT_TRUE(w.load("Splash"));
  EXPECT_EQ(until("Title_New_Grn", 20),
            (std::vector<std::string>{"Splash", "GameAdScrn", "Title_New_Grn"}));
  EXPECT_EQ(stored(keys::UserWatchedGASCRN), 1);
  EXPECT_TRUE(w.log.contains("Login Sucess"));

  // The store still holds the mark that the first-run screen left, so the second launch goes past
  // that screen.
  ASSERT_TRUE(w.load("Splash"));
  EXPECT_EQ(until("Title_New_Grn", 20), (std::vector<std::string>{"Splash", "Title_New_Grn"}));
}

TEST_F(Menus, TheChosenShipIsStoredAndTheNextStageFliesIt) {
  // A best score of 1000 is enough for the second ship but not for the third, so one press is
  // refused and the other accepted. The refused press leaves the choice at 0, its value when
  // nothing is stored.
  store(keys::TopScore, 1000);
  ASSERT_TRUE(w.load("Title_New_Grn"));
  w.run(0.5);
  press("BtnShips");
  until("ShipSelect", 2);
  w.run(0.2);
  press("Ship3");  // locked below 2500
  EXPECT_EQ(stored(keys::ShipSlec), 0);
  press("Ship2");
  EXPECT_EQ(stored(keys::ShipSlec), 2);
  press("BtnPickPlay");
  until("Stage1", 2);
  w.run(0.5);
  ASSERT_NE(ship(), nullptr);
  EXPECT_EQ(ship()->sprite->picture.name(), "ship2");
}

TEST_F(Menus, ThePauseButtonStopsTheStageAndResumesIt) {
  ASSERT_TRUE(w.load("Stage1"));
  w.run(1);
  press("PauseBtn");
  EXPECT_EQ(timeScale(), 0);
  EXPECT_TRUE(shown("PauseDialog"));
  // Frames go on being stepped while the time scale is 0, so the game time must come out exactly
  // equal after 60 of them, with no tolerance.
  const double t = w.game->time().time;
  w.frames(60);
  EXPECT_EQ(w.game->time().time, t);
  EXPECT_EQ(sdl::buttonAt(w.game->objects(), w.find("BtnFire")->position().xy()),
            w.find("PauseShade"))
      << "a tap beside the dialog reaches nothing underneath";
  press("BtnResume");
  EXPECT_EQ(timeScale(), 1);
  EXPECT_FALSE(shown("PauseDialog"));
  EXPECT_TRUE(shown("PauseIcon"));
}

TEST_F(Menus, TheBackKeyAsksAndLeavingLandsOnTheTitleWithTheClockRunning) {
  ASSERT_TRUE(w.load("Stage1"));
  w.run(1);
  w.game->input().tapKey("escape");
  w.frames(2);
  EXPECT_TRUE(shown("ExitConfirm"));
  EXPECT_EQ(timeScale(), 0);
  press("BtnExitYes");
  until("Title_New_Grn", 1);
  EXPECT_EQ(sceneName(), "Title_New_Grn");
  // The dialog stopped the clock, so leaving has to start it again; otherwise the title would come
  // up frozen.
  EXPECT_EQ(timeScale(), 1);
}

TEST_F(Menus, TheKeyboardReachesEveryStageDialog) {
  ASSERT_TRUE(w.load("Stage1"));
  w.run(1);
  // Dialogs and clock are folded into one string so that a step checks them together. With no
  // dialog it keeps its leading space, as in " running", and both dialogs at once would read
  // "pausedasking", which matches no step.
  auto state = [&] {
    return std::string(shown("PauseDialog") ? "paused" : "") +
           (shown("ExitConfirm") ? "asking" : "") + (timeScale() == 0 ? " stopped" : " running");
  };
  struct Step {
    const char* key;
    const char* then;
  };
  // The steps run in order on one stage, each from the state the last one left, so they cannot be
  // reordered or dropped singly.
  const Step steps[] = {
      {"p", "paused stopped"},      {"p", " running"},       // P pauses and resumes
      {"p", "paused stopped"},      {"return", " running"},  // Return: RESUME
      {"p", "paused stopped"},      {"escape", " running"},  // Escape: RESUME, used up
      {"escape", "asking stopped"}, {"escape", " running"},  // Escape: KEEP PLAYING
      {"e", "asking stopped"},      {"escape", " running"},
  };
  for (const Step& st : steps) {
    tap(st.key);
    EXPECT_EQ(state(), st.then) << "after " << st.key;
  }
  // Holding the back key asks once and keeps asking; letting go changes nothing.
  w.game->input().setKey("escape", true);
  // Escape both opens this question and closes it, so a held key that counted again on each frame
  // would flip the dialog over these ten frames.
  w.frames(10);
  w.game->input().setKey("escape", false);
  w.frames(2);
  EXPECT_EQ(state(), "asking stopped");
  tap("return");  // LEAVE
  until("Title_New_Grn", 1);
  EXPECT_EQ(sceneName(), "Title_New_Grn");
  EXPECT_EQ(timeScale(), 1);
  tap("return");  // PLAY
  until("Stage1", 2);
  EXPECT_EQ(sceneName(), "Stage1");
}

TEST_F(Menus, OverAFinishedRunNeitherThePauseButtonNorTheBackKeyOpensADialog) {
  ASSERT_TRUE(w.load("Stage1"));
  w.run(4);
  auto& s = w.S();
  s.AppManager.STA_lfeCnt = 1;
  s.AppManager.lfeMinus = true;  // the last life goes ...
  tap("escape");                 // ... as the back key asks to leave
  w.frames(2);
  ASSERT_TRUE(shown("GameOver"));
  EXPECT_FALSE(shown("ExitConfirm")) << "the question goes with the run";
  EXPECT_EQ(timeScale(), 1);
  // The pause button is still in the scene, and press() fails if it is not found; what is checked
  // is that pressing it has no effect once the run is over.
  press("PauseBtn");
  for (const char* k : {"p", "escape", "e"}) tap(k);
  w.frames(2);
  EXPECT_FALSE(shown("PauseDialog"));
  EXPECT_FALSE(shown("ExitConfirm"));
  EXPECT_FALSE(shown("PauseIcon"));
  EXPECT_EQ(timeScale(), 1);
  EXPECT_FALSE(w.S().GamePaused.gameStopped);
  // The panel's own buttons lead on: Return plays again.
  ObjRef panel(w.find("GameOver"));
  tap("return");
  for (int f = 0; f < 120 && panel; ++f) w.frames(1);
  EXPECT_FALSE(panel);
  w.frames(1);
  EXPECT_FALSE(shown("GameOver"));
  EXPECT_FALSE(w.S().AppManager.isGmeOvr);
}

TEST_F(Menus, TheSplashAndTheFirstRunCardGoOnAtAKeyClickOrTapAfterHalfASecond) {
  const std::function<void(Input&)> touches[] = {[](Input& in) { in.tapKey("x"); },
                                                 [](Input& in) { in.tapKey("return"); },
                                                 [](Input& in) { in.pointer(true); }};
  for (const auto& touch : touches) {
    // The last round ended with the card marked as read, and with that mark the splash would go
    // straight to the title.
    store(keys::UserWatchedGASCRN, 0);
    ASSERT_TRUE(w.load("Splash"));
    // On each screen the first touch comes at 0.3 s and is ignored. Two frames and another 0.3 s
    // bring the second to about 0.63 s, past the half second.
    w.run(0.3);
    touch(w.game->input());
    w.frames(2);
    EXPECT_EQ(sceneName(), "Splash") << "too soon";
    w.run(0.3);
    touch(w.game->input());
    w.frames(2);
    EXPECT_EQ(sceneName(), "GameAdScrn");
    // Leaving the splash early does not mark the card as read; the mark is written only when the
    // card itself is left, as the last check shows.
    EXPECT_EQ(stored(keys::UserWatchedGASCRN), 0);
    w.run(0.3);
    touch(w.game->input());
    w.frames(2);
    EXPECT_EQ(sceneName(), "GameAdScrn") << "the press that left the splash does not skip the card";
    w.run(0.3);
    touch(w.game->input());
    w.frames(2);
    EXPECT_EQ(sceneName(), "Title_New_Grn");
    EXPECT_EQ(stored(keys::UserWatchedGASCRN), 1) << "read through";
  }
}

TEST_F(Menus, TheTitlesHelpAndPrivacyPanelsOpenAndCloseByKeyOrButton) {
  ASSERT_TRUE(w.load("Title_New_Grn"));
  w.run(0.5);
  struct Case {
    const char* button;
    const char* panel;
    const char* says;
    const char* closeKey;
  } cases[] = {
      {"BtnHelp", "HelpPanel", "A and D or the arrow keys, or hold the arrow buttons", "return"},
      {"BtnHelp", "HelpPanel", "F11 or Alt+Enter: fullscreen.  RETURN presses the main button",
       "escape"},
      {"BtnPrivacy", "PrivacyPanel",
       "It sends nothing anywhere: no accounts, no tracking, no network.", "return"},
      {"BtnPrivacy", "PrivacyPanel", "Delete the data folder and everything it kept is gone.",
       "escape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + c.closeKey);
    press(c.button);
    press(c.button);  // once is enough: one panel
    int panels = 0, saying = 0;
    // The objects are counted because find() returns a single one and would hide a second panel.
    // Destroyed objects can still be in the list, so they are left out of the panel count.
    for (auto& o : w.game->objects()) {
      panels += o->name == c.panel && !o->destroyed();
      saying += o->text && o->text->text == c.says;
    }
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(saying, 1);
    tap(c.closeKey);
    w.frames(1);
    EXPECT_EQ(w.find(c.panel), nullptr);
    EXPECT_EQ(sceneName(), "Title_New_Grn") << "the key closed the panel, not PLAY under it";
  }
  EXPECT_TRUE(w.opened.empty()) << "the privacy statement is the game's own";
}

TEST_F(Menus, EscapeLeadsBackFromTheShipsAndTheBoardAndReturnPlays) {
  ASSERT_TRUE(w.load("Title_New_Grn"));
  w.run(0.5);
  for (const char* button : {"BtnShips", "BtnBoard"}) {
    SCOPED_TRACE(button);
    press(button);
    // Wrapping the literal in std::string makes this a comparison of text; two plain char pointers
    // would be compared by address.
    until(button == std::string("BtnShips") ? "ShipSelect" : "LeaderBoard", 2);
    w.run(0.3);
    tap("escape");
    until("Title_New_Grn", 2);
    EXPECT_EQ(sceneName(), "Title_New_Grn");
    w.run(0.3);
  }
  press("BtnShips");
  until("ShipSelect", 2);
  w.run(0.3);
  // Return on the ship screen starts the stage directly, without going through the title.
  tap("return");
  until("Stage1", 2);
  EXPECT_EQ(sceneName(), "Stage1");
}

TEST_F(Menus, TheRateButtonShowsOnlyWithAPageAndALinkThatWillNotOpenSaysSo) {
  ASSERT_TRUE(w.load("Title_New_Grn"));
  w.frames(1);
  EXPECT_FALSE(shown("BtnRate")) << "no page set";
  // The page is set before the scene is loaded again, so the title starts up with it; this fixture
  // sets no page of its own, which is why the button was hidden at first.
  w.game->services().contentSettings.iosStorePage = "https://store.example/sv";
  // The cast is unchecked and holds only while the world's link service really is a SystemLinks.
  // Replacing its launcher with one that returns false plays a machine on which nothing opens the
  // page.
  auto& links = static_cast<SystemLinks&>(*w.game->services().links);
  links.launcher = [](const std::string&) { return false; };  // no handler on this machine
  ASSERT_TRUE(w.load("Title_New_Grn"));
  w.frames(1);
  ASSERT_TRUE(shown("BtnRate"));
  EXPECT_TRUE(shown("BtnRateText"));
  press("BtnRate");
  // The rate button opens its page a second after the click, so the notice of failure cannot be
  // there before that.
  w.run(1.1);
  ASSERT_NE(w.find("NoticeText"), nullptr);
  EXPECT_EQ(w.find("NoticeText")->text->text, "Could not open the page");
  w.run(3);
  EXPECT_EQ(w.find("NoticeText"), nullptr) << "it goes by itself";
}

TEST(Settings, TheShippedSettingsHoldNoPlaceholderAddresses) {
  Registry reg;
  Content c(std::string(SV_SOURCE_DIR) + "/content", reg);
  LoadError err;
  const ContentSettings s = c.loadSettings(err);
  ASSERT_TRUE(err.message.empty()) << err.message;
  // An empty link passes all the checks: it means that no page is set, and the title then hides
  // its rate button. A link that is set also has to be one SystemLinks would accept.
  for (const std::string* link : {&s.iosStorePage, &s.androidStorePage, &s.privacyPage}) {
    EXPECT_EQ(link->find("example"), std::string::npos) << *link;
    EXPECT_EQ(link->find("0000"), std::string::npos) << *link;
    if (!link->empty()) {
      EXPECT_TRUE(SystemLinks::acceptable(*link)) << *link;
    }
  }
}

TEST_F(Menus, TheMusicSwitchFlipsTheSettingAndTheTitleMusic) {
  ASSERT_TRUE(w.load("Title_New_Grn"));
  w.run(0.3);
  Object* music = w.game->findWithTag("GameMusic");
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->sound->clip, "music_title");
  press("MusicSwitch");
  // The stored value runs opposite to what one might expect: 1 means the music is off and 0, also
  // the value when nothing is stored, means it is on.
  EXPECT_EQ(stored(keys::Mus_Status), 1);
  EXPECT_FLOAT_EQ(music->sound->volume, 0);
  // The icon is a button of its own and flips the same setting as the switch.
  press("MusicIcon");
  EXPECT_EQ(stored(keys::Mus_Status), 0);
  EXPECT_FLOAT_EQ(music->sound->volume, 0.47f);
}

TEST_F(Menus, ARunReachingFiveHundredShowsTheUnlockNoticeOnceEvenIntoTheNextStage) {
  auto notices = [&] {
    int n = 0;
    for (auto& o : w.game->objects())
      if (o->name == "Txt_NewShpUnlcked" && !o->destroyed()) ++n;
    return n;
  };
  // The score is set directly and the check requested by its flag, so no enemy has to be shot; the
  // two frames let the request be taken up and the notice appear.
  auto score = [&](int s) {
    w.S().UI_TextManager.presScre = s;
    w.S().ShpUnlckManager.chkShipUnlcked = true;  // as a scoring hit does
    w.frames(2);
  };
  ASSERT_TRUE(w.load("Stage1"));
  w.run(4);
  score(520);
  EXPECT_EQ(notices(), 1);
  EXPECT_EQ(stored(keys::Shp1Unlck), 1);
  w.run(3);
  EXPECT_EQ(notices(), 0) << "it goes by itself";
  score(560);
  EXPECT_EQ(notices(), 0);
  ASSERT_TRUE(w.load("Stage2"));
  w.run(4);
  // 1010 is past the 500 mark as well as the next one, yet just one notice may appear: the first
  // ship's unlock was stored in the earlier stage and is not announced again.
  score(1010);
  EXPECT_EQ(notices(), 1);
  EXPECT_EQ(stored(keys::Shp2Unlck), 1);
}

// An open panel is the player reading it: no demo while settings, help or privacy is up, however
// long; once it is closed the title waits its whole 20 s again.
TEST_F(Menus, NoDemoWhileAPanelIsOpenOverTheTitle) {
  store(keys::UserWatchedGASCRN, 1);
  for (const auto& [button, panel] :
       {std::pair{"BtnSettings", "SettingsPanel"}, std::pair{"BtnHelp", "HelpPanel"},
        std::pair{"BtnPrivacy", "PrivacyPanel"}}) {
    SCOPED_TRACE(button);
    ASSERT_TRUE(w.load("Title_New_Grn"));
    w.run(0.5);
    Object* b = w.find(button);
    ASSERT_NE(b, nullptr);
    w.game->input().pressButton(*b);
    w.frames(1);
    w.game->input().releaseButton(*b);
    w.frames(2);
    ASSERT_NE(w.find(panel), nullptr);
    // Thirty seconds is well past the 20 s after which an idle title starts the demo, so an open
    // panel has to hold it back completely.
    until("Stage1", 30);
    EXPECT_EQ(sceneName(), "Title_New_Grn");
    EXPECT_FALSE(w.S().demo);
    ASSERT_NE(w.find(panel), nullptr) << "the panel was dropped";
    w.game->destroy(*w.find(panel));  // closed
    w.frames(1);
    // Fifteen seconds is too short for a fresh wait but would be enough if time from before the
    // close still counted. The seven after it bring the total to 22 s, past the 20 needed.
    until("Stage1", 15);
    EXPECT_EQ(sceneName(), "Title_New_Grn") << "the wait did not start again at the close";
    until("Stage1", 7);
    EXPECT_EQ(sceneName(), "Stage1");
    EXPECT_TRUE(w.S().demo);
    // Escape ends the demo, so the next panel's round does not begin in the middle of one.
    w.game->input().tapKey("escape");
    until("Title_New_Grn", 2);
    w.frames(2);
  }
}

TEST_F(Menus, AttractModePlaysADemoAfterTwentySecondsAndAKeyReturnsWithNothingPersistedChanged) {
  store(keys::TopScore, 40);
  store(keys::UserWatchedGASCRN, 1);
  ASSERT_TRUE(w.load("Title_New_Grn"));
  w.run(0.5);
  // The whole store is copied, not just chosen keys, so the comparison at the end catches any
  // value the demo adds or changes.
  const std::map<std::string, int, std::less<>> before = w.store.all();
  until("Stage1", 21);
  ASSERT_EQ(sceneName(), "Stage1");
  EXPECT_TRUE(w.S().demo);
  ASSERT_NE(w.find("DemoBanner"), nullptr);
  w.run(4);
  // What a run does along the way: scoring hits, a posting, an unlock check.
  w.S().UI_TextManager.presScre = 900;
  w.S().UI_TextManager.chckScreDisplay = true;
  w.S().ShpUnlckManager.chkShipUnlcked = true;
  w.S().Leaderboard_Google.postScre = true;
  w.frames(3);
  // The back key: the stage's pause control stops the clock in the same frame.
  w.game->input().tapKey("escape");
  until("Title_New_Grn", 1);
  w.frames(2);
  EXPECT_EQ(sceneName(), "Title_New_Grn");
  EXPECT_FALSE(w.S().demo);
  EXPECT_EQ(timeScale(), 1);
  EXPECT_EQ(w.find("DemoBanner"), nullptr);
  EXPECT_EQ(w.store.all(), before);
  // The local board's entries are checked as well as the store, since the posting requested above
  // would have gone there. The cast relies on the world using its LocalLeaderboard, which this
  // fixture does not replace.
  EXPECT_TRUE(static_cast<LocalLeaderboard&>(*w.game->services().leaderboard)
                  .entries("sv_best_scores")
                  .empty());
}

}  // namespace
}  // namespace sv
