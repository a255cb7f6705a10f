// Flying saucers (the spawner and the saucer's own rule), the roaming enemy and the trigger
// switch.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "enemies/enmy_ctrler.h"
#include "enemies/flying_saucer.h"
#include "support/world.h"

namespace sv {
namespace {

// The playfield's side bounds as the stages have them, and a saucer spawner.
std::string saucerScene(float sped, float spawnX = 10.5f) {
  // Each capital X in the text stands for the spawn distance and is filled in at the end, so "-X"
  // becomes "-10.500000" on the left and "X" becomes "10.500000" on the right. A name or field
  // with a capital X in it would be overwritten too.
  std::string s = R"({"scene": "T", "objects": [
    {"name": "L_Bnd", "tag": "L_Bnd", "position": [-10.5, 0], "body": {"type": "static"},
     "collider": {"size": [1, 16], "trigger": true}},
    {"name": "R_Bnd", "tag": "R_Bnd", "position": [10.5, 0], "body": {"type": "static"},
     "collider": {"size": [1, 16], "trigger": true}},
    {"name": "SpnL", "position": [-X, 4.2, 3]}, {"name": "SpnR", "position": [X, 3.1, 3]},
    {"name": "Saucers", "behaviours": [{"type": "FlyingSaucer", "spn_L": "SpnL", "spn_R": "SpnR",
      "prf_FlyingSaucer": "prf_FlyingSaucer", "sped": )" +
                  std::to_string(sped) + "}]}]}";
  // The loop ends because std::to_string gives digits and no new X; each pass replaces the first X
  // still left.
  for (size_t at; (at = s.find('X')) != std::string::npos;)
    s.replace(at, 1, std::to_string(spawnX));
  return s;
}

std::vector<Object*> saucers(test::World& w) {
  std::vector<Object*> v;
  w.game->findAllWithTag("UFO", v);
  return v;
}

TEST(Saucers, OneEveryFifteenSecondsOfPlayFromEitherSideAtThatSidesHeight) {
  test::World w;
  ASSERT_TRUE(w.loadText(saucerScene(3.5f)));
  w.run(30);
  EXPECT_TRUE(saucers(w).empty());  // play is not running: the timer stands
  w.S().AppManager.inPly = true;
  // The two runs bracket the fifteen-second mark: none after 14.95 s, one after 15.05 s. The 30 s
  // before play began must not count towards it.
  w.run(14.95);
  EXPECT_TRUE(saucers(w).empty());
  w.run(0.1);
  ASSERT_EQ(saucers(w).size(), 1u);

  auto& spawner = *w.behaviour<FlyingSaucer>("Saucers");
  std::set<int> sides;
  // Forty draws make it all but certain that both sides turn up in the set: with even odds, one
  // side is missed about twice in 2^40 runs.
  for (int i = 0; i < 40; ++i) {
    w.S().AppManager.inPly = false;
    // At 60 frames a second one frame adds about 0.017 s, so 14.99 passes 15 in the very next
    // frame and each round costs no waiting.
    spawner.tmr = 14.99f;
    w.S().AppManager.inPly = true;
    w.frames(1);
    sides.insert(spawner.rndomSpn);
    Object* s = spawner.thisFlyingSaucer.get();
    ASSERT_NE(s, nullptr);
    const bool left = spawner.rndomSpn == 0;
    // x and y come from the marker of the side drawn, while z is 600 and not the marker's 3. The
    // comparison is exact, so it has to be made before the push has moved the saucer; the velocity
    // is read two frames later.
    EXPECT_EQ(s->position(), (Vec3{left ? -10.5f : 10.5f, left ? 4.2f : 3.1f, 600}));
    w.frames(2);
    // One push along the spawner's right: 3.5 for a mass of 0.01 over one 0.01 s step.
    EXPECT_NEAR(s->body->velocity.x, left ? 3.5f : -3.5f, 0.01);
    EXPECT_NEAR(s->body->velocity.y, 0, 1e-4);
  }
  EXPECT_EQ(sides, (std::set<int>{0, 1}));
}

TEST(Saucers, ASaucerFliesClearOfItsOwnBoundAndIsRemovedAtTheFarOne) {
  test::World w;
  ASSERT_TRUE(w.loadText(saucerScene(3.5f)));
  auto& spawner = *w.behaviour<FlyingSaucer>("Saucers");
  w.frames(1);
  // The side is fixed by hand and the spawn called directly. Play is not running here, so the
  // timer adds no saucer of its own.
  spawner.rndomSpn = 0;
  spawner.SpnFlyingSaucer();  // starts inside the left bound's area
  ObjRef s = spawner.thisFlyingSaucer;
  // The collider starts switched off. The left bound covers x from -11 to -10, and a saucer born
  // at -10.5 with a live collider would meet its own bound at once. Half a second at 3.5 takes it
  // 1.75 units, to about -8.75, before the collider counts.
  w.frames(1);
  EXPECT_FALSE(s->collider->enabled);
  w.run(0.5);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->collider->enabled);
  EXPECT_GT(s->position().x, -9);
  // About 5.3 s after the spawn the saucer has flown 18.6 units and is near x = 8.1, short of the
  // right bound's edge at 10. The next 0.6 s would carry it to about 10.2, past that edge.
  w.run(4.8);
  ASSERT_TRUE(s);  // still crossing
  w.run(0.6);
  EXPECT_FALSE(s);  // reached the right bound

  // One that is still inside a bound when its area wakes up is removed then.
  spawner.rndomSpn = 1;
  // With no speed the saucer stays at 10.5, the middle of the right bound, and the two runs
  // bracket the half second at which its collider comes on.
  spawner.sped = 0;
  spawner.SpnFlyingSaucer();
  ObjRef parked = spawner.thisFlyingSaucer;
  w.run(0.45);
  EXPECT_TRUE(parked);
  w.run(0.1);
  EXPECT_FALSE(parked);
}

TEST(Saucers, ASlowSaucerIsStillCrossingWhenTheNextComes) {
  test::World w;
  // Spawned just inside the bounds at 1.2 units a second: over 15 s across.
  ASSERT_TRUE(w.loadText(saucerScene(1.2f, 9.3f)));
  w.S().AppManager.inPly = true;
  // Spawns fall at 15 s and 30 s. At 30.1 s the first saucer is 15.1 s old and near 9.3 - 1.2 *
  // 15.1 = -8.8 on the far side, or the mirror of that, still short of the bound's edge at 10.
  w.run(30.1);
  EXPECT_EQ(saucers(w).size(), 2u);
}

// The walls form a closed box: the top and bottom reach x = 3.2 and the sides reach y = 2.2, the
// outer faces of their neighbours, so the corners have no gap. The inner faces lie at 2.8 and 1.8.
const char* kZone = R"({"scene": "T", "objects": [
  {"name": "Left", "tag": "EnemyZone_Left", "position": [-3, 0], "body": {"type": "static"},
   "collider": {"size": [0.4, 4.4]}},
  {"name": "Right", "tag": "EnemyZone_Right", "position": [3, 0], "body": {"type": "static"},
   "collider": {"size": [0.4, 4.4]}},
  {"name": "Top", "tag": "EnemyZone_Top", "position": [0, 2], "body": {"type": "static"},
   "collider": {"size": [6.4, 0.4]}},
  {"name": "Bottom", "tag": "EnemyZone_Bottom", "position": [0, -2], "body": {"type": "static"},
   "collider": {"size": [6.4, 0.4]}},
  {"name": "Roamer", "template": "prf_Roamer", "position": [0, 0, 2]}
]})";

