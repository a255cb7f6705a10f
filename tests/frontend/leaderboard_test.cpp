// The leaderboard behaviour (sign-in, posting, showing the board), the rate buttons and the
// privacy link.
#include "frontend/leaderboard.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixture.h"

namespace sv {
namespace {

// Records what the game asks of the leaderboard service.
struct FakeBoard : Leaderboard {
  int initialised = 0, shows = 0;
  bool answer = true, isSignedIn = false;
  std::vector<std::string> calls;
  std::vector<std::pair<int64_t, std::string>> reports;
  void initialise() override {
    ++initialised;
    calls.push_back("initialise");
  }
  void signIn(std::function<void(bool)> done) override {
    calls.push_back("signIn");
    // The state is set before the callback runs, so a callback that asks signedIn() gets the new
    // answer. The callback runs inside the call, which puts its log line in place before the frame
    // ends.
    isSignedIn = answer;
    done(answer);
  }
  bool signedIn() const override { return isSignedIn; }
  void reportScore(int64_t score, const std::string& board,
                   std::function<void(bool)> done) override {
    reports.emplace_back(score, board);
    // Each report is answered as failed, so the stored best score checked below cannot depend on
    // the service accepting it.
    done(false);
  }
  void showBoard() override { ++shows; }
};

class Board : public test::Front {
 protected:
  void SetUp() override {
    Front::SetUp();
    auto b = std::make_unique<FakeBoard>();
    // The services take ownership of the fake in the next line; this plain pointer is kept to
    // inspect it and stays valid as long as they hold it.
    board = b.get();
    w.game->services().leaderboard = std::move(b);
    auto& s = w.game->services().contentSettings;
    // The three addresses differ so that a button opening the wrong one shows up in the test.
    s.iosStorePage = "https://store.example/ios";
    s.androidStorePage = "https://store.example/android";
    s.privacyPage = "https://ads.example/privacy";
  }
  void poster(bool splash, const std::string& id = "best") {
    scene(R"({"name": "Lb", "behaviours": [{"type": "Leaderboard_Google", "leaderBoard": ")" + id +
          R"(", "isSplashScreen": )" + (splash ? "true" : "false") + "}]}");
  }
  FakeBoard* board = nullptr;
};

TEST_F(Board, TheSplashInstanceInitialisesThenSignsInAndLogsTheAnswer) {
  // The same fake serves both rounds, so its calls are cleared each time. Comparing the whole list
  // also checks the order: initialise has to come before signIn.
  for (bool ok : {true, false}) {
    board->answer = ok;
    board->calls.clear();
    poster(true);
    EXPECT_EQ(board->calls, (std::vector<std::string>{"initialise", "signIn"}));
    EXPECT_EQ(w.log.recent().back(), ok ? "Login Sucess" : "Login failed");
  }
}

TEST_F(Board, OtherInstancesOnlyNameTheBoardInUse) {
  poster(false, "weekly");
  EXPECT_TRUE(board->calls.empty());
  EXPECT_EQ(w.S().Leaderboard_Google.thisLeaderBoard, "weekly");
}

TEST_F(Board, PostingKeepsTheBestScoreAndReportsTheRunOnlyWhenSignedIn) {
  // Row by row: a better score is stored even when signed out; signed in, it is reported as well;
  // a lower score leaves the best at 900 but is still reported; a demo run is neither stored nor
  // reported, though signed in.
  struct Case {
    bool signedIn, demo;
    int best, score;
    int bestAfter;
    size_t reports;
  } cases[] = {
      {false, false, 100, 250, 250, 0},
      {true, false, 100, 250, 250, 1},
      {true, false, 900, 250, 900, 1},
      {true, true, 100, 250, 100, 0},
  };
  for (const Case& c : cases) {
    poster(false);
    board->reports.clear();
    board->isSignedIn = c.signedIn;
    w.S().demo = c.demo;
    store(keys::TopScore, c.best);
    w.S().UI_TextManager.presScre = c.score;
    // The flag is a request that the behaviour takes up and clears within one frame, which the
    // first check below confirms.
    w.S().Leaderboard_Google.postScre = true;
    w.frames(1);
    EXPECT_FALSE(w.S().Leaderboard_Google.postScre);
    EXPECT_EQ(stored(keys::TopScore), c.bestAfter);
    ASSERT_EQ(board->reports.size(), c.reports);
    if (c.reports) {
      EXPECT_EQ(board->reports[0], (std::pair<int64_t, std::string>{c.score, "best"}));
      EXPECT_EQ(w.log.recent().back(), "") << "an empty line after each report";
    }
  }
}

