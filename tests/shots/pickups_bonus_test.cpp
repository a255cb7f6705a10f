// The pickup spawner and its icons, and the bonus objects: the timed spawner, the layout over
// markers, the single selection and the vanish rule.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "shots/bonus_points.h"
#include "shots/special_weapon_manager.h"
#include "support/world.h"

namespace sv {
namespace {

// Runs small scenes through the whole game and checks when, where and how often pickups and bonus
// objects appear. The timing tests set the play flag and alien count in the shared state, let game
// time pass at a fixed frame length and count objects by tag just before and just after a spawn is
// due. The draw tests call the spawn methods directly hundreds of times and compare the tallies
// with loose lower bounds. Each test, or each case of a table, builds its own World, so nothing
// spawned in one is counted in another.
const char* kPickupScene = R"({"scene": "T", "objects": [
  {"name": "Mgr", "behaviours": [{"type": "SpecialWeaponManager",
    "Prf_SW0": "Prf_SW0", "Prf_SW1": "Prf_SW1", "Prf_SW2": "Prf_SW2", "Prf_SW3": "Prf_SW3",
    "Prf_SW4": "Prf_SW4", "explo_SW": "prf_TestExplo",
    "SpnPs0": "P0", "SpnPs1": "P1", "SpnPs2": "P2", "SpnPs3": "P3", "SpnPs4": "P4",
    "MF_Icn": "MF", "QF_Icn": "QF", "UF_Icn": "UF", "PB_Icn": "PB"}]},
  {"name": "P0", "position": [-6, 2, 3]}, {"name": "P1", "position": [-3, 2.5, 4]},
  {"name": "P2", "position": [0, 3, 5]}, {"name": "P3", "position": [3, 2.5, 6]},
  {"name": "P4", "position": [6, 2, 7]},
  {"name": "MF"}, {"name": "QF"}, {"name": "UF"}, {"name": "PB"}
]})";

const char* kPickupTags[] = {"SW_SH", "SW_MF", "SW_PB", "SW_QF", "SW_UF"};

// Counts live pickups of every kind; expired ones drop out, which is why the test below counts
// sparks once it needs a running total.
int pickups(test::World& w) {
  int n = 0;
  for (const char* t : kPickupTags) n += w.count(t);
  return n;
}

TEST(Pickups, SpawnOnlyInRunningPlayWithMoreThanTenAliensAndKeepTheTimeGathered) {
  test::World w;
  ASSERT_TRUE(w.loadText(kPickupScene));
  auto& s = w.S();
  s.AlnWveMan.AlnCnt = 30;
  // 40 s is twice the longest wait allowed below, so a timer that ignored the play flag would have
  // fired by now.
  w.run(40);
  EXPECT_EQ(pickups(w), 0);  // play is not running
  s.AppManager.inPly = true;
  // Taken once play is running, so the wait measured below leaves out the 40 idle seconds.
  const double from = w.game->time().time;
  while (pickups(w) == 0 && w.game->time().time < from + 25) w.frames(1);
  const double first = w.game->time().time - from;
  // A spawn is only seen at a frame's end; 0.02 s is a little more than one frame of 1/60 s.
  EXPECT_GE(first, 15 - 0.02);
  EXPECT_LE(first, 20 + 0.02);
  EXPECT_EQ(w.count("TestExplo"), 1);

  // Puts 5 s on the timer before it is stopped. The 30 s at ten aliens must neither add to them
  // nor clear them.
  w.run(5);
  s.AlnWveMan.AlnCnt = 10;  // too few: the timer stands
  w.run(30);
  EXPECT_EQ(w.count("TestExplo"), 1);  // one spark per pickup; the pickups themselves expire
  s.AlnWveMan.AlnCnt = 11;
  // 5 + 14.9 = 19.9 s of counted play, just short of the 20 s interval; 11 is the smallest count
  // that lets the timer run.
  w.run(14.9);
  EXPECT_EQ(w.count("TestExplo"), 1);
  w.run(0.2);  // 20 s of counted play since the first
  EXPECT_EQ(w.count("TestExplo"), 2);
}

