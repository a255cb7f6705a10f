// The name for a high score: a finished run that makes the board asks for it, the keyboard
// types it, a gamepad picks it, and the board (and its file) keeps it.
#include "frontend/name_entry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../support/temp_dir.h"
#include "../support/world.h"
#include "platform/settings/bindings.h"

namespace sv {
namespace {

class Names : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::freshTestDir("sv_names_");
    auto lb = std::make_unique<LocalLeaderboard>(w.log, dir / "leaderboard.json", "Player");
    board = lb.get();
    w.game->services().leaderboard = std::move(lb);
    board->signIn(nullptr);
    w.game->settings().playerName.clear();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Plays Stage1 to its game over with this score; returns the open name entry, if any, once it
  // has been open long enough to take a space (unless `fresh`).
  NameEntry* gameOver(int score, bool fresh = false) {
    EXPECT_TRUE(w.load("Stage1"));
    w.run(4);
    auto& s = w.S();
    s.UI_TextManager.presScre = score;
    s.AppManager.STA_lfeCnt = 1;
    s.AppManager.lfeMinus = true;  // the last life
    w.frames(3);
    EXPECT_TRUE(w.S().AppManager.isGmeOvr);
    if (!fresh) w.run(0.35);
    return w.behaviour<NameEntry>("NameEntry");
  }
  std::vector<ScoreEntry> entries() {
    return board->entries(w.S().Leaderboard_Google.thisLeaderBoard);
  }
  std::string file() {
    std::ifstream in(dir / "leaderboard.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  test::World w;
  std::filesystem::path dir;
  LocalLeaderboard* board = nullptr;
};

TEST_F(Names, TypedNameGoesOnTheBoardItsFileAndIsRememberedWithoutPlayingAgain) {
  w.game->settings().playerName = "Ann";
  NameEntry* entry = gameOver(4321);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->name(), "Ann");  // prefilled with the last name used
  ObjRef panel(w.find("GameOver"));
  Input& in = w.game->input();
  in.typeText("Zoë");  // replaces the prefilled name, as over a selected field
  w.frames(1);
  in.typeText(" 李");
  in.tapKey("space");  // the keyboard's space types a space, it does not confirm
  w.frames(1);
  in.tapKey("backspace");
  w.frames(1);
  in.typeText("小龍");
  w.frames(1);
  EXPECT_EQ(entry->name(), "Zoë 小龍");
  in.tapKey("return");
  w.frames(2);
  EXPECT_EQ(w.find("NameEntry"), nullptr);
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0].name, "Zoë 小龍");
  EXPECT_EQ(entries()[0].score, 4321);
  EXPECT_NE(file().find("\"Zoë 小龍\""), std::string::npos) << file();
  EXPECT_EQ(w.game->settings().playerName, "Zoë 小龍");
  // The Return that confirmed did not also press PLAY AGAIN.
  w.frames(30);
  EXPECT_TRUE(panel);
  EXPECT_EQ(w.game->sceneName(), "Stage1");
  // The next run's entry goes under the same name at once.
  board->reportScore(10, w.S().Leaderboard_Google.thisLeaderBoard, nullptr);
  EXPECT_EQ(entries().back().name, "Zoë 小龍");
}

TEST_F(Names, EscapeKeepsThePrefilledNameAndTooLongOrEmptyNamesAreCleaned) {
  struct Case {
    const char* typed;
    const char* key;
    const char* want;
  };
  for (const Case& c : {Case{"Someone else", "escape", "Player"},
                        Case{"   Abcdefghijklmnopqrstu  ", "return", "Abcdefghijkl"},
                        Case{"   ", "return", "Player"},
                        Case{"a\x01\xff"
                             "b",
                             "return", "ab"}}) {
    SCOPED_TRACE(c.typed);
    SetUp();
    NameEntry* entry = gameOver(500);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name(), "Player");  // no name yet: the game's default
    w.game->input().typeText(c.typed);
    w.frames(1);
    w.game->input().tapKey(c.key);
    w.frames(2);
    ASSERT_EQ(w.find("NameEntry"), nullptr);
    EXPECT_EQ(entries().at(0).name, c.want);
    EXPECT_NE(file().find(std::string("\"") + c.want + "\""), std::string::npos);
  }
}

