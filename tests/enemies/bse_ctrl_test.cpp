#include "enemies/bse_ctrl.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/world.h"

namespace sv::test {
namespace {

// Bounds at x = -4 and 4 (a spacing of 2), the height marker at y = -3 with an offset of 0.5;
// the bases authored out of order at y = 1. `bases` lists the bseCtrl fields that are set.
std::string baseScene(const std::string& bases, bool bothBounds = true) {
  return R"({"scene": "T", "objects": [
    {"name": "Layout", "behaviours": [{"type": "bseCtrl", "posit0": "P", "yOffst": 0.5, )" +
         bases + R"(}]},
    {"name": "P", "position": [0, -3, 0]},
    {"name": "L", "tag": "L_Bnd", "position": [-4, 0, 0]},
    {"name": "R", "tag": ")" +
         (bothBounds ? "R_Bnd" : "Other") + R"(", "position": [4, 0, 0]},
    {"name": "B0", "position": [10, 1, 0], "children": [{"name": "Piece", "tag": "Bse"}]},
    {"name": "B1", "position": [-7, 1, 0]},
    {"name": "B2", "position": [0.5, 1, 0]},
    {"name": "B3", "position": [3, 1, 0]}]})";
}

const char* kAll = R"("bse0": "B0", "bse1": "B1", "bse2": "B2", "bse3": "B3")";

TEST(BseCtrlTest, BasesGoOneSpacingRightOfTheBoundOrOfWhereTheirNeighbourWasAuthored) {
  World w;
  ASSERT_TRUE(w.loadText(baseScene(kAll)));
  w.frames(1);
  EXPECT_FLOAT_EQ(w.behaviour<bseCtrl>("Layout")->bndDiff, 2);
  // bse0 from the left bound; each of the others from its neighbour's authored x.
  const float want[] = {-4 + 2, 10 + 2, -7 + 2, 0.5f + 2};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Vec3 p = w.find("B" + std::to_string(i))->position();
    EXPECT_FLOAT_EQ(p.x, want[i]);
    EXPECT_FLOAT_EQ(p.y, -2.5f);
  }
  EXPECT_EQ(w.find("Piece")->position(), (Vec3{-2, -2.5f, 0}));  // a base moves as a whole
}

TEST(BseCtrlTest, MissingBoundsOrBasesLeaveTheRestWhereItCanBeWorkedOut) {
  struct Case {
    const char* name;
    std::string bases;
    bool bothBounds;
    float want[4];  // x of B0..B3 afterwards
  };
  const Case cases[] = {
      {"no right bound", kAll, false, {10, -7, 0.5f, 3}},
      {"second base missing",
       R"("bse0": "B0", "bse2": "B2", "bse3": "B3")",
       true,
       {-2, -7, 0.5f, 2.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    ASSERT_TRUE(w.loadText(baseScene(c.bases, c.bothBounds)));
    w.frames(1);
    for (int i = 0; i < 4; ++i)
      EXPECT_FLOAT_EQ(w.find("B" + std::to_string(i))->position().x, c.want[i]) << "base " << i;
  }
}

}  // namespace
}  // namespace sv::test
