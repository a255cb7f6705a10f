// The splash, the first-run screen, navigation buttons and the quit button, on small scenes.
#include "frontend/navigation.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace sv {
namespace {

// Builds one small scene per test, moves simulated time just short of a deadline and then just
// past it, and compares what is seen on both sides. The evidence is the scene name, the beep
// count, object positions and scales, and the stored first-run marker. Stored values are written
// before the scene that reads them is built. Building a scene again replaces the one before it, so
// a loop can start afresh.
class Navigation : public test::Front {
 protected:
  // Loading is visible as authored, so finding it hidden later proves the behaviour hid it. The
  // logo's three coordinates differ so that a shake along the wrong axis shows.
  void splash(float leaveAfter) {
    scene(R"({"name": "Logo", "position": [1, 2, 3]},
             {"name": "Loading", "text": {"text": "LOADING"}},
             {"name": "S", "behaviours": [{"type": "ScreenMang", "time": )" +
          std::to_string(leaveAfter) +
          R"(, "TEXT_Loading": "Loading", "logo": "Logo", "SFX_Splsh": "FtBeep"}]})");
  }
};

TEST_F(Navigation, SplashHidesTheLoadingTextShakesTheLogoWithTheSoundAtThreeAndShowsTheTextAtFive) {
  splash(8);
  EXPECT_FALSE(shown("Loading"));
  EXPECT_EQ(w.game->time().targetFrameRate, 600);
  // The runs add up to 2.9, 3.2, 3.9 and 5.1 s, on either side of the sound at 3, the end of the
  // shake at 3.75 and the text at 5. Leaving at 8 s keeps the splash up throughout.
  w.run(2.9);
  EXPECT_EQ(beeps(), 0);
  EXPECT_FLOAT_EQ(w.find("Logo")->position().x, 1);
  w.run(0.3);
  EXPECT_EQ(beeps(), 1);
  Vec3 during = w.find("Logo")->position();
  EXPECT_NE(during.x, 1) << "shaking along x";
  EXPECT_FLOAT_EQ(during.y, 2);
  EXPECT_FLOAT_EQ(during.z, 3);
  w.run(0.7);
  EXPECT_NEAR(w.find("Logo")->position().x, 1, 1e-4) << "the shake is over after 0.75 s";
  EXPECT_FALSE(shown("Loading"));
  w.run(1.2);
  EXPECT_TRUE(shown("Loading"));
  EXPECT_EQ(sceneName(), "Test");
}

TEST_F(Navigation, SplashLeavesAfterItsTimeForTheFirstRunScreenOnlyUntilItWasSeen) {
  struct Case {
    int watched;
    const char* next;
  } cases[] = {{0, "GameAdScrn"}, {1, "Title_New_Grn"}};
  for (const Case& c : cases) {
    store(keys::UserWatchedGASCRN, c.watched);
    splash(2);
    w.run(1.9);
    EXPECT_EQ(sceneName(), "Test");
    w.run(0.2);
    EXPECT_EQ(sceneName(), c.next) << "watched " << c.watched;
  }
}

TEST_F(Navigation, FirstRunScreenStaysItsTimeRemembersItAndGoesToTheTitle) {
  scene(R"({"name": "F", "behaviours": [{"type": "GA_ScrnMgr", "ldTme": 4}]})");
  w.run(3.9);
  EXPECT_EQ(sceneName(), "Test");
  EXPECT_EQ(stored(keys::UserWatchedGASCRN), 0);
  w.run(0.2);
  EXPECT_EQ(sceneName(), "Title_New_Grn");
  EXPECT_EQ(stored(keys::UserWatchedGASCRN), 1);
}

TEST_F(Navigation, FirstRunScreenAlreadySeenMovesOnAtOnceAndLeftEarlyStoresNothing) {
  store(keys::UserWatchedGASCRN, 1);
  scene(R"({"name": "F", "behaviours": [{"type": "GA_ScrnMgr", "ldTme": 4}]})");
  w.frames(2);
  EXPECT_EQ(sceneName(), "Title_New_Grn");

  store(keys::UserWatchedGASCRN, 0);
  scene(R"({"name": "F", "behaviours": [{"type": "GA_ScrnMgr", "ldTme": 4}]})");
  w.run(1);
  // Leaving at 1 s and running 5 s more passes the 4 s mark, so a timer that outlived its scene
  // would store the marker and be caught.
  w.game->loadSceneNow("Fixture");
  w.run(5);
  EXPECT_EQ(stored(keys::UserWatchedGASCRN), 0)
      << "closed before its time: shown again next launch";
}

TEST_F(Navigation, BothNavigationButtonsClickDipSwellAndLoadTheirSceneThreeQuartersOfASecondLater) {
  for (const char* type : {"ScrnNv", "LoadScreen"}) {
    const std::string op = std::string(type) == "ScrnNv" ? "ldScen" : "loadScene";
    scene(R"({"name": "Btn", "button": {"onPress": [")" + op + R"("]},
             "behaviours": [{"type": ")" +
          type + R"(", "sceneName": "Fixture", "SFX_PressedButton": "FtBeep"}]})");
    press("Btn");
    EXPECT_EQ(beeps(), 1) << type;
    w.run(0.1);
    EXPECT_LT(w.find("Btn")->localScale.x, 0.95f) << type << " dips";
    EXPECT_FLOAT_EQ(w.find("Btn")->localScale.z, 1);
    w.run(0.4);
    EXPECT_NEAR(w.find("Btn")->localScale.x, 0.96f, 0.01f)
        << type << " swells back to about its size";
    EXPECT_EQ(sceneName(), "Test");
    // 0.1 + 0.4 + 0.25 makes the 0.75 s at which the scene must have changed.
    w.run(0.25);
    EXPECT_EQ(sceneName(), "Fixture") << type;
  }
}

TEST_F(Navigation, QuitButtonQuitsAtOnce) {
  scene(
      R"({"name": "Quit", "button": {"onPress": ["leave"]}, "behaviours": [{"type": "LeaveApp"}]})");
  EXPECT_FALSE(w.game->services().app->quitRequested());
  press("Quit");
  EXPECT_TRUE(w.game->services().app->quitRequested());
}

}  // namespace
}  // namespace sv