TEST_F(Board, EachRequestPostsOnceEvenALowerScore) {
  poster(false);
  board->isSignedIn = true;
  for (int score : {300, 120}) {
    w.S().UI_TextManager.presScre = score;
    w.S().Leaderboard_Google.postScre = true;
    // Three frames per request show that the flag is used up: two requests give two reports, not
    // six. The lower score of 120 is reported but leaves the stored best at 300.
    w.frames(3);
  }
  EXPECT_EQ(board->reports.size(), 2u);
  EXPECT_EQ(board->reports[1].first, 120);
  EXPECT_EQ(stored(keys::TopScore), 300);
}

TEST_F(Board, TheBoardButtonShowsTheServicesBoard) {
  // The button names both an object and an operation, "Lb.OnShowLeaderBoard", because the
  // behaviour sits on another object; a name without a dot is used where the behaviour is on the
  // button itself.
  scene(R"({"name": "Lb", "behaviours": [{"type": "Leaderboard_Google"}]},
           {"name": "Show", "button": {"onPress": ["Lb.OnShowLeaderBoard"]}})");
  press("Show");
  EXPECT_EQ(board->shows, 1);
}

TEST_F(Board, TheRateButtonThrobsUntilPressedOnceAndOpensTheStoreASecondAfterItsClick) {
  auto rate = [&] {
    scene(R"({"name": "Rate", "button": {"onPress": ["buttonPress"]},
               "behaviours": [{"type": "RateButton", "Audio_Button": "FtBeep"}]})");
  };
  rate();
  w.run(0.5);
  EXPECT_GT(w.find("Rate")->localScale.x, 1.005f) << "throbbing";
  press("Rate");
  EXPECT_EQ(stored(keys::PlayCounter), 1);
  EXPECT_EQ(beeps(), 1);
  // The press itself ran one frame, so this reaches about 0.92 s after the click and the next run
  // about 1.07 s, either side of the one-second delay.
  w.run(0.9);
  EXPECT_TRUE(w.opened.empty());
  w.run(0.15);
  EXPECT_EQ(w.opened, (std::vector<std::string>{"https://store.example/ios"}));
  // This load builds a new button, so whatever keeps it still has to have outlived the first
  // scene, as the stored PlayCounter does.
  rate();
  w.run(0.5);
  EXPECT_FLOAT_EQ(w.find("Rate")->localScale.x, 1) << "still from then on";
}

TEST_F(Board, ThePlainRateAndPrivacyButtonsOpenTheirLinksAtOnce) {
  scene(R"({"name": "Rat", "button": {"onPress": ["RatU"]}, "behaviours": [{"type": "Rat"}]},
           {"name": "Priv", "button": {"onPress": ["openPrivacyLink"]}, "behaviours": [{"type": "Private"}]})");
  // Each press runs a single frame, so a delayed opening like the throbbing button's would leave
  // the list short.
  press("Rat");
  press("Priv");
  EXPECT_EQ(w.opened, (std::vector<std::string>{"https://store.example/android",
                                                "https://ads.example/privacy"}));
  EXPECT_EQ(beeps(), 0);
}

}  // namespace
}  // namespace sv