TEST(Roamer, WandersInsideItsZoneAndChangesCourseEveryFewSeconds) {
  test::World w;
  ASSERT_TRUE(w.loadText(kZone));
  Object* r = w.find("Roamer");
  auto& e = *r->get<EnmyCtrler>();
  w.frames(1);
  const std::set<std::pair<float, float>> table = {{-2, 0},  {2, 0}, {0, 2},  {0, -2},
                                                   {-2, -1}, {2, 1}, {-2, 1}, {2, -1}};
  EXPECT_TRUE(table.contains({e.curVect.x, e.curVect.y}));
  EXPECT_GE(e.nxtCgeDirc, 2);
  EXPECT_LE(e.nxtCgeDirc, 7);
  // The cast to int and back leaves only whole numbers equal, so the wait is a whole number of
  // seconds from 2 to 7.
  EXPECT_EQ(e.nxtCgeDirc, static_cast<float>(static_cast<int>(e.nxtCgeDirc)));
  int changes = 0;
  float lastTmr = 0;
  for (int i = 0; i < 60 * 60; ++i) {
    w.frames(1);
    // The timer only falls when a timed change resets it, so each drop counts as one change.
    if (e.cgeDircTmr < lastTmr) ++changes;
    lastTmr = e.cgeDircTmr;
    const Vec3 p = r->position();
    // The limits are the centre lines of the walls, not their inner faces, which leaves room for
    // slight overlap on contact but none for passing through.
    ASSERT_LT(std::abs(p.x), 3) << "frame " << i;
    ASSERT_LT(std::abs(p.y), 2) << "frame " << i;
  }
  // Over 60 s, waits of 7 s give 8 changes (60 / 7 in whole numbers) and waits of 2 s give 30;
  // mixed waits fall between.
  EXPECT_GE(changes, 60 / 7);
  EXPECT_LE(changes, 60 / 2);
}

