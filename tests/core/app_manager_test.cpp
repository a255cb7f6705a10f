// The stage manager on a small stage: ship choice and spawn, the opening wait, lives and
// respawns, stage clear, both kinds of game over, posting and ads.
#include "core/app_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/world.h"

namespace sv {
namespace {

// Records what the stage asks of the advertising service.
struct FakeAds : Ads {
  // Ids in call order, so a second initialise within one load would show as a second element.
  std::vector<std::string> inits;
  bool isReady = true;
  int asked = 0, shown = 0;
  void initialise(const std::string& id) override { inits.push_back(id); }
  // The interface makes this const, so the count goes through a cast. The skipped-ad test uses
  // asked to show that readiness is not polled again after the ad's moment has passed.
  bool ready() const override {
    ++const_cast<FakeAds*>(this)->asked;
    return isReady;
  }
  void show() override { ++shown; }
};

// The two flags are spliced in as bare JSON booleans. The markers and panels have positions that
// differ on each axis, so an assertion can tell which object a coordinate came from. The score
// texts start as "-", which no filled-in panel would show.
std::string stageScene(bool first, bool adAtClear) {
  return std::string(R"({"scene": "Stage", "objects": [
    {"name": "Mgr", "behaviours": [{"type": "AppManager", "isFstStg": )") +
         (first ? "true" : "false") + R"(, "cnPlyAd": )" + (adAtClear ? "true" : "false") +
         R"(, "nxtStgNme": "NextStage",
      "spnPos_In": "SpawnIn", "spnPos_Si": "SpawnRe", "StgClrObj": "Clear", "GmeOvrObj": "Over",
      "Lfe_0": "Lfe_0", "Lfe_1": "Lfe_1", "Lfe_2": "Lfe_2",
      "GAMEOVERTEXT_presentScore": "GoScore", "GAMEOVERTEXT_bestScore": "GoBest",
      "GO_TxtMvePos": "Rest", "thisPlyrExplo": "prf_TestExplo"}]},
    {"name": "SpawnIn", "position": [1, -3.9, 5]},
    {"name": "SpawnRe", "position": [-2, 3, 7]},
    {"name": "Clear", "position": [0.5, 8, 2]},
    {"name": "Over", "position": [-0.5, 9, 3]},
    {"name": "Lfe_0"}, {"name": "Lfe_1"}, {"name": "Lfe_2"},
    {"name": "GoScore", "text": {"text": "-"}}, {"name": "GoBest", "text": {"text": "-"}},
    {"name": "Rest", "position": [4, 1.5, 9]},
    {"name": "Floor", "tag": "Floor", "position": [0, -4.6, 0], "scale": [24, 0.4, 1]}
  ]})";
}

class StageTest : public ::testing::Test {
 protected:
  // The raw pointer is taken before ownership moves to the game's services, and it must be in
  // place before load(), since the stage initialises the ads as it loads.
  StageTest() {
    auto a = std::make_unique<FakeAds>();
    ads = a.get();
    w.game->services().ads = std::move(a);
    w.game->services().contentSettings.adsGameId = "8675309";
  }

  // Parses a ship under a name that the scene text can refer to. load() drops the returned
  // reference and relies on the name alone.
  TemplateRef ship(const std::string& name) {
    LoadError err;
    // Half a unit tall: the respawn height depends on the template's own scale.
    auto t = w.content->parseTemplate(R"({"tag": "Player", "scale": [1, 0.5, 1]})", name, err);
    EXPECT_TRUE(t) << err.message;
    return t;
  }