// Through the player's bindings, as the keyboard sends them: E is a back key by default and
// fire may sit on a letter, yet both type in a name; only the Escape key itself leaves.
TEST_F(Names, LettersBoundToActionsTypeAndOnlyEscapeItselfLeaves) {
  w.game->settings().bindings.bindKey(Action::Fire, 0, "j");
  NameEntry* entry = gameOver(700);
  ASSERT_NE(entry, nullptr);
  Input& in = w.game->input();
  auto key = [&](const char* physical, const char* typed) {
    const KeyTargets t = translateKey(w.game->settings().bindings, physical);
    for (int i = 0; i < t.count; ++i) in.tapKey(t.keys[static_cast<size_t>(i)]);
    in.physicalPress(physical);
    in.typeText(typed);
    w.frames(1);
  };
  for (const char* c : {"j", "e", "a", "n", "p", "e", "d"}) key(c, c);
  ASSERT_NE(w.find("NameEntry"), nullptr) << "a bound letter left the name entry";
  EXPECT_EQ(entry->name(), "jeanped");
  key("escape", "");
  ASSERT_EQ(w.find("NameEntry"), nullptr);
  EXPECT_EQ(entries().at(0).name, "Player");  // Escape keeps the name it opened with
}

TEST_F(Names, TheGamepadPicksLettersAndConfirmsWithA) {
  NameEntry* entry = gameOver(900);
  ASSERT_NE(entry, nullptr);
  Input& in = w.game->input();
  auto tap = [&](const char* k, int times = 1) {
    for (int i = 0; i < times; ++i) {
      in.tapKey(k);
      w.frames(1);
    }
  };
  tap("backspace");  // a clean start
  tap("up", 2);      // A, then B
  tap("right");
  tap("down");   // back round the letters: the last one
  tap("up", 4);  // ., then a space, A, B, C
  tap("left");
  tap("down");  // B to A
  EXPECT_EQ(entry->name(), "AC");
  EXPECT_EQ(entry->cursor(), 0);
  tap("space");  // the pad's A, with nothing typed
  ASSERT_EQ(w.find("NameEntry"), nullptr);
  EXPECT_EQ(entries().at(0).name, "AC");
}

