// The layout at the window's shape (22.5 x 10.5 units): buttons sit inside the panels they
// belong to, the name entry hides the game-over panel under it, the boss and the saucers fly
// under the score bar and its boss meter, and the settings' column heads have a row of their own.
// Sizes come from the generated pictures (16 pixels a unit), as the renderer draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "../support/world.h"
#include "frontend/name_entry.h"

namespace sv {
namespace {

struct Box {
  float left, right, bottom, top;
  bool inside(const Box& o, float margin) const {
    return left >= o.left + margin && right <= o.right - margin && bottom >= o.bottom + margin &&
           top <= o.top - margin;
  }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "[" << b.left << ".." << b.right << " x " << b.bottom << ".." << b.top << "]";
}

class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(std::string(SV_GEN_DIR) + "/sprites/index.json");
    ASSERT_TRUE(in) << "build the content first";
    pictures = nlohmann::json::parse(in);
  }
  static Box around(const Object& o, Vec2 size) {
    const Vec3 p = o.position(), s = o.worldScale();
    const float hw = 0.5f * size.x * s.x, hh = 0.5f * size.y * s.y;
    return {p.x - hw, p.x + hw, p.y - hh, p.y + hh};
  }
  Vec2 pictureSize(const std::string& name) {
    const auto& e = pictures.at(name);
    return {e.at("w").get<float>() / 16, e.at("h").get<float>() / 16};
  }
  Box sprite(const std::string& name) {
    Object* o = w.find(name);
    EXPECT_TRUE(o && o->sprite) << name;
    if (!o || !o->sprite) return {};
    return around(*o, pictureSize(o->sprite->picture.name()));
  }
  Box button(const std::string& name) {
    Object* o = w.find(name);
    EXPECT_TRUE(o && o->button) << name;
    return o && o->button ? around(*o, o->button->size) : Box{};
  }
  // A panel's frame is drawn this far inside its picture's edge.
  static constexpr float kFrame = 0.15f;

  test::World w;
  nlohmann::json pictures;
};

TEST_F(Layout, ButtonsSitInsideTheirPanels) {
  ASSERT_TRUE(w.load("Stage1"));
  w.frames(2);
  EXPECT_TRUE(button("BtnPauseSettings").inside(sprite("PausePanel"), kFrame))
      << button("BtnPauseSettings") << " in " << sprite("PausePanel");
  for (const char* b : {"BtnWatchRun", "BtnPlayAgain", "BtnToTitle"})
    EXPECT_TRUE(button(b).inside(sprite("GameOverBack"), kFrame))
        << b << " " << button(b) << " in " << sprite("GameOverBack");
  // The world board's word on the run, under WATCH, is on the panel too (a line 0.3 high).
  Object* status = w.find("WorldStatus");
  ASSERT_NE(status, nullptr);
  const Box line = around(*status, {6, 0.3f});
  EXPECT_TRUE(line.inside(sprite("GameOverBack"), kFrame))
      << line << " in " << sprite("GameOverBack");
  EXPECT_LT(line.top, button("BtnWatchRun").bottom);

  ASSERT_TRUE(w.load("LeaderBoard"));
  w.frames(2);
  for (int r = 0; r < 10; ++r) {
    const std::string b = "BoardWatch" + std::to_string(r);
    EXPECT_TRUE(button(b).inside(sprite("BoardPanel"), kFrame))
        << b << " " << button(b) << " in " << sprite("BoardPanel");
    // Its word is as tall as the rows' own text, not a footnote.
    Object* t = w.find(b + "Text");
    ASSERT_TRUE(t && t->text);
    EXPECT_GE(t->text->size * t->worldScale().y, 0.3f) << b;
  }
}

TEST_F(Layout, TheNameEntryHasItsOwnPanelOverTheWholeGameOverPanel) {
  ASSERT_TRUE(w.load("Stage1"));
  w.frames(2);
  Object* over = w.find("GameOver");
  ASSERT_NE(over, nullptr);
  over->localPosition = w.find("PanelRest")->position();
  over->setActive(true);
  ASSERT_TRUE(openNameEntry(*w.game));
  w.frames(2);
  const Box back = sprite("GameOverBack"), cover = sprite("NameEntryBack");
  EXPECT_TRUE(back.inside(cover, 0)) << back << " under " << cover;
  Object* solid = w.find("NameEntryBack");
  ASSERT_TRUE(solid && solid->sprite);
  EXPECT_EQ(solid->sprite->color.a, 1.0f) << "nothing of the panel under it shows through";
  Object* frame = w.find("NameEntryFrame");
  ASSERT_TRUE(frame && frame->sprite) << "a framed panel of its own";
  EXPECT_EQ(frame->sprite->picture.name(), "panel");
  EXPECT_TRUE(sprite("NameEntryBack").inside(sprite("NameEntryFrame"), 0));
}

TEST_F(Layout, TheBossAndTheSaucersFlyUnderTheScoreBarAndItsBossMeter) {
  ASSERT_TRUE(w.load("Stage6"));
  w.frames(2);
  const Box bar = sprite("HudBar");
  Object* meter = w.find("BossMeter");
  ASSERT_TRUE(meter && meter->slider);
  EXPECT_TRUE(around(*meter, meter->slider->size).inside(bar, 0))
      << "the meter " << around(*meter, meter->slider->size) << " on the bar " << bar;
  const Vec2 boss = pictureSize("boss");
  const float bossScale = w.game->findWithTag("Boss")->worldScale().y;
  for (const char* p : {"BossPos0", "BossPos1", "BossPos2", "BossPos3", "BossPos4", "BossPos5",
                        "BossPos6", "BossPos7", "BossEntry"}) {
    Object* at = w.find(p);
    ASSERT_NE(at, nullptr) << p;
    EXPECT_LE(at->position().y + 0.5f * boss.y * bossScale, bar.bottom) << "the boss at " << p;
  }
  const Vec2 saucer = pictureSize("saucer");
  for (const char* p : {"SaucerLeft", "SaucerRight"})
    EXPECT_LE(w.find(p)->position().y + 0.5f * saucer.y * 1.25f, bar.bottom) << p;
}

TEST_F(Layout, TheSettingsColumnHeadsHaveARowOfTheirOwn) {
  ASSERT_TRUE(w.load("Title_New_Grn"));
  w.frames(2);
  Object* b = w.find("BtnSettings");
  ASSERT_NE(b, nullptr);
  w.game->input().pressButton(*b);
  w.game->input().releaseButton(*b);
  w.frames(3);
  Object* head = w.find("SettingsHead_0");
  ASSERT_NE(head, nullptr);
  // The nearest row labels over and under the heads. Texts are centred on their position; a
  // row's text is 0.34 high, the heads' about 0.26.
  const float h = head->position().y;
  float above = 99, below = -99;
  for (int r = 0; r < 20; ++r)
    if (Object* l = w.find("SettingsLabel_" + std::to_string(r))) {
      const float y = l->position().y;
      if (y > h) above = std::min(above, y);
      if (y < h) below = std::max(below, y);
    }
  EXPECT_GE(above - h, 0.45f) << "room under the row above";
  EXPECT_GE(h - below, 0.4f) << "room over the row below";
  EXPECT_GE(head->text->size, 0.25f);
}

}  // namespace
}  // namespace sv