  // Loads the stage with its six stand-in ships; its set-up runs as it loads.
  AppManager& load(bool first, bool adAtClear = false) {
    ship("ShipAuthored");
    for (int i = 0; i < 5; ++i) ship("Ship" + std::to_string(i));
    std::string text = stageScene(first, adAtClear);
    // The fragment goes in right before an existing key of the AppManager behaviour, hence its
    // trailing comma. If that key were renamed in stageScene, find would give npos and insert
    // would throw.
    const std::string ships =
        R"("prf_Plyr": "ShipAuthored", "PrfShpNew0": "Ship0", "PrfShpNew1": "Ship1",
        "PrfShpNew2": "Ship2", "PrfShpNew3": "Ship3", "PrfShpNew4": "Ship4", )";
    text.insert(text.find(R"("spnPos_In")"), ships);
    EXPECT_TRUE(w.loadText(text));
    return *w.behaviour<AppManager>("Mgr");
  }

  // The ship in play has no icon, so the icons stand for lives minus one: 4 lives show three, 3
  // show two, 2 show one and 1 shows none.
  std::vector<bool> icons() {
    return {w.find("Lfe_0")->activeSelf(), w.find("Lfe_1")->activeSelf(),
            w.find("Lfe_2")->activeSelf()};
  }
  std::string text(const std::string& name) { return w.find(name)->text->text; }
  // Also used on hidden panels, so find has to return inactive objects too. A name missing from
  // the scene would be a null dereference here.
  bool shown(const std::string& name) { return w.find(name)->activeSelf(); }
  // The fixture has no scene file for the next stage: each load asked for leaves a log line.
  int nextStageLoads() {
    // Each matching line adds one. The log outlives a scene change, so a test that loads the stage
    // more than once must compare counts from before and after.
    int n = 0;
    for (const std::string& l : w.log.recent()) n += l.find("'NextStage'") != std::string::npos;
    return n;
  }

  // The world owns the fake through its services; ads only borrows it and is valid as long as w
  // is.
  test::World w;
  FakeAds* ads = nullptr;
};

// A stage with isFstStg starts a new run whatever the last one left; any other stage carries
// the run on.
TEST_F(StageTest, SetUpStartsOrCarriesTheRunAndResetsTheStageFlags) {
  // What the last stage left, then what must hold after set-up. In the first row 1 life and 77
  // points are replaced by 4 and 0; the other rows keep their numbers and only the icons are
  // redrawn to match.
  struct Case {
    bool first;
    int livesBefore, scoreBefore;
    int lives, score;
    std::vector<bool> icons;
  } cases[] = {
      {true, 1, 77, 4, 0, {true, true, true}},
      {false, 3, 45, 3, 45, {true, true, false}},
      {false, 2, 45, 2, 45, {true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << c.first << ", lives " << c.livesBefore);
    auto& s = w.S();
    s.AppManager.STA_lfeCnt = c.livesBefore;
    s.UI_TextManager.presScre = c.scoreBefore;
    // Every flag starts as the opposite of what is expected, so a set-up that forgot one would
    // fail.
    s.AppManager.lfeMinus = s.AppManager.STA_StgClr = s.AppManager.inPly = true;
    s.AppManager.STA_isFstStg = !c.first;
    // One world and one fake serve all rows; without this the second row would find two ids.
    ads->inits.clear();
    load(c.first);
    w.frames(1);

    EXPECT_EQ(s.AppManager.STA_lfeCnt, c.lives);
    EXPECT_EQ(s.UI_TextManager.presScre, c.score);
    EXPECT_EQ(icons(), c.icons);
    EXPECT_FALSE(s.AppManager.lfeMinus);
    EXPECT_FALSE(s.AppManager.STA_StgClr);
    EXPECT_FALSE(s.AppManager.inPly);
    EXPECT_EQ(s.AppManager.STA_isFstStg, c.first);
    EXPECT_FALSE(shown("Clear"));
    EXPECT_FALSE(shown("Over"));
    EXPECT_EQ(ads->inits, std::vector<std::string>{"8675309"});
    EXPECT_EQ(w.game->time().targetFrameRate, 600);
    EXPECT_FALSE(s.Leaderboard_Google.postScre);
  }
}

TEST_F(StageTest, ShipIsSpawnedAtOnceAndPlayOpensAfterTheWait) {
  load(true);
  w.frames(1);
  Object* first = w.find("Ship0");  // nothing stored: ship 0
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->position(), (Vec3{1, -3.9f, 5}));
  EXPECT_EQ(w.count("Player"), 1);

  // Brackets the opening wait between 3.4 and 3.6 seconds after the load. The other tests run 3.6
  // seconds to be sure that play is open.
  w.run(3.4);
  EXPECT_FALSE(w.S().AppManager.inPly);
  w.run(0.2);
  EXPECT_TRUE(w.S().AppManager.inPly);
  EXPECT_EQ(w.count("Player"), 1);
}

TEST_F(StageTest, StoredShipChoosesTheTemplateAndAnUnknownOneKeepsTheStagesOwn) {
  // Numbers 0 to 4 pick one of the five PrfShpNew templates. 5 and -1 lie just outside on either
  // side and fall back to prf_Plyr.
  const std::pair<int, const char*> cases[] = {
      {0, "Ship0"}, {1, "Ship1"},        {2, "Ship2"},        {3, "Ship3"},
      {4, "Ship4"}, {5, "ShipAuthored"}, {-1, "ShipAuthored"}};
  for (auto [stored, want] : cases) {
    SCOPED_TRACE(stored);
    // Stored before the load, because the ship is chosen and spawned during set-up.
    w.store.set("ShipSlec", stored);
    load(true);
    w.frames(1);
    EXPECT_NE(w.find(want), nullptr);
    EXPECT_EQ(w.count("Player"), 1);
  }
}

