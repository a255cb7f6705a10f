// Our own screens: the local leaderboard screen, the house interstitial card, attract mode and
// its demo banner.
#include "frontend/screens.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "platform/sdl/drawing/view.h"

namespace sv {
namespace {

// Board helpers shared by the suites below. Card and Attract build on them and reach the scene
// through the same fixture world.
class Screens : public test::Front {
 protected:
  LocalLeaderboard& local() {
    return static_cast<LocalLeaderboard&>(*w.game->services().leaderboard);
  }
  // A run holds one entry, so without beginRun a second report would update the first entry rather
  // than add another.
  void report(int64_t score, const std::string& board) {
    local().beginRun();  // each a run of its own
    local().reportScore(score, board, [](bool) {});
  }

  // Three rows are fewer than the board can hold. The empty text starts inactive, so the screen
  // itself has to turn it on.
  void boardScreen() {
    scene(R"({"name": "R0", "text": {}}, {"name": "R1", "text": {}}, {"name": "R2", "text": {}},
             {"name": "Empty", "active": false, "text": {}},
             {"name": "B", "behaviours": [{"type": "LeaderboardScreen", "rows": ["R0", "R1", "R2"],
               "emptyText": "Empty", "defaultBoard": "main"}]})");
  }
  std::string row(int i) { return w.find("R" + std::to_string(i))->text->text; }

  // Real seconds with the game clock at whatever scale it has.
  void realTime(double seconds) { w.frames(static_cast<int>(seconds * 60 + 0.5)); }
};

TEST(BoardRow, RankNameScoreAndDateLineUpInColumns) {
  // The name is padded to twelve characters plus a two-space gap, and the score is filled with
  // zeros to six digits: 4210 becomes 004210.
  EXPECT_EQ(boardRow(1, "Player", 4210, "2025-03-02"), " 1  Player        004210  2025-03-02");
  // The name is cut at twelve characters, but a seven-digit score keeps all its digits and moves
  // the date one column right.
  EXPECT_EQ(boardRow(10, "Ace of the night sky", 1234567, "2025-02-27"),
            "10  Ace of the n  1234567  2025-02-27");
  // Accented letters count as one character each, and are never cut in half.
  EXPECT_EQ(boardRow(2, "Zo\u00eb \u00c5ngstr\u00f6m", 9120, "2027-01-01"),
            " 2  Zo\u00eb \u00c5ngstr\u00f6m  009120  2027-01-01");
  EXPECT_EQ(boardRow(3, "\u0141ukasz", 7400, "2027-01-01"),
            " 3  \u0141ukasz        007400  2027-01-01");
  // The twelve characters kept here take sixteen bytes in UTF-8, so a cut or a padding counted in
  // bytes would come out differently.
  EXPECT_EQ(boardRow(4, "\u0160\u00e1rka Dvo\u0159\u00e1kov\u00e1", 5100, "2027-01-01"),
            " 4  \u0160\u00e1rka Dvo\u0159\u00e1k  005100  2027-01-01");
}

TEST_F(Screens, TheBoardScreenSaysSoWhenThereIsNoScore) {
  boardScreen();
  EXPECT_TRUE(shown("Empty"));
  EXPECT_EQ(w.find("Empty")->text->text, "No scores yet");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(shown("R" + std::to_string(i)));
}

TEST_F(Screens, TheBoardScreenListsTheBoardInUseBestFirstElseTheDefaultOne) {
  report(300, "main");
  // The lower weekly score is reported first, so the order of reporting alone would put 500 on
  // top.
  report(500, "weekly");
  report(900, "weekly");
  // With no board in use the screen falls back to defaultBoard, "main", whose single score leaves
  // the second row hidden. "weekly" fills two rows, so the third is hidden both times.
  for (const char* inUse : {"", "weekly"}) {
    w.S().Leaderboard_Google.thisLeaderBoard = inUse;
    boardScreen();
    EXPECT_FALSE(shown("Empty"));
    const bool weekly = std::string(inUse) == "weekly";
    EXPECT_NE(row(0).find(weekly ? "000900" : "000300"), std::string::npos) << row(0);
    EXPECT_EQ(row(0).substr(0, 10), " 1  Tester");
    EXPECT_EQ(shown("R1"), weekly);
    if (weekly) {
      EXPECT_NE(row(1).find("000500"), std::string::npos) << row(1);
    }
    EXPECT_FALSE(shown("R2"));
  }
}

class Card : public Screens {
 protected:
  // The scene has a button for the card to cover and a GamePaused that answers Escape while the
  // card is up.
  void SetUp() override {
    Screens::SetUp();
    scene(R"({"name": "Under", "button": {"onPress": ["Ctrl.ButtonPressed"]}},
             {"name": "Ctrl", "behaviours": [{"type": "GamePaused"}]})");
  }
  Object* show() {
    LoadError err;
    Object* c = w.game->instantiate(w.content->templ("prf_HouseAd", err), {0, 0, 90});
    EXPECT_NE(c, nullptr) << err.message;
    // The card has to outlive a scene load, as it does when the game puts it up.
    if (c) w.game->keepAcrossLoads(*c);
    return c;
  }
  bool up() { return w.find("HouseAd") != nullptr; }
};

TEST_F(Card, TheCardStopsTheClockForThreeRealSecondsThenGivesBackTheRateItFound) {
  // The half rate tells giving back the old rate from merely setting it to 1.
  for (float before : {1.0f, 0.5f}) {
    w.game->time().timeScale = before;
    show();
    EXPECT_EQ(timeScale(), 0);
    // 2.9 seconds are 174 frames at 60 a second and the next 0.2 add 12, so the two checks lie on
    // either side of the 180 that make three seconds.
    realTime(2.9);
    EXPECT_TRUE(up());
    EXPECT_EQ(timeScale(), 0);
    realTime(0.2);
    EXPECT_FALSE(up());
    EXPECT_EQ(timeScale(), before);
  }
}

TEST_F(Card, AKeyOrTapSkipsItOnlyAfterHalfASecond) {
  for (bool tap : {false, true}) {
    show();
    realTime(0.2);
    w.game->input().tapKey("space");
    w.frames(2);
    EXPECT_TRUE(up()) << "too early";
    // The 12 frames before the early key, the 2 after it and these 24 make 38, about 0.63 seconds:
    // past the half second but far short of the card's own end.
    realTime(0.4);
    if (tap)
      w.game->input().pressButton(*w.find("HouseAd"));
    else
      w.game->input().tapKey("space");
    w.frames(2);
    EXPECT_FALSE(up()) << (tap ? "tap" : "key");
    EXPECT_EQ(timeScale(), 1);
  }
}

TEST_F(Card, ItCoversTheButtonsUnderneathAndAGamePausedMeanwhileStaysPaused) {
  show();
  realTime(1);
  EXPECT_EQ(sdl::buttonAt(w.game->objects(), {0, 0}), w.find("HouseAd"))
      << "a tap reaches the card first";
  // Escape raises the exit question while the card already holds the clock at 0. When the card
  // goes, it must not give back the rate of 1 it found, or the game would run behind the question.
  w.game->input().setKey("escape", true);
  w.frames(2);
  w.game->input().setKey("escape", false);
  realTime(2.5);
  EXPECT_FALSE(up());
  EXPECT_EQ(timeScale(), 0) << "the exit question is up";
}

class Attract : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    // The demo scene and the title scene are both "Fixture", so the scene's name cannot tell them
    // apart; the demo flag does.
    templ(
        "FtBanner",
        R"({"name": "Banner", "behaviours": [{"type": "DemoBanner", "label": "Blink", "endDelay": 3,
                           "titleScene": "Fixture"}], "children": [{"name": "Blink", "text": {"text": "DEMO"}}]})");
  }
  void title() {
    scene(
        R"({"name": "A", "behaviours": [{"type": "AttractMode", "idleTime": 20, "demoScene": "Fixture",
               "prf_DemoBanner": "FtBanner"}]})");
  }
  bool demo() { return w.S().demo; }
};