TEST(Roamer, EachWallSendsItAwayOrAlongByItsOwnTable) {
  test::World w;
  ASSERT_TRUE(w.loadText(kZone));
  w.frames(1);
  auto& e = *w.find("Roamer")->get<EnmyCtrler>();
  struct Case {
    const char* wall;
    std::set<std::pair<float, float>> allowed;
  };
  // No course leads into the wall that was hit. The top and bottom also allow sliding along them,
  // while the side walls allow no purely vertical course, and straight up or down is in none of
  // the four lists.
  const Case cases[] = {
      {"Left", {{2, 1}, {2, 0}, {2, -1}}},
      {"Right", {{-2, 1}, {-2, 0}, {-2, -1}}},
      {"Top", {{2, -1}, {-2, -1}, {-2, 0}, {2, 0}}},
      {"Bottom", {{2, 1}, {-2, 1}, {-2, 0}, {2, 0}}},
  };
  for (const Case& c : cases) {
    std::set<std::pair<float, float>> seen;
    e.cgeDircTmr = 1.25f;
    // The handler is called directly, with no frames between, so nothing else changes the course.
    // A hundred calls are enough to see each allowed course, and comparing the sets catches both a
    // missing course and an extra one.
    for (int i = 0; i < 100; ++i) {
      e.onCollision(*w.find(c.wall));
      seen.insert({e.curVect.x, e.curVect.y});
    }
    EXPECT_EQ(seen, c.allowed) << c.wall;
    EXPECT_EQ(e.cgeDircTmr, 1.25f) << c.wall;  // a wall does not reset the timed change
  }
  const Vec2 before = e.curVect;
  e.onCollision(*w.find("Roamer"));  // anything else changes nothing
  EXPECT_EQ(e.curVect, before);

  // It faces the way it goes; straight up or down it keeps the sprite it showed last.
  Object* r = w.find("Roamer");
  e.cgeDircTmr = -100;  // no timed change meanwhile
  e.curVect = {2, 1};
  w.frames(2);
  EXPECT_EQ(r->sprite->picture, Picture::named("roamer_r"));
  e.curVect = {-2, 0};
  w.frames(2);
  EXPECT_EQ(r->sprite->picture, Picture::named("roamer_l"));
  e.curVect = {0, 2};
  w.frames(5);
  EXPECT_EQ(r->sprite->picture, Picture::named("roamer_l"));
}

TEST(TriggerSwitch, AnAreaBecomesATriggerAfterTwoSecondsAndCanTurnSolidAgain) {
  test::World w;
  ASSERT_TRUE(w.loadText(R"({"scene": "T", "objects": [
    {"name": "Gate", "body": {"type": "static"}, "collider": {"size": [1, 1]},
     "behaviours": [{"type": "setTrigger"}]}]})"));
  Object* g = w.find("Gate");
  w.run(1.95);
  EXPECT_FALSE(g->collider->trigger);
  w.run(0.1);
  EXPECT_TRUE(g->collider->trigger);
  // The behaviour is looked up by the name of its operation, and the operation is then run on it
  // through its type, so the test needs no C++ class for it.
  g->behaviourWithOp("TnOffTrig")->type().op("TnOffTrig")->call(*g->behaviourWithOp("TnOffTrig"));
  EXPECT_FALSE(g->collider->trigger);
}

}  // namespace
}  // namespace sv