TEST_F(StageTest, LostLifeHidesAnIconAndRespawnsAboveTheFloorTwoSecondsLater) {
  load(true);
  w.run(3.6);
  ASSERT_TRUE(w.S().AppManager.inPly);
  w.game->destroy(*w.find("Ship0"));  // shot down
  // The stage learns of a lost ship from this flag, not from the missing object, so the test has
  // to do both by hand.
  w.S().AppManager.lfeMinus = true;
  w.frames(1);
  EXPECT_EQ(w.S().AppManager.STA_lfeCnt, 3);
  EXPECT_EQ(icons(), (std::vector<bool>{true, true, false}));
  EXPECT_FALSE(w.S().AppManager.lfeMinus);

  // Together with the next step this brackets the respawn between 1.9 and 2.1 seconds after the
  // loss.
  w.run(1.9);
  EXPECT_EQ(w.count("Player"), 0);
  w.run(0.2);
  ASSERT_EQ(w.count("Player"), 1);
  // x and z of the respawn marker; y = floor + half its height + the ship template's height.
  Vec3 p = w.game->findWithTag("Player")->position();
  EXPECT_FLOAT_EQ(p.x, -2);
  // This comes to -3.9; the marker's own y of 3 plays no part. 0.2 is half the floor's thickness
  // of 0.4.
  EXPECT_NEAR(p.y, -4.6f + 0.2f + 0.5f, 1e-5);
  EXPECT_FLOAT_EQ(p.z, 7);
  EXPECT_FALSE(w.S().Leaderboard_Google.postScre);
}

TEST_F(StageTest, LifeLostBeforePlayOpensIsTakenButNoShipComesBack) {
  load(true);
  w.frames(1);
  // Play is still closed and the first ship is left alive, so a wrong respawn would make the count
  // 2.
  w.S().AppManager.lfeMinus = true;
  w.frames(1);
  EXPECT_EQ(w.S().AppManager.STA_lfeCnt, 3);
  // Longer than the two-second respawn delay, yet still short of the moment play opens.
  w.run(3);
  EXPECT_EQ(w.count("Player"), 1);  // only the first ship, never a respawn
}

TEST_F(StageTest, LastLifeEndsTheRunWithPaddedScoresPostingAndAnAdTwoSecondsLater) {
  // Lives and score are set before the load because a stage that is not the first carries them on.
  w.S().AppManager.STA_lfeCnt = 1;
  w.S().UI_TextManager.presScre = 45;
  w.store.set("TopScore", 1234);
  load(false);
  w.run(3.6);
  const std::vector<bool> before = icons();
  w.S().AppManager.lfeMinus = true;
  w.frames(1);

  EXPECT_EQ(w.S().AppManager.STA_lfeCnt, 0);
  EXPECT_EQ(icons(), before);  // no icon was shown for the last ship
  // The padding is a minimum width, three digits for the score and six for the best: 45 becomes
  // 045 and 1234 becomes 001234. A longer number is printed whole, as the test with 1234567 shows.
  EXPECT_EQ(text("GoScore"), "Score : 045");
  EXPECT_EQ(text("GoBest"), "Best : 001234");
  EXPECT_TRUE(shown("Over"));
  EXPECT_TRUE(w.S().Leaderboard_Google.postScre);
  EXPECT_TRUE(w.S().AppManager.inPly) << "the wave goes on behind the panel";

  // The panel slides, linearly, to the rest marker's height; x and z stay.
  w.run(0.5);
  Vec3 mid = w.find("Over")->position();
  // Half way is 5.25. The slide covers 7.5 units in about a second, so the tolerance allows for
  // roughly 0.02 seconds of frame timing.
  EXPECT_NEAR(mid.y, (9 + 1.5) / 2, 0.15);
  w.run(0.6);
  Vec3 end = w.find("Over")->position();
  // Compared exactly: the slide must end on the marker's height and not near it, and must not pick
  // up the marker's x of 4 or z of 9.
  EXPECT_EQ(end, (Vec3{-0.5f, 1.5f, 3}));

  // About 1.1 seconds have passed since the game over; the next second crosses the ad's moment,
  // and the ten after it show that the ad is not repeated.
  EXPECT_EQ(ads->shown, 0);
  w.run(1);
  EXPECT_EQ(ads->shown, 1);
  w.run(10);
  EXPECT_EQ(ads->shown, 1);
  EXPECT_EQ(nextStageLoads(), 0) << "a game over loads no scene";
}

