// The score panel: padded texts, the best score it stores, and refreshes only on request.
#include "core/ui_text_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/world.h"

namespace sv {
namespace {

// Each text starts as "?", so any digits a test finds in it were written by the behaviour. The
// behaviour refers to its four targets by object name, so the names in both places must match.
const char* kPanel = R"({"scene": "Panel", "objects": [
  {"name": "Score", "behaviours": [{"type": "UI_TextManager",
    "TEXT_presentScore": "Now", "TEXT_presentScore_shad": "NowShad",
    "TEXT_bestScore": "Best", "TEXT_bestScore_shad": "BestShad"}]},
  {"name": "Now", "text": {"text": "?"}}, {"name": "NowShad", "text": {"text": "?"}},
  {"name": "Best", "text": {"text": "?"}}, {"name": "BestShad", "text": {"text": "?"}}
]})";

struct Panel {
  test::World w;
  // The order is score, score shadow, best, best shadow, and the expected lists rely on it. Load
  // the scene first, since a failed find is dereferenced unchecked.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const char* n : {"Now", "NowShad", "Best", "BestShad"})
      out.push_back(w.find(n)->text->text);
    return out;
  }
};

// Six digits is a minimum width: 500 becomes "000500" while 1234567 is shown whole. A stored 900
// gives way to 1234, but 2000 outlasts a score of 500.
TEST(ScoreDisplayTest, ShowsPaddedScoresAndStoresANewBestAtCreation) {
  struct Case {
    int stored;  // -1: nothing stored
    int score;
    const char* now;
    const char* best;
    int storedAfter;
  } cases[] = {
      {-1, 0, "000000", "000000", 0},
      {900, 1234, "001234", "001234", 1234},
      {2000, 500, "000500", "002000", 2000},
      {0, 1234567, "1234567", "1234567", 1234567},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    Panel p;
    if (c.stored >= 0) p.w.store.set("TopScore", c.stored);
    // Score and request are in place before the scene loads, so the first frame must show this
    // score and also leave the request cleared.
    p.w.S().UI_TextManager.presScre = c.score;
    p.w.S().UI_TextManager.chckScreDisplay = true;
    ASSERT_TRUE(p.w.loadText(kPanel));
    p.w.frames(1);
    EXPECT_EQ(p.texts(), (std::vector<std::string>{c.now, c.now, c.best, c.best}));
    EXPECT_EQ(p.w.store.get("TopScore"), c.storedAfter);
    EXPECT_FALSE(p.w.S().UI_TextManager.chckScreDisplay);
  }
}

TEST(ScoreDisplayTest, RefreshesOnlyWhenAskedAndOnceForSeveralRequests) {
  Panel p;
  auto& ui = p.w.S().UI_TextManager;
  ASSERT_TRUE(p.w.loadText(kPanel));
  p.w.frames(1);

  ui.presScre = 40;  // points added without a request are not shown yet
  p.w.frames(3);
  EXPECT_EQ(p.texts()[0], "000000");
  EXPECT_EQ(p.w.store.get("TopScore"), 0);

  ui.presScre += 2;  // two hits in one frame, each raising the request
  ui.chckScreDisplay = true;
  ui.presScre += 3;
  ui.chckScreDisplay = true;
  p.w.frames(1);
  // The panel shows the running total, not the requested part: 40 + 2 + 3 = 45, including the 40
  // that came without a request.
  EXPECT_EQ(p.texts(), (std::vector<std::string>{"000045", "000045", "000045", "000045"}));
  EXPECT_FALSE(ui.chckScreDisplay);
  EXPECT_EQ(p.w.store.get("TopScore"), 45);
}

TEST(ScoreDisplayTest, DemoRunLeavesTheStoredBestAlone) {
  Panel p;
  // The demo flag must be up before the first frame, because that is when a better score would be
  // stored.
  p.w.S().demo = true;
  p.w.store.set("TopScore", 100);
  p.w.S().UI_TextManager.presScre = 250;
  ASSERT_TRUE(p.w.loadText(kPanel));
  p.w.frames(1);
  EXPECT_EQ(p.texts(), (std::vector<std::string>{"000250", "000250", "000100", "000100"}));
  EXPECT_EQ(p.w.store.get("TopScore"), 100);
}

}  // namespace
}  // namespace sv
