// The path rider: its choice at a junction, the switch onto the new path (turning round where
// the new path runs the other way), the speed marks and its trail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enemies/boss_mgr.h"
#include "support/world.h"

namespace sv {
namespace {

// Three paths meet at "Hub" (0, 0): A comes in from the left and ends there, B leaves it up to
// the right, C comes in from the lower right and ends there, so C runs against A at the hub.
// B ends at "End", a node of one path only. D runs straight down through C's middle point,
// where "Cross" joins them.
const char* kRiderScene = R"({"scene": "T",
  "paths": [
    {"name": "A", "points": [[-6, 0], [-3, 0], [0, 0]], "events": [{"at": 0.25, "op": "chgSped"}]},
    {"name": "B", "points": [[0, 0], [3, 1], [6, 2]]},
    {"name": "C", "points": [[6, -2], [3, -1], [0, 0]]},
    {"name": "D", "points": [[3, 2], [3, -1], [3, -4]]}
  ],
  "nodes": [
    {"name": "Hub", "connections": [{"path": "A", "point": 2}, {"path": "B", "point": 0},
                                    {"path": "C", "point": 2}]},
    {"name": "End", "connections": [{"path": "B", "point": 2}]},
    {"name": "Cross", "connections": [{"path": "C", "point": 1}, {"path": "D", "point": 1}]}
  ],
  "objects": [
    {"name": "Rider", "template": "prf_Rider", "position": [0, 0, 5],
     "path": {"follow": "A", "speed": 2, "start": 0.5},
     "behaviours": [{"type": "Boss_Mgr", "minSped": 7, "maxSped": 8}]}
  ]})";

// A seed whose first pick from 0 to n - 1 is the wanted one.
uint64_t seedPicking(int wanted, int n) {
  for (uint64_t s = 1;; ++s) {
    Random r(s);
    if (r.range(0, n) == wanted) return s;
  }
}

class RiderTest : public ::testing::Test {
 protected:
  RiderTest() {
    w.log.setDebug(true);  // the rider's junction and speed lines are debug lines
    EXPECT_TRUE(w.loadText(kRiderScene));
    rider = w.find("Rider");
    mgr = rider->get<Boss_Mgr>();
    w.frames(1);
  }
  PathFollower& f() { return *rider->path(); }
  const PathNode& hub() { return *f().network()->node("Hub"); }
  // Puts the rider on a path just past a point, as if it had run through it.
  void justPast(const char* path, int point, float by, PathDirection d) {
    f().setPath(path);
    f().direction = d;
    f().setFraction(f().travel(f().toClipped(f().path()->fractionOfPoint(point)), by, d));
  }
  test::World w;
  Object* rider = nullptr;
  Boss_Mgr* mgr = nullptr;
};

TEST_F(RiderTest, AtAJunctionItTakesAnotherConnectionNeverTheOneItCameBy) {
  struct Case {
    const char* path;
    int point;
    PathDirection dir;
    int pick;
    const char* onto;
  };
  const Case cases[] = {
      {"B", 0, PathDirection::Backward, 1, "C"},  // came by 1, picked 1: the next one, 2
      {"C", 2, PathDirection::Forward, 2, "A"},   // came by 2, picked 2: wraps round to 0
      {"A", 2, PathDirection::Forward, 1, "B"},   // a pick that differs is taken as it is
      {"A", 2, PathDirection::Forward, 2, "C"},
  };
  // Without debug lines a junction writes nothing.
  w.log.setDebug(false);
  mgr->OnNode({{&hub(), 2}});
  EXPECT_FALSE(w.log.contains("Reached node"));
  w.log.setDebug(true);
  for (const Case& c : cases) {
    justPast(c.path, c.point, 0, c.dir);
    w.game->random().seed(seedPicking(c.pick, 3));
    mgr->OnNode({{&hub(), c.point}});
    EXPECT_EQ(f().path()->name(), c.onto) << c.path << " pick " << c.pick;
  }
  EXPECT_TRUE(w.log.contains("Reached node Hub connected at point 2"));

  // A node of one path is only noted.
  justPast("B", 2, 0, PathDirection::Forward);
  mgr->OnNode({{f().network()->node("End"), 2}});
  EXPECT_EQ(f().path()->name(), "B");
  EXPECT_TRUE(w.log.contains("Reached node End connected at point 2"));
}