// After the game over from lost lives the formation goes on, and a base hit runs the game over
// again and reports again: still one entry, asked for once, under the name confirmed. A stage
// clear's report earlier in the run is the same entry too.
TEST_F(Names, ARunMakesOneEntryAndIsAskedItsNameOnceWhateverReportsFollow) {
  const std::string b = "sv_best_scores";
  // The card as the game puts it up.
  static_cast<HouseAds*>(w.game->services().ads.get())->onShow = [this] {
    LoadError e;
    if (TemplateRef card = w.content->templ("prf_HouseAd", e))
      w.game->keepAcrossLoads(*w.game->instantiate(card, {0, 0, 90}));
  };
  board->beginRun();
  board->reportScore(50, b, nullptr);  // an earlier run, already on the board
  NameEntry* entry = nullptr;
  {
    ASSERT_TRUE(w.load("Stage1"));
    w.run(4);
    w.S().UI_TextManager.presScre = 120;
    w.S().AppManager.STA_StgClr = true;  // a stage clear reports the run so far
    w.frames(2);
    EXPECT_EQ(entries().size(), 2u);
    EXPECT_EQ(w.find("NameEntry"), nullptr) << "a stage clear asks for no name";
    w.game->loadSceneNow("Stage2");  // the run goes on
    w.run(4);
    w.S().UI_TextManager.presScre = 300;
    w.S().AppManager.STA_lfeCnt = 1;
    w.S().AppManager.lfeMinus = true;
    w.frames(3);
    entry = w.behaviour<NameEntry>("NameEntry");
  }
  ASSERT_NE(entry, nullptr);
  w.game->input().typeText("Dave");
  w.frames(1);
  w.game->input().tapKey("return");
  w.frames(2);
  ASSERT_EQ(w.find("NameEntry"), nullptr);
  for (int hit = 0; hit < 2; ++hit) {
    w.S().AlnWveMan.HitBasPlyr = true;  // a later base hit: the game over again
    w.frames(3);
    EXPECT_EQ(w.find("NameEntry"), nullptr) << "asked again at base hit " << hit;
  }
  // The house card comes once the name is in, and once: a base hit long after (past the ads'
  // cool-down) runs the game over again without it.
  for (int f = 0; f < 300 && !w.find("HouseAd"); ++f) w.frames(1);
  auto* ads = static_cast<HouseAds*>(w.game->services().ads.get());
  EXPECT_EQ(ads->shown(), 1);
  // The keys that go on from the card (too early, then to skip it) press nothing beneath.
  ASSERT_NE(w.find("HouseAd"), nullptr);
  for (int i = 0; i < 2; ++i) {
    w.game->input().tapKey("return");
    w.frames(40);
    EXPECT_EQ(w.find("HouseAd") == nullptr, i == 1) << "after Return " << i;
  }
  w.frames(60);
  EXPECT_EQ(w.game->sceneName(), "Stage2") << "a key on the card pressed PLAY AGAIN";
  w.run(40);
  w.S().AlnWveMan.HitBasPlyr = true;
  w.run(4);
  EXPECT_EQ(ads->shown(), 1);
  EXPECT_EQ(w.find("NameEntry"), nullptr);
  ASSERT_EQ(entries().size(), 2u) << file();
  EXPECT_EQ(entries()[0].name, "Dave");
  EXPECT_EQ(entries()[0].score, 300);
  EXPECT_EQ(entries()[1].score, 50);
  // The next run is a run of its own.
  ASSERT_TRUE(w.load("Stage1"));
  w.run(4);
  w.S().UI_TextManager.presScre = 200;
  w.S().AppManager.STA_lfeCnt = 1;
  w.S().AppManager.lfeMinus = true;
  w.frames(3);
  EXPECT_NE(w.find("NameEntry"), nullptr);
  EXPECT_EQ(entries().size(), 3u);
}

// The fire button hammered as the run ended: a space in the entry's first 0.3 s neither types
// (which would blank the selected name) nor confirms; after that it types as ever.
TEST_F(Names, ASpaceRightAfterTheEntryOpensIsNotTypedAndThePrefilledNameShowsSelected) {
  w.game->settings().playerName = "Ann";
  NameEntry* entry = gameOver(300, true);
  ASSERT_NE(entry, nullptr);
  Object* sel = w.find("NameEntrySelection");
  ASSERT_NE(sel, nullptr);
  EXPECT_TRUE(entry->selected());
  EXPECT_TRUE(sel->activeInHierarchy()) << "the prefilled name is shown selected";
  Input& in = w.game->input();
  for (int i = 0; i < 3; ++i) {  // the keyboard's space types " "; the pad's A types nothing
    in.tapKey("space");
    if (i != 1) in.typeText(" ");
    w.frames(5);
  }
  ASSERT_NE(w.find("NameEntry"), nullptr) << "a leftover fire press confirmed the name";
  EXPECT_EQ(entry->name(), "Ann");
  EXPECT_TRUE(entry->selected());
  w.run(0.3);
  in.tapKey("space");
  in.typeText(" ");
  w.frames(1);
  in.typeText("Bo");
  w.frames(1);
  EXPECT_EQ(entry->name(), "Bo");  // the space replaced the selection; a name starts with no space
  EXPECT_FALSE(entry->selected());
  EXPECT_FALSE(sel->activeInHierarchy());
}

TEST_F(Names, NoEntryWhenTheScoreMissesTheBoardOrTheRunIsADemoOrAReplay) {
  for (int i = 0; i < 10; ++i) {
    board->beginRun();
    board->reportScore(1000, "sv_best_scores", nullptr);
  }
  EXPECT_EQ(gameOver(10), nullptr);  // not among the best ten
  SetUp();
  w.S().demo = true;
  EXPECT_EQ(gameOver(5000), nullptr);
  w.S().demo = false;
  SetUp();
  w.S().watching = true;
  EXPECT_EQ(gameOver(5000), nullptr);
}

}  // namespace
}  // namespace sv