TEST(Pickups, EveryKindAndEverySpawnPointComesAtRandomWithItsSpark) {
  test::World w;
  ASSERT_TRUE(w.loadText(kPickupScene));
  w.frames(1);
  auto& mgr = *w.behaviour<SpecialWeaponManager>("Mgr");
  std::map<std::string, int> kinds;
  std::map<float, int> places;
  std::vector<Object*> made;
  for (int i = 0; i < 250; ++i) {
    const size_t before = w.game->objects().size();
    // Called directly, so neither the timer nor the alien count plays a part in the draw.
    mgr.SpnBns();
    // Fatal on failure because the next two lines index the new objects. They also rely on the
    // order of creation: spark first, pickup second.
    ASSERT_EQ(w.game->objects().size(), before + 2);
    Object* spark = w.game->objects()[before].get();
    Object* pickup = w.game->objects()[before + 1].get();
    EXPECT_EQ(spark->tag, "TestExplo");
    EXPECT_EQ(spark->position(), pickup->position());
    EXPECT_EQ(pickup->position(), mgr.thsSpnPs->position());  // depth included
    ++kinds[pickup->tag];
    // The five spawn points have different x values, so x alone tells them apart.
    ++places[pickup->position().x];
  }
  ASSERT_EQ(kinds.size(), 5u);
  // An even draw gives about 50 of each in 250; asking for more than 25 leaves wide room for
  // chance but still catches a kind that is hardly drawn.
  for (auto& [tag, n] : kinds) EXPECT_GT(n, 25) << tag;
  ASSERT_EQ(places.size(), 5u);
  for (auto& [x, n] : places) EXPECT_GT(n, 25) << x;
}

TEST(Pickups, IconsShowOnRequestAndAllHideTogether) {
  test::World w;
  // The reference is taken before the scene loads and used after it: the shared state belongs to
  // the game, not to the scene.
  auto& st = w.S().SpecialWeaponManager;
  st.tnOn_UFicn = true;  // left from an earlier stage: dropped by the set-up
  ASSERT_TRUE(w.loadText(kPickupScene));
  auto shown = [&](const char* n) { return w.find(n)->activeSelf(); };
  w.frames(1);
  for (const char* n : {"MF", "QF", "UF", "PB"}) EXPECT_FALSE(shown(n)) << n;

  st.tnOn_MFicn = true;
  st.tnOn_PBicn = true;
  w.frames(1);
  EXPECT_TRUE(shown("MF"));
  EXPECT_TRUE(shown("PB"));
  EXPECT_FALSE(shown("QF"));
  // The request is used up when served; left standing, it would show the icon again after a later
  // hide.
  EXPECT_FALSE(st.tnOn_MFicn);

  // A show and a hide in the same frame: shown, then hidden with the rest.
  st.tnOn_QFicn = true;
  st.tnOffIcns = true;
  w.frames(1);
  for (const char* n : {"MF", "QF", "UF", "PB"}) EXPECT_FALSE(shown(n)) << n;
  EXPECT_FALSE(st.tnOffIcns);

  // Hiding is not final: a new request after it must work again.
  st.tnOn_UFicn = true;
  w.frames(1);
  EXPECT_TRUE(shown("UF"));
}

// Four stand-in bonus templates, one tag each, so the layout's picks can be told apart.
void bonusTemplates(test::World& w) {
  // Each template holds nothing but a tag equal to its own name, for example {"tag": "BonusA"}.
  for (const char* n : {"BonusA", "BonusB", "BonusC", "BonusD"}) {
    LoadError err;
    EXPECT_TRUE(w.content->parseTemplate(std::string(R"({"tag": ")") + n + "\"}", n, err))
        << err.message;
  }
}

