// Ship unlocks: which ship buttons the best score opens, the once-only unlock notices, the
// selection operations and the best-score texts.
#include "frontend/ship_unlocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace sv {
namespace {

// Feeds best scores and run scores to the unlock manager and compares the buttons, locks, notices
// and stored markers that result. Opening ships on the selection screen goes by the stored best
// score, while notices go by the score of the run, passed through shared game state with a request
// flag. The markers in the store are what keeps a notice from being repeated, so their order here
// must match the ships in the expected lists. The best score has to be stored before a screen that
// shows it is built.
constexpr std::string_view kMarkers[] = {keys::Shp1Unlck, keys::Shp2Unlck, keys::Shp3Unlck,
                                         keys::Shp4Unlck};

class Unlocks : public test::Front {
 protected:
  void SetUp() override {
    Front::SetUp();
    // The tag is what lets the tests count the notices that were created.
    templ("FtNotice", R"({"tag": "Notice"})");
  }

  // Builds four pairs of a button and its cover, then the manager wired to them by name. Each pair
  // ends with a comma because the manager always follows in the list.
  void selectionScreen(bool isSelection = true) {
    std::string objs;
    for (int i = 0; i < 4; ++i)
      objs += R"({"name": "Btn)" + std::to_string(i) + R"(", "button": {}}, {"name": "Cvr)" +
              std::to_string(i) + R"("},)";
    scene(objs + R"({"name": "Mgr", "behaviours": [{"type": "ShpUnlckManager",
        "btn0": "Btn0", "btn1": "Btn1", "btn2": "Btn2", "btn3": "Btn3",
        "cvr0": "Cvr0", "cvr1": "Cvr1", "cvr2": "Cvr2", "cvr3": "Cvr3",
        "isShpSlecScrn": )" +
          (isSelection ? "true" : "false") + R"(, "Txt_NewShpUnlcked": "FtNotice"}]})");
  }

  // Per lockable ship: is it open (button interactable and lock hidden)? Anything in between
  // shows as a mismatch.
  std::vector<bool> open() {
    // Index 0 is the first lockable ship. A ship counts as open by its button, and the check below
    // fails if its cover does not agree.
    std::vector<bool> out;
    for (int i = 0; i < 4; ++i) {
      const bool usable = w.find("Btn" + std::to_string(i))->button->interactable;
      const bool covered = shown("Cvr" + std::to_string(i));
      EXPECT_NE(usable, covered) << "ship " << i + 1;
      out.push_back(usable);
    }
    return out;
  }

  // The score goes in before the flag is raised, and one frame then lets the manager act on both.
  // Without the flag, the new score alone would not be a request for a check.
  void scoreCheck(int score) {
    w.S().UI_TextManager.presScre = score;
    w.S().ShpUnlckManager.chkShipUnlcked = true;
    w.frames(1);
  }
};

TEST_F(Unlocks, TheBestScoreOpensEachShipAtItsOwnThreshold) {
  struct Case {
    int best;
    std::vector<bool> open;
  } cases[] = {
      {0, {false, false, false, false}},  {499, {false, false, false, false}},
      {500, {true, false, false, false}}, {999, {true, false, false, false}},
      {1000, {true, true, false, false}}, {2499, {true, true, false, false}},
      {2500, {true, true, true, false}},  {4999, {true, true, true, false}},
      {5000, {true, true, true, true}},   {1000000, {true, true, true, true}},
  };
  // Each threshold is tried one point below and exactly on it, such as 499 and 500, so a
  // comparison that is off by one shows.
  for (const Case& c : cases) {
    store(keys::TopScore, c.best);
    selectionScreen();
    EXPECT_EQ(open(), c.open) << "best " << c.best;
  }
}

TEST_F(Unlocks, AwayFromTheSelectionScreenButtonsAndLocksAreLeftAsAuthored) {
  selectionScreen(false);
  // Here a button is usable and covered at the same time, which open() would report as a mismatch,
  // so the two are read directly.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(w.find("Btn" + std::to_string(i))->button->interactable);
    EXPECT_TRUE(shown("Cvr" + std::to_string(i)));
  }
}

TEST_F(Unlocks, EachThresholdIsAnnouncedOnceByTheRunsScore) {
  struct Step {
    int score;
    int newNotices;
    std::vector<int> markers;
  } steps[] = {
      {499, 0, {0, 0, 0, 0}},  {500, 1, {1, 0, 0, 0}}, {900, 0, {1, 0, 0, 0}},
      {2600, 2, {1, 1, 1, 0}}, {500, 0, {1, 1, 1, 0}}, {5000, 1, {1, 1, 1, 1}},
  };
  selectionScreen(false);
  int notices = 0;
  // The steps share one scene, so markers and notices carry over. 2600 passes both 1000 and 2500
  // in one go and brings two notices. The running total goes 0, 1, 1, 3, 3, 4, because earlier
  // notices stay in the scene.
  for (const Step& s : steps) {
    scoreCheck(s.score);
    notices += s.newNotices;
    EXPECT_EQ(w.count("Notice"), notices) << "score " << s.score;
    std::vector<int> markers;
    for (auto k : kMarkers) markers.push_back(stored(k));
    EXPECT_EQ(markers, s.markers) << "score " << s.score;
  }
  std::vector<Object*> list;
  w.game->findAllWithTag("Notice", list);
  for (Object* n : list) EXPECT_EQ(n->position(), (Vec3{0, 0, 605}));
  // The request is used up by the check, so a later one must raise the flag again.
  EXPECT_FALSE(w.S().ShpUnlckManager.chkShipUnlcked);
}