TEST_F(StageTest, StageEnteredWithNoLivesLeftShowsTheGameOverAtOnce) {
  // No life is lost here: finding zero lives at the start is enough to end the run.
  w.S().AppManager.STA_lfeCnt = 0;
  w.S().UI_TextManager.presScre = 1234567;
  load(false);
  w.frames(1);
  EXPECT_TRUE(shown("Over"));
  EXPECT_EQ(text("GoScore"), "Score : 1234567");
  // The best comes from the store, not from this run. Nothing is stored, so it reads as zero
  // beside a much higher score.
  EXPECT_EQ(text("GoBest"), "Best : 000000");
  EXPECT_TRUE(w.S().Leaderboard_Google.postScre);
}

TEST_F(StageTest, StageClearPostsAsksForAnAdOnlyWhenTheStageSaysSoAndLoadsTheNextStage) {
  for (bool adAtClear : {false, true}) {
    SCOPED_TRACE(adAtClear);
    ads->shown = 0;
    // Cleared by hand so that the second pass cannot succeed on what the first one left.
    w.S().Leaderboard_Google.postScre = false;
    load(true, adAtClear);
    w.run(3.6);
    w.S().AppManager.STA_StgClr = true;
    w.frames(1);
    EXPECT_FALSE(w.S().AppManager.STA_StgClr);
    EXPECT_TRUE(w.S().Leaderboard_Google.postScre);
    EXPECT_TRUE(shown("Clear"));
    EXPECT_FALSE(shown("Over"));

    w.run(1.1);
    EXPECT_EQ(w.find("Clear")->position(), (Vec3{0.5f, 1.5f, 2}));
    w.run(1);
    EXPECT_EQ(ads->shown, adAtClear ? 1 : 0);
    // Counted afresh because the first pass has already left its own line in the log.
    const int before = nextStageLoads();
    // The waits add up to 3.95 seconds here and 4.05 after the next step, so the load falls about
    // four seconds after the clear, well after the ad.
    w.run(1.85);
    EXPECT_EQ(nextStageLoads(), before);
    w.run(0.1);
    EXPECT_EQ(nextStageLoads(), before + 1);
  }
}

TEST_F(StageTest, LeavingTheStageBeforeTheLoadCancelsIt) {
  load(true);
  w.run(3.6);
  w.S().AppManager.STA_StgClr = true;
  w.frames(1);
  // Replaces the scene while the load is still pending. The five seconds that follow go past the
  // four-second mark, so a timer that survived the change would show up.
  w.loadText(R"({"scene": "Elsewhere", "objects": []})");
  w.run(5);
  EXPECT_EQ(w.game->sceneName(), "Elsewhere");
  EXPECT_EQ(nextStageLoads(), 0);
}

TEST_F(StageTest, ExtraLifeBringsBackAnIcon) {
  w.S().AppManager.STA_lfeCnt = 3;
  load(false);
  w.frames(1);
  EXPECT_EQ(icons(), (std::vector<bool>{true, true, false}));
  // A request flag like lfeMinus: the stage takes it within a frame and clears it, so one request
  // gives one life.
  w.S().LifeRefillMgr.AddExLfe = true;
  w.frames(1);
  EXPECT_FALSE(w.S().LifeRefillMgr.AddExLfe);
  EXPECT_EQ(w.S().AppManager.STA_lfeCnt, 4);
  EXPECT_EQ(icons(), (std::vector<bool>{true, true, true}));
}