TEST(BonusObjects, TheLayoutFillsHalfTheMarkersAtRandomAndRemovesThoseUsed) {
  struct Case {
    int markers, placed;
  };
  // Half is rounded down: 7 markers give 3 objects and a single marker gives none. The empty
  // layout must get through its set-up as well.
  for (const Case c : {Case{7, 3}, Case{6, 3}, Case{1, 0}, Case{0, 0}}) {
    test::World w;
    bonusTemplates(w);
    std::string objects = R"({"name": "Layout", "behaviours": [{"type": "BnsPtsMagr",
      "Prf_BnsPtObjec_5": "BonusA", "Prf_BnsPtObjec_10": "BonusB",
      "Prf_BnsPtObjec_20": "BonusC", "Prf_BnsPtObjec_30": "BonusD"}]})";
    // Marker i is named M<i> and stands at x = i, so the x of a placed object names the marker it
    // came from.
    for (int i = 0; i < c.markers; ++i)
      objects += ", {\"name\": \"M" + std::to_string(i) +
                 "\", \"tag\": \"BnsPtPosi\", \"position\": [" + std::to_string(i) + ", 1, 9]}";
    ASSERT_TRUE(w.loadText(R"({"scene": "T", "objects": [)" + objects + "]}"));
    w.frames(1);
    // Collects distinct x values; two objects on one marker would make this set smaller than the
    // count.
    std::set<float> at;
    int placed = 0;
    for (const char* t : {"BonusA", "BonusB", "BonusC", "BonusD"}) {
      std::vector<Object*> found;
      w.game->findAllWithTag(t, found);
      for (Object* b : found) {
        ++placed;
        at.insert(b->position().x);
        EXPECT_EQ(b->position().z, 9);
        // The marker it took is gone.
        EXPECT_EQ(w.find("M" + std::to_string(static_cast<int>(b->position().x))), nullptr);
      }
    }
    EXPECT_EQ(placed, c.placed) << c.markers;
    EXPECT_EQ(static_cast<int>(at.size()), c.placed);  // on different markers
    EXPECT_EQ(w.count("BnsPtPosi"), c.markers - c.placed);
  }
}

TEST(BonusObjects, TheLayoutAndTheSelectionDrawEachOfTheirFourTemplates) {
  test::World w;
  bonusTemplates(w);
  ASSERT_TRUE(w.loadText(R"({"scene": "T", "objects": [
    {"name": "Here", "position": [2, 3, 4], "behaviours": [{"type": "BnsPtSelec",
      "Prf_BnsPtObjec_5": "BonusA", "Prf_BnsPtObjec_10": "BonusB",
      "Prf_BnsPtObjec_20": "BonusC", "Prf_BnsPtObjec_30": "BonusD"}]}]})"));
  // The selection makes its object during this first frame.
  w.frames(1);
  auto& sel = *w.behaviour<BnsPtSelec>("Here");
  int total = 0;
  for (const char* t : {"BonusA", "BonusB", "BonusC", "BonusD"}) {
    std::vector<Object*> found;
    w.game->findAllWithTag(t, found);
    for (Object* b : found) EXPECT_EQ(b->position(), (Vec3{2, 3, 4}));
    total += static_cast<int>(found.size());
  }
  EXPECT_EQ(total, 1);
  EXPECT_NE(w.find("Here"), nullptr);  // the carrier stays
  // Its draw over many selections reaches all four.
  std::map<std::string, int> seen;
  for (int i = 0; i < 200; ++i) {
    // Calling start() again repeats the draw, and thsBnsPtObjec then refers to the object just
    // made. An even draw gives about 50 of each in 200.
    sel.start();
    ++seen[sel.thsBnsPtObjec->name];
  }
  EXPECT_EQ(seen.size(), 4u);
  for (auto& [n, k] : seen) EXPECT_GT(k, 25) << n;
}

