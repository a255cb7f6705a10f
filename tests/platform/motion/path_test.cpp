// Paths and their riders: the curve and its distances, the follower's own fractions, riding
// with turns at the ends and laps of closed paths, marks that call operations, nodes, and the
// loader's paths, nodes and path components.
#include "platform/motion/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/world.h"

namespace sv {
namespace {

// Counts the path marks that reach it.
struct PathProbe : Behaviour {
  int bumps = 0;
  void Bump() { ++bumps; }
  static void describe(Describer<PathProbe>& d) { d.op("Bump", &PathProbe::Bump); }
};

// Three paths meeting at "Hub" (0, 0): A runs in from the left and ends there, B leaves it up
// to the right, C runs in from the lower right and ends there, so A and C point against each
// other at the hub.
const char* kNetwork = R"({"scene": "Paths",
  "paths": [
    {"name": "A", "points": [[-6, 0], [-3, 0], [0, 0]], "events": [{"at": 0.5, "op": "Bump"}]},
    {"name": "B", "points": [[0, 0], [3, 1], [6, 2]]},
    {"name": "C", "points": [[6, -2], [3, -1], [0, 0]]},
    {"name": "Loop", "points": [[0, 0], [4, 0], [4, 4], [0, 4]], "closed": true}
  ],
  "nodes": [
    {"name": "Hub", "connections": [{"path": "A", "point": 2}, {"path": "B", "point": 0},
                                    {"path": "C", "point": 2}]},
    {"name": "Corner", "connections": [{"path": "Loop", "point": 0}]}
  ],
  "objects": [
    {"name": "Rider", "position": [0, 0, 7], "path": {"follow": "A", "speed": 3},
     "behaviours": [{"type": "PathProbe"}]},
    {"name": "Lapper", "path": {"follow": "Loop", "speed": 8}, "behaviours": [{"type": "PathProbe"}]}
  ]})";

class PathTest : public ::testing::Test {
 protected:
  PathTest() {
    w.reg.add<PathProbe>("PathProbe");
    EXPECT_TRUE(w.loadText(kNetwork));
    rider = w.find("Rider");
  }
  PathFollower& follower(const char* name = "Rider") { return *w.find(name)->path(); }
  test::World w;
  Object* rider = nullptr;
};

TEST(PathCurve, DistancesFractionsAndTangents) {
  // Points along a line: the curve stays on it and its length is the line's.
  Path line("Line", {{0, 0}, {2, 0}, {6, 0}});
  EXPECT_NEAR(line.length(), 6, 1e-3);
  EXPECT_NEAR(line.fractionOfPoint(0), 0, 1e-6);
  EXPECT_NEAR(line.fractionOfPoint(1), 2.0 / 6, 1e-3);
  EXPECT_NEAR(line.fractionOfPoint(2), 1, 1e-6);
  EXPECT_NEAR(line.fractionOfPoint(9), 1, 1e-6);  // past the last point: the last point
  EXPECT_NEAR(line.pointAt(0.5f).x, 3, 1e-2);
  EXPECT_NEAR(line.lengthBetween(0.75f, 0.25f), 3, 1e-3);
  EXPECT_NEAR(line.tangentAtPoint(0).x, 1, 1e-6);
  EXPECT_NEAR(line.tangentAtPoint(2).x, 1, 1e-6);

  // A bend: the curve runs through every control point, and longer than the chords.
  Path bend("Bend", {{0, 0}, {2, 2}, {4, 0}});
  EXPECT_GT(bend.length(), 2 * std::sqrt(8.0f));
  const Vec2 top = bend.pointAt(bend.fractionOfPoint(1));
  EXPECT_NEAR(top.x, 2, 1e-3);
  EXPECT_NEAR(top.y, 2, 1e-3);
  EXPECT_NEAR(bend.tangentAtPoint(1).x, 1, 1e-6);  // level at the top
  EXPECT_NEAR(bend.tangentAtPoint(2).y, -std::sqrt(0.5f), 1e-5);

  // Too few points for a curve: everything is at the one point, nothing divides by zero.
  Path dot("Dot", {{1, 1}});
  EXPECT_EQ(dot.length(), 0);
  EXPECT_EQ(dot.fractionOfPoint(0), 0);
  EXPECT_EQ(dot.pointAt(0.7f), (Vec2{1, 1}));
  EXPECT_EQ(dot.tangentAtPoint(0), (Vec2{}));
}