TEST_F(StageTest, BaseHitBlowsUpTheShipIfThereIsOneAndEndsTheRun) {
  for (bool shipPresent : {true, false}) {
    SCOPED_TRACE(shipPresent);
    ads->shown = 0;
    w.S().Leaderboard_Google.postScre = false;
    load(true);
    w.run(3.6);
    Object* shipObj = w.find("Ship0");
    ASSERT_NE(shipObj, nullptr);
    // Moved off the spawn point, so the explosion's position proves that it follows the ship and
    // not the marker.
    shipObj->localPosition = {3, -3.5f, 4};
    if (!shipPresent) {
      w.game->destroy(*shipObj);
      // Lets the ship be gone before the hit is raised.
      w.frames(1);
    }
    w.S().AppManager.inPly = false;  // the alien clears it as it raises the flag
    w.S().AlnWveMan.HitBasPlyr = true;
    w.frames(1);

    EXPECT_FALSE(w.S().AlnWveMan.HitBasPlyr);
    EXPECT_EQ(w.count("Player"), 0);
    EXPECT_EQ(w.count("TestExplo"), shipPresent ? 1 : 0);
    if (shipPresent) {
      EXPECT_EQ(w.game->findWithTag("TestExplo")->position(), (Vec3{3, -3.5f, 4}));
    }
    EXPECT_TRUE(shown("Over"));
    EXPECT_TRUE(w.S().Leaderboard_Google.postScre);
    EXPECT_EQ(w.S().AppManager.STA_lfeCnt, 4) << "a base hit takes no life, it ends the run";
    w.run(2.1);
    EXPECT_EQ(ads->shown, 1);
  }
}

TEST_F(StageTest, AdIsSkippedWhenRemovedOrNotReadyAndNeverRetried) {
  struct Case {
    int adsRemoved;
    bool ready;
    int shown;
  } cases[] = {{0, true, 1}, {1, true, 0}, {0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.adsRemoved << " " << c.ready);
    w.store.set("AdsRemoved", c.adsRemoved);
    ads->isReady = c.ready;
    ads->shown = ads->asked = 0;
    // Entering with no lives is the shortest way to an ad: the game over comes at once and the ad
    // two seconds later.
    w.S().AppManager.STA_lfeCnt = 0;
    load(false);
    w.run(2.1);
    ads->isReady = true;  // becoming ready later changes nothing
    w.run(5);
    EXPECT_EQ(ads->shown, c.shown);
    // At most one, since nothing requires the service to be polled when ads have been removed.
    EXPECT_LE(ads->asked, 1);
  }
}

TEST_F(StageTest, DemoRunNeverPostsTheScore) {
  w.S().demo = true;
  load(true);
  w.run(3.6);
  // Both endings are forced in one run, since each of them would otherwise post. The panels still
  // appear; only the posting is held back.
  w.S().AppManager.STA_StgClr = true;
  w.frames(1);
  w.S().AlnWveMan.HitBasPlyr = true;
  w.frames(1);
  EXPECT_TRUE(shown("Clear"));
  EXPECT_TRUE(shown("Over"));
  EXPECT_FALSE(w.S().Leaderboard_Google.postScre);
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// Past the boss the chain comes round again: the next banner names the loop, each time round
// counts, and a new run starts on the first pass again.
TEST(StageLoops, AfterTheBossTheBannerNamesTheLoopAndANewRunStartsAgain) {
  // Uses the game's own stage scenes, and one world throughout, because the loop count has to
  // carry over from one clearTo call to the next.
  test::World w;
  // Loads a stage, clears it and returns the banner of the stage that follows. The frame limit
  // keeps a transition that never comes from hanging the test.
  auto clearTo = [&](const char* from, const char* to) {
    EXPECT_TRUE(w.load(from));
    w.frames(2);
    w.S().AppManager.STA_StgClr = true;
    for (int f = 0; f < 600 && w.game->sceneName() != to; ++f) w.frames(1);
    EXPECT_EQ(w.game->sceneName(), to);
    w.frames(1);
    Object* banner = w.find("StageTitle");
    return banner && banner->text ? banner->text->text : std::string("(none)");
  };
  EXPECT_EQ(clearTo("Stage2", "Stage3"), "STAGE 3");
  // The count goes up on the step from Stage6 to Stage2 and at no other clear tried here. The
  // first pass has no suffix, so the second is LOOP 2.
  EXPECT_EQ(clearTo("Stage6", "Stage2"), "STAGE 2 - LOOP 2");
  EXPECT_EQ(clearTo("Stage2", "Stage3"), "STAGE 3 - LOOP 2");
  EXPECT_EQ(clearTo("Stage6", "Stage2"), "STAGE 2 - LOOP 3");
  EXPECT_TRUE(w.load("Stage1"));
  w.frames(2);
  // Two rounds were counted before this, so zero shows that entering Stage1 resets them.
  EXPECT_EQ(w.S().AppManager.loop, 0);
  EXPECT_EQ(w.find("StageTitle")->text->text, "STAGE 1");
}

}  // namespace
}  // namespace sv
