// Every stage's clear panel plays its own sting when it shows, and is silent until then.
#include <gtest/gtest.h>

#include "support/world.h"

namespace sv {
namespace {

TEST(StageClearSting, PlaysWhenThePanelShowsOnEveryStage) {
  for (const char* stage : {"Stage1", "Stage2", "Stage3", "Stage4", "Stage5", "Stage6"}) {
    SCOPED_TRACE(stage);
    test::World w;
    ASSERT_TRUE(w.load(stage));
    w.run(1.0);
    Object* sting = w.find("StageClearSting");
    ASSERT_NE(sting, nullptr);
    ASSERT_TRUE(sting->sound.has_value());
    EXPECT_EQ(sting->sound->clip, "stage_clear");
    EXPECT_FALSE(sting->sound->loop);
    EXPECT_FALSE(sting->activeInHierarchy()) << "heard before the stage is cleared";

    w.S().AppManager.STA_StgClr = true;
    w.frames(2);
    EXPECT_TRUE(sting->activeInHierarchy()) << "the panel showed without its sting";
  }
}

}  // namespace
}  // namespace sv