TEST_F(PathTest, OwnFractionsUnderAClip) {
  PathFollow how;
  auto net = std::make_shared<PathNetwork>();
  net->paths.emplace_back("Line", std::vector<Vec2>{{0, 0}, {4, 0}, {8, 0}});
  how.network = net;
  how.follow = "Line";
  how.clipFrom = 0.25f;
  how.clipTo = 0.75f;
  how.start = 0.5f;
  Object& o = w.game->createObject("Clipped");
  PathFollower f(o, how);
  EXPECT_NEAR(o.position().x, 4, 1e-2);  // placed at once
  EXPECT_NEAR(f.toWhole(0), 0.25f, 1e-6);
  EXPECT_NEAR(f.toWhole(1), 0.75f, 1e-6);
  EXPECT_NEAR(f.toClipped(0.5f), 0.5f, 1e-6);
  EXPECT_NEAR(f.toClipped(net->paths[0].fractionOfPoint(2)), 1.5f, 1e-3);  // outside the clip
  // The clip is 4 units long: travelling 1 unit moves the own fraction by a quarter.
  EXPECT_NEAR(f.travel(0.5f, 1, PathDirection::Forward), 0.75f, 1e-3);
  EXPECT_NEAR(f.travel(0.5f, 1, PathDirection::Backward), 0.25f, 1e-3);
  EXPECT_EQ(f.travel(0.5f, 10, PathDirection::Forward), 1);  // an open path stops at its ends
  EXPECT_EQ(f.travel(0.5f, 10, PathDirection::Backward), 0);
  // The rider turns round at the end of its clip, not of the path.
  f.speed = 4;
  f.advance(*w.game, 0.75f);
  EXPECT_EQ(f.direction, PathDirection::Backward);
  EXPECT_NEAR(o.position().x, 5, 1e-2);
}

TEST_F(PathTest, RidesAtItsSpeedFiresMarksAndTellsNodes) {
  std::vector<std::pair<std::string, int>> told;
  follower().onNode([&](const std::vector<NodePassed>& passed) {
    for (const NodePassed& p : passed) told.emplace_back(p.node->name, p.point);
  });
  auto& probe = *rider->get<PathProbe>();
  EXPECT_NEAR(rider->position().x, -6, 1e-3);  // placed at the start when created
  EXPECT_EQ(rider->position().z, 7);           // its depth is its own
  w.run(0.5);
  EXPECT_NEAR(rider->position().x, -4.5, 0.05);  // 3 units a second along the curve
  EXPECT_EQ(probe.bumps, 0);
  w.run(1.0);
  EXPECT_EQ(probe.bumps, 1);  // the mark at the middle
  EXPECT_TRUE(told.empty());
  w.run(1.0);
  // At the hub: told once, with the point of A it sits on; with nobody switching paths the
  // rider turns back and passes the middle mark again.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], (std::pair<std::string, int>{"Hub", 2}));
  EXPECT_EQ(follower().direction, PathDirection::Backward);
  EXPECT_NEAR(rider->position().x, -1.5, 0.05);
  w.run(0.6);
  EXPECT_EQ(probe.bumps, 2);
  // Time stopped: nothing moves.
  const Vec3 at = rider->position();
  w.game->time().timeScale = 0;
  w.frames(10);
  EXPECT_EQ(rider->position(), at);
}