TEST_F(Attract, TwentyRealSecondsWithoutThePlayerStartsADemoWithItsBanner) {
  title();
  w.game->time().timeScale = 0;  // real time counts, not the game clock
  for (int s = 0; s < 19; ++s) {
    // One such key a second would keep restarting the wait if it counted, and the demo would not
    // come at 20.1 seconds.
    w.game->input().tapKey("space", true);  // the autopilot's keys are not the player's
    realTime(1);
  }
  EXPECT_FALSE(demo());
  realTime(1.1);
  EXPECT_TRUE(demo());
  EXPECT_EQ(sceneName(), "Fixture");
  ASSERT_NE(w.find("Banner"), nullptr);
  // The clock was stopped on the title, so starting the demo has to set it going again.
  EXPECT_EQ(timeScale(), 1);
}

TEST_F(Attract, ThePlayerTouchingTheGameStartsTheWaitAgain) {
  title();
  realTime(15);
  w.game->input().pointer(true);
  // 34.5 seconds have passed since the title opened but only 19.5 since the touch; one more second
  // takes the wait past 20.
  realTime(19.5);
  EXPECT_FALSE(demo());
  realTime(1);
  EXPECT_TRUE(demo());
}

TEST_F(Attract, TheBannerBlinksAndAnyKeyEndsTheDemoOnTheTitle) {
  title();
  realTime(20.1);
  ASSERT_TRUE(demo());
  bool seenOff = false;
  // The label need only be hidden in one of these 90 frames, so the test does not depend on the
  // blink's exact rhythm.
  for (int i = 0; i < 90; ++i) {
    w.frames(1);
    seenOff |= !shown("Blink");
  }
  EXPECT_TRUE(seenOff);
  EXPECT_TRUE(w.find("Banner") != nullptr);
  // A stopped clock shows that the key ends the demo without game time, and that the title gets
  // its rate of 1 back.
  w.game->time().timeScale = 0;
  w.game->input().tapKey("a");
  w.frames(3);
  EXPECT_FALSE(demo());
  EXPECT_EQ(sceneName(), "Fixture");
  EXPECT_EQ(timeScale(), 1);
  EXPECT_EQ(w.find("Banner"), nullptr);
}

TEST_F(Attract, TheDemoReturnsAFewSecondsAfterItsRunIsOver) {
  // The flag is set by hand and the banner put up directly, so no idle wait is needed here.
  w.S().demo = true;
  w.S().AppManager.STA_lfeCnt = 3;
  scene(R"({"name": "Mgr", "behaviours": [{"type": "AppManager", "GmeOvrObj": "EndPanel"}]},
           {"name": "EndPanel"})");
  LoadError err;
  w.game->keepAcrossLoads(*w.game->instantiate(w.content->templ("FtBanner", err), {}));
  // Five seconds is longer than the endDelay of 3, so the delay cannot be counting from the
  // banner's start; it begins once the panel shows, and 2.9 plus 0.2 seconds then pass it.
  realTime(5);
  EXPECT_TRUE(demo()) << "the panel is hidden while the run goes on";
  w.find("EndPanel")->setActive(true);
  realTime(2.9);
  EXPECT_TRUE(demo());
  realTime(0.2);
  EXPECT_FALSE(demo());
  EXPECT_EQ(sceneName(), "Fixture");
}

}  // namespace
}  // namespace sv