TEST_F(RiderTest, ItKeepsTheDistanceRunPastTheNodeAndTurnsRoundWhereTheNewPathRunsBack) {
  // At "Cross", C heads left and a little up while D heads down: against each other.
  struct Case {
    const char* from;
    PathDirection was;
    const char* onto;
    PathDirection now;
    Vec2 at;  // 0.4 from (3, -1) along the new path
  };
  const Case cases[] = {
      // Down D past the node, onto C: turns round, back along C toward its start.
      {"D", PathDirection::Forward, "C", PathDirection::Backward, {3.38f, -1.13f}},
      // Along C past the node, onto D: turns round and goes up D.
      {"C", PathDirection::Forward, "D", PathDirection::Backward, {3, -0.6f}},
      // Back along C (away from the hub), onto D: runs the same way as D, so on down it.
      {"C", PathDirection::Backward, "D", PathDirection::Forward, {3, -1.4f}},
  };
  for (const Case& c : cases) {
    justPast(c.from, 1, 0.4f, c.was);
    mgr->SwitchSpline({c.from, 1}, {c.onto, 1});
    EXPECT_EQ(f().path()->name(), c.onto);
    EXPECT_EQ(f().direction, c.now) << c.from << " onto " << c.onto;
    EXPECT_NEAR(rider->position().x, c.at.x, 0.03) << c.from << " onto " << c.onto;
    EXPECT_NEAR(rider->position().y, c.at.y, 0.03) << c.from << " onto " << c.onto;
  }
  // From A's end onto B's start: the same way round, on it goes from the hub.
  justPast("A", 2, 0, PathDirection::Forward);
  mgr->SwitchSpline({"A", 2}, {"B", 0});
  EXPECT_EQ(f().direction, PathDirection::Forward);
  EXPECT_NEAR(f().fraction(), 0, 1e-4);
}

TEST_F(RiderTest, RidingThroughTheHubItSwitchesOnItsOwn) {
  f().speed = 2;
  std::vector<std::string> paths;
  for (int i = 0; i < 60 * 20; ++i) {
    w.frames(1);
    const std::string& now = f().path()->name();
    if (paths.empty() || paths.back() != now) paths.push_back(now);
    // The rider never leaves the drawn network: every point of it lies within these bounds.
    ASSERT_LE(std::abs(rider->position().x), 6.01f);
    ASSERT_LE(std::abs(rider->position().y), 4.01f);
  }
  EXPECT_GE(paths.size(), 3u);
  for (size_t i = 1; i < paths.size(); ++i) EXPECT_NE(paths[i], paths[i - 1]);
}

TEST_F(RiderTest, SpeedMarksDrawANewSpeedAndTheTrailShowsOnlyAboveSix) {
  Object* trail = w.find("RiderTrail");
  EXPECT_FALSE(trail->activeSelf());  // hidden at the start
  auto puffs = [&] {
    int n = 0;
    for (auto& o : w.game->objects())
      if (o->sprite && o->sprite->picture == Picture::named("trail")) ++n;
    return n;
  };
  // The rider starts halfway along A going forward; send it back over the mark at a quarter.
  f().direction = PathDirection::Backward;
  w.run(1.0);
  EXPECT_TRUE(w.log.contains("CHANGE SPEED"));
  EXPECT_GE(f().speed, 7);
  EXPECT_LE(f().speed, 8);
  w.frames(1);
  EXPECT_TRUE(trail->activeSelf());
  w.run(0.2);
  EXPECT_GT(puffs(), 0);

  f().speed = 6;  // exactly 6 hides it, and it stops leaving puffs
  w.frames(1);
  EXPECT_FALSE(trail->activeSelf());
  w.run(0.5);  // the puffs left fade away and none come
  EXPECT_EQ(puffs(), 0);
  f().speed = 6.5f;
  w.frames(2);
  EXPECT_TRUE(trail->activeSelf());
  EXPECT_GT(puffs(), 0);  // at once when shown again
}

TEST_F(RiderTest, SwitchedOffItNoLongerAnswersNodes) {
  rider->setActive(false);
  justPast("A", 2, 0, PathDirection::Forward);
  f().setFraction(0.99f);
  f().advance(*w.game, 0.1f);  // through the hub by hand
  EXPECT_EQ(f().path()->name(), "A");
  rider->setActive(true);
  f().setFraction(0.99f);
  f().direction = PathDirection::Forward;
  f().advance(*w.game, 0.1f);
  EXPECT_NE(f().path()->name(), "A");
}

}  // namespace
}  // namespace sv