TEST_F(PathTest, SwitchingPathsInsideANodeHandlerRidesOnThere) {
  // A handler that moves the rider onto B at the hub: the rest of the frame's ride goes on B.
  PathFollower& f = follower();
  f.onNode([&](const std::vector<NodePassed>&) {
    f.setPath("B");
    f.setFraction(0);
  });
  f.setFraction(0.99f);
  f.advance(*w.game, 0.5f);  // 1.5 units: about 0.12 to the hub, the rest along B
  EXPECT_EQ(f.path()->name(), "B");
  EXPECT_NEAR(f.fraction() * f.path()->length(), 1.5f - 0.01f * 6, 0.02f);
  EXPECT_EQ(f.direction, PathDirection::Forward);
  EXPECT_GT(rider->position().x, 1);
  EXPECT_FALSE(f.setPath("Nowhere"));
  EXPECT_EQ(f.path()->name(), "B");
}

TEST_F(PathTest, AClosedPathGoesRoundAndPassesItsStartNodeOncePerLap) {
  PathFollower& f = follower("Lapper");
  int laps = 0;
  f.onNode([&](const std::vector<NodePassed>& p) { laps += static_cast<int>(p.size()); });
  const float lap = f.path()->length();
  EXPECT_NEAR(f.travel(0.9f, lap * 0.2f, PathDirection::Forward), 0.1f, 1e-3);
  EXPECT_NEAR(f.travel(0.1f, lap * 0.2f, PathDirection::Backward), 0.9f, 1e-3);
  w.run(lap / 8 * 2.5);
  EXPECT_EQ(laps, 2);
  EXPECT_NEAR(f.fraction(), 0.5f, 0.02f);
  EXPECT_EQ(f.direction, PathDirection::Forward);
  // Backward, it passes the start again on the way round.
  f.reverse();
  w.run(lap / 8 * 0.6);
  EXPECT_EQ(laps, 3);
}

TEST(PathLoader, RefusesBadPathsNodesAndComponents) {
  struct Case {
    const char* scene;
    const char* says;
  };
  const Case cases[] = {
      {R"("paths": [{"name": "A", "points": [[0, 0]]}])", "two or more"},
      {R"("paths": [{"name": "A", "points": [[0, 0], [1, 0]]}, {"name": "A", "points": [[0, 0], [1, 0]]}])",
       "a second path of this name"},
      {R"("paths": [{"name": "A", "points": [[0, 0], [1, 0]], "events": [{"at": 1.5, "op": "chgSped"}]}])",
       "a fraction from 0 to 1"},
      {R"("paths": [{"name": "A", "points": [[0, 0], [1, 0]], "events": [{"at": 0.5, "op": "chgSpeed"}]}])",
       "no behaviour has an operation 'chgSpeed' (did you mean 'chgSped'?)"},
      {R"("paths": [{"name": "A", "points": [[0, 0], [1, 0]]}],
          "nodes": [{"name": "N", "connections": [{"path": "Z", "point": 0}]}])",
       "node 'N', field 'path': no path named 'Z'"},
      {R"("paths": [{"name": "A", "points": [[0, 0], [1, 0]]}],
          "nodes": [{"name": "N", "connections": [{"path": "A", "point": 2}]}])",
       "a point of path 'A' from 0 to 1"},
      {R"("paths": [{"name": "A", "points": [[0, 0], [1, 0]]}],
          "objects": [{"name": "O", "path": {"follow": "B"}}])",
       "object 'O', component 'path', field 'follow': no path named 'B'"},
      {R"("paths": [{"name": "A", "points": [[0, 0], [1, 0]]}],
          "objects": [{"name": "O", "path": {"follow": "A", "clip": [0.6, 0.2]}}])",
       "0 <= from < to <= 1"},
  };
  for (const Case& c : cases) {
    test::World w;
    LoadError err;
    auto parsed =
        w.content->parseScene(std::string(R"({"scene": "Bad", )") + c.scene + "}", "bad.json", err);
    EXPECT_FALSE(parsed) << c.scene;
    EXPECT_NE(err.message.find(c.says), std::string::npos) << err.message;
  }
  test::World w;
  LoadError err;
  EXPECT_FALSE(w.content->parseTemplate(R"({"path": {"follow": "A"}})", "prf_Rides", err));
  EXPECT_NE(err.message.find("paths belong to a scene"), std::string::npos) << err.message;
}

}  // namespace
}  // namespace sv