TEST_F(Unlocks, ADemoRunAnnouncesNothing) {
  selectionScreen(false);
  w.S().demo = true;
  // 6000 is above all four thresholds, so only the demo flag can explain the silence. The markers
  // stay unset too, which leaves the notice for a real run.
  scoreCheck(6000);
  EXPECT_EQ(w.count("Notice"), 0);
  EXPECT_EQ(stored(keys::Shp1Unlck), 0);
}

TEST_F(Unlocks, OneWatcherIsKeptAcrossLoadsAndGoesOnChecking) {
  // Each of the three builds brings a watcher that wants to be kept, so duplicates would pile up
  // here if they were not dropped.
  for (int i = 0; i < 3; ++i) selectionScreen(false);
  w.game->loadSceneNow("Fixture");
  w.frames(1);
  int kept = 0;
  for (auto& o : w.game->objects())
    if (o->get<ShpUnlckManager>()) ++kept;
  EXPECT_EQ(kept, 1);
  // 1200 passes 500 and 1000, hence two notices from the one watcher that is left.
  scoreCheck(1200);
  EXPECT_EQ(w.count("Notice"), 2);
}

TEST_F(Unlocks, EachSelectionOperationStoresItsShipWithoutLookingAtTheLocks) {
  const std::pair<const char*, int> ops[] = {
      {"SelSpaceTa", 4}, {"SelGreenDea", 3}, {"SelFight", 2}, {"SelGalax", 1}, {"SelClass", 0}};
  selectionScreen();
  Behaviour& m = *w.behaviour<ShpUnlckManager>("Mgr");
  for (auto [op, ship] : ops) {
    // The operation is looked up by its registered name and called on the manager directly, with
    // no button in between. The lookup must succeed, since its result is used unchecked.
    m.type().op(op)->call(m);
    EXPECT_EQ(stored(keys::ShipSlec), ship) << op;
  }
}

TEST_F(Unlocks, TheBestScoreTextsShowTheStoredValueWhenTheScreenIsMade) {
  struct Case {
    int best;
    const char* plain;
    const char* labelled;
  } cases[] = {{0, "0", "Best : 000000"},
               {1234, "1234", "Best : 001234"},
               {1234567, "1234567", "Best : 1234567"}};
  for (const Case& c : cases) {
    store(keys::TopScore, c.best);
    scene(R"({"name": "Plain", "text": {}, "behaviours": [{"type": "TitleTopScoreText"}]},
             {"name": "Labelled", "text": {}, "behaviours": [{"type": "TiteScr_BstTxt"}]})");
    // Raising the stored value after the screen is built shows that the texts keep what they read
    // at the start. The labelled one pads to six digits and lets longer scores run on.
    store(keys::TopScore, c.best + 1);
    w.frames(1);
    EXPECT_EQ(w.find("Plain")->text->text, c.plain);
    EXPECT_EQ(w.find("Labelled")->text->text, c.labelled);
  }
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// On the real selection screen: a tap on a locked ship shakes its lock and says what opens it;
// the choice stays as it was. An open ship has no lock to tap.
TEST_F(Unlocks, ATappedLockShakesAndTellsTheScoreThatOpensIt) {
  store(keys::TopScore, 700);  // ship 1 open, ships 2 to 4 locked
  store(keys::ShipSlec, 1);
  ASSERT_TRUE(w.load("ShipSelect"));
  w.frames(2);
  EXPECT_EQ(w.find("PickHint")->text->text,
            "Choose a ship to fly it. Your best score opens the locked ones.");
  EXPECT_FALSE(shown("Lock1"));
  Object* lock = w.find("Lock3");
  const Vec3 rest = lock->localPosition;
  for (int tap = 0; tap < 2; ++tap) {  // a second tap mid-shake starts again from rest
    w.game->input().pressButton(*lock);
    w.frames(1);
    w.game->input().releaseButton(*lock);
    // Five frames catch the lock in mid-shake, away from its rest position.
    w.frames(5);
    EXPECT_NE(lock->localPosition.x, rest.x);
  }
  EXPECT_EQ(w.find("PickHint")->text->text, "TWIN HULL opens when your best score reaches 2500.");
  // A second outlasts the shake. Had the second tap taken the displaced position as its rest, the
  // lock would settle in the wrong place.
  w.run(1);
  EXPECT_FLOAT_EQ(lock->localPosition.x, rest.x);
  EXPECT_EQ(w.store.get(keys::ShipSlec), 1);
}

}  // namespace
}  // namespace sv