TEST(BonusObjects, TheSpawnerRunsWhileMoreThanFiveAliensLiveAndPicksBothTemplates) {
  test::World w;
  bonusTemplates(w);
  ASSERT_TRUE(w.loadText(R"({"scene": "T", "objects": [
    {"name": "Spawner", "behaviours": [{"type": "BnsPtsMang", "Prf_Bns0": "BonusA",
      "Prf_Bns1": "BonusB", "SpnPs0": "P0", "SpnPs1": "P1", "SpnPs2": "P2", "SpnPs3": "P3",
      "SpnPs4": "P4"}]},
    {"name": "P0", "position": [-4, 2, 1]}, {"name": "P1", "position": [-2, 2, 1]},
    {"name": "P2", "position": [0, 2, 1]}, {"name": "P3", "position": [2, 2, 1]},
    {"name": "P4", "position": [4, 2, 1]}]})"));
  auto& s = w.S();
  auto spawned = [&] { return w.count("BonusA") + w.count("BonusB"); };
  s.AppManager.inPly = true;
  s.AlnWveMan.AlnCnt = 5;
  w.run(40);
  EXPECT_EQ(spawned(), 0);
  s.AlnWveMan.AlnCnt = 6;
  // Still nothing after 24.9 s, which also shows that the 40 s with five aliens left no time on
  // the timer.
  w.run(24.9);
  EXPECT_EQ(spawned(), 0);
  w.run(2.2);  // 25 to 27 s
  EXPECT_EQ(spawned(), 1);
  s.AppManager.inPly = false;
  w.run(30);
  s.AppManager.inPly = true;
  // The first spawn came somewhere between 24.9 and 27.1 s, so 20.1 to 22.3 s have been counted
  // since: enough for a second one, too little for a third.
  w.run(20.1);
  EXPECT_EQ(spawned(), 2);

  auto& mang = *w.behaviour<BnsPtsMang>("Spawner");
  std::map<std::string, int> kinds;
  for (int i = 0; i < 200; ++i) {
    mang.SpnBns();
    ++kinds[mang.thsBns->name];
  }
  // An even draw gives about 100 of each. A template never drawn reads as 0 here and fails.
  EXPECT_GT(kinds["BonusA"], 70);
  EXPECT_GT(kinds["BonusB"], 70);
}

TEST(BonusObjects, ABonusVanishesOnTheFloorOrABaseOnly) {
  struct Case {
    const char* tag;
    bool vanishes;
  };
  // The last three cases overlap the bonus in just the same way, so the tag alone decides the
  // outcome.
  for (const Case c : {Case{"Floor", true}, Case{"Bse", true}, Case{"Alien0", false},
                       Case{"Player", false}, Case{"Sheld", false}}) {
    test::World w;
    // A real bonus object resting inside the other object's area from the start.
    ASSERT_TRUE(w.loadText(std::string(R"({"scene": "T", "objects": [
      {"name": "Bonus", "template": "PtsBns25", "position": [1, -4, 2]},
      {"name": "Other", "tag": ")") +
                           c.tag + R"(", "position": [1, -4.2, 0],
       "body": {"type": "static"}, "collider": {"size": [4, 1]}}]})"));
    // The objects stand at depths 2 and 0, yet the bonus has to vanish in the first two cases:
    // contact does not depend on z.
    w.frames(2);
    EXPECT_EQ(w.find("Bonus") == nullptr, c.vanishes) << c.tag;
    EXPECT_NE(w.find("Other"), nullptr) << c.tag;  // a base piece is left alone
    // A burst is recognised by one picture, so this count has to follow soon after the contact,
    // while that picture is still showing.
    int bursts = 0;
    for (auto& o : w.game->objects())
      if (o->sprite && o->sprite->picture == Picture::named("expl_bonus_0")) {
        ++bursts;
        EXPECT_NEAR(o->position().x, 1, 1e-3);
        // The burst takes the depth of the bonus, 2, not the 0 of the object it touched.
        EXPECT_NEAR(o->position().z, 2, 1e-3);
      }
    EXPECT_EQ(bursts, c.vanishes ? 1 : 0) << c.tag;
  }
}

}  // namespace
}  // namespace sv
