// The real stages, run headless with the real content: a kill shows on the score panel, a shot
// ship comes back, the last kill clears the stage into the next one with the run carried over,
// and an alien reaching a base ends the run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/world.h"

namespace sv {
namespace {

constexpr const char* kAlienTags[] = {"Alien0", "Alien1", "Alien2"};

class StageScenario : public ::testing::Test {
 protected:
  // Loads a stage and runs its opening wait: the formation has slid in and play has begun.
  void startPlay(const std::string& stage = "Stage1") {
    ASSERT_TRUE(w.load(stage));
    w.run(3.6);
    ASSERT_TRUE(w.S().AppManager.inPly);
    ASSERT_NE(ship(), nullptr);
  }

  Object* ship() { return w.game->findWithTag("Player"); }

  int aliens() {
    int n = 0;
    for (const char* t : kAlienTags) n += w.count(t);
    return n;
  }

  std::string text(const std::string& name) {
    Object* o = w.find(name);
    return o && o->text ? o->text->text : std::string("<no text '") + name + "'>";
  }

  bool shown(const std::string& name) {
    Object* o = w.find(name);
    return o && o->activeSelf();
  }

  TemplateRef templ(const std::string& name) {
    LoadError err;
    TemplateRef t = w.content->templ(name, err);
    EXPECT_TRUE(t) << err.message;
    return t;
  }

  // Removes every alien but the one named.
  void destroyAliensBut(const std::string& keep) {
    std::vector<Object*> list;
    for (const char* t : kAlienTags) {
      w.game->findAllWithTag(t, list);
      for (Object* a : list)
        if (a->name != keep) w.game->destroy(*a);
    }
  }

  test::World w;
};

TEST_F(StageScenario, BothStagesLoadWithTheirFormationBasesAndPanelsHidden) {
  struct Case {
    const char* stage;
    int aliens;
    bool first;
  };
  for (const Case& c : {Case{"Stage1", 55, true}, Case{"Stage2", 66, false}}) {
    SCOPED_TRACE(c.stage);
    ASSERT_TRUE(w.load(c.stage));
    w.frames(1);
    EXPECT_EQ(aliens(), c.aliens);
    EXPECT_EQ(w.S().AlnWveMan.AlnCnt, c.aliens);
    EXPECT_GE(w.count("Bse"), 60);
    EXPECT_EQ(w.count("L_Bnd"), 1);
    EXPECT_EQ(w.count("R_Bnd"), 1);
    EXPECT_EQ(w.count("Floor"), 1);
    EXPECT_FALSE(shown("StageClear"));
    EXPECT_FALSE(shown("GameOver"));
    EXPECT_EQ(w.S().AppManager.STA_isFstStg, c.first);
    // The formation waits out of sight and slides down to its entry height.
    EXPECT_GT(w.find("Alien_0_0")->position().y, 5.25f);
    w.run(3.2);
    const float top = w.find("Alien_0_0")->position().y;
    EXPECT_LT(top, 4.0f);
    EXPECT_GT(top, 2.5f);
  }
}

TEST_F(StageScenario, AShotKillsTheAlienAboveTheShipAndTheScorePanelShowsIt) {
  startPlay();
  ASSERT_NEAR(ship()->position().x, 0, 0.01);
  w.game->input().tapKey("space");
  w.run(1.0);

  // The lowest alien of the middle column is a squid, worth 1.
  EXPECT_EQ(w.find("Alien_4_5"), nullptr);
  EXPECT_EQ(aliens(), 54);
  EXPECT_EQ(w.S().AlnWveMan.AlnCnt, 54);
  EXPECT_EQ(w.S().UI_TextManager.presScre, 1);
  for (const char* t : {"ScoreText", "ScoreTextShad", "BestText", "BestTextShad"})
    EXPECT_EQ(text(t), "000001") << t;
  EXPECT_EQ(w.store.get("TopScore"), 1);
  // The ship may fire again.
  EXPECT_TRUE(w.S().Plyer_Contrl.cnFre);
}

TEST_F(StageScenario, TheFiveShipsShotsFlyAtFourSixFiveSixSeven) {
  const float ratio[5] = {4, 6, 5, 6, 7};
  float base = 0;
  for (int ship = 0; ship < 5; ++ship) {
    SCOPED_TRACE(ship);
    w.store.set("ShipSlec", ship);
    ASSERT_TRUE(w.load("Stage1"));
    w.run(0.5);
    ASSERT_NE(this->ship(), nullptr);
    EXPECT_EQ(this->ship()->sprite->picture, Picture::named("ship" + std::to_string(ship)));
    w.game->input().tapKey("space");
    w.frames(3);
    std::vector<Object*> shots;
    w.game->findAllWithTag("NormalBllt", shots);
    ASSERT_FALSE(shots.empty());
    const float speed = shots.front()->body->velocity.y;
    for (Object* s : shots) EXPECT_FLOAT_EQ(s->body->velocity.y, speed);
    if (ship == 0) {
      base = speed / ratio[0];
      EXPECT_GT(speed, 12.0f);
      EXPECT_LT(speed, 16.0f);
    }
    EXPECT_NEAR(speed, base * ratio[ship], 0.01f * speed);
  }

  // Ship 0's triple, quad and power shots fly as fast as its normal one, the tilted ones along
  // their tilt.
  w.store.set("ShipSlec", 0);
  ASSERT_TRUE(w.load("Stage1"));
  w.frames(1);
  struct Shot {
    const char* templ;
    float tilt;
  };
  for (const Shot& s :
       {Shot{"prf_NrmlBllt", 0}, Shot{"prf_MF_Bull45", 25}, Shot{"prf_MF_Bull315", 335},
        Shot{"prf_QF_Bull0", 0}, Shot{"prf_QF_Bull3", 0}, Shot{"prf_PB_Bull", 0}}) {
    SCOPED_TRACE(s.templ);
    Object* b = w.game->instantiate(templ(s.templ), {0, -1, 1}, s.tilt);
    ASSERT_NE(b, nullptr);
    w.frames(2);
    ASSERT_TRUE(b->body);
    const Vec2 v = b->body->velocity;
    EXPECT_NEAR(v.length(), base * ratio[0], 0.01f * base * ratio[0]);
    EXPECT_NEAR(std::atan2(-v.x, v.y) * 180 / kPi, s.tilt > 180 ? s.tilt - 360 : s.tilt, 0.5);
    w.game->destroy(*b);
    w.frames(1);
  }
}

TEST_F(StageScenario, AShotShipIsReplacedTwoSecondsLaterAtTheRespawnHeight) {
  startPlay();
  ASSERT_EQ(w.S().AppManager.STA_lfeCnt, 4);
  const Vec3 at = ship()->position();
  w.game->instantiate(templ("prf_AlnFre"), at);
  w.frames(3);

  EXPECT_EQ(ship(), nullptr);
  EXPECT_EQ(w.S().AppManager.STA_lfeCnt, 3);
  EXPECT_TRUE(shown("Lfe_0"));
  EXPECT_TRUE(shown("Lfe_1"));
  EXPECT_FALSE(shown("Lfe_2"));

  const double hitAt = w.game->time().time;
  while (!ship() && w.game->time().time < hitAt + 3) w.frames(1);
  ASSERT_NE(ship(), nullptr);
  EXPECT_NEAR(w.game->time().time - hitAt, 2.0, 0.1);
  // Floor height + half its thickness + the ship template's height.
  EXPECT_NEAR(ship()->position().y, -4.6f + 0.2f + 1.0f, 0.05);

  // It falls onto the floor and stays there.
  w.run(1.5);
  const float landed = ship()->position().y;
  EXPECT_NEAR(landed, -4.4f + 0.35f, 0.06);
  w.run(0.5);
  EXPECT_NEAR(ship()->position().y, landed, 0.01);
  EXPECT_TRUE(w.S().AppManager.inPly);
  EXPECT_FALSE(shown("GameOver"));
}

TEST_F(StageScenario, TheLastKillClearsTheStageAndTheNextStageCarriesTheRunOn) {
  startPlay();
  w.S().AppManager.STA_lfeCnt = 2;  // a run that has lost two lives on the way
  destroyAliensBut("Alien_4_5");
  w.frames(1);
  ASSERT_EQ(aliens(), 1);
  w.game->input().tapKey("space");

  const double shotAt = w.game->time().time;
  while (!shown("StageClear") && w.game->time().time < shotAt + 2) w.frames(1);
  ASSERT_TRUE(shown("StageClear"));
  EXPECT_EQ(w.S().UI_TextManager.presScre, 1);
  const double clearAt = w.game->time().time;

  // The panel rises to its resting height; the next stage follows 4 s after the clear.
  w.run(1.5);
  EXPECT_NEAR(w.find("StageClear")->position().y, w.find("PanelRest")->position().y, 0.01);
  EXPECT_EQ(w.game->sceneName(), "Stage1");
  while (w.game->sceneName() == "Stage1" && w.game->time().time < clearAt + 5) w.frames(1);
  ASSERT_EQ(w.game->sceneName(), "Stage2");
  EXPECT_NEAR(w.game->time().time - clearAt, 4.0, 0.1);

  w.frames(2);
  EXPECT_EQ(w.S().AppManager.STA_lfeCnt, 2);
  EXPECT_EQ(w.S().UI_TextManager.presScre, 1);
  EXPECT_EQ(text("ScoreText"), "000001");
  EXPECT_TRUE(shown("Lfe_0"));
  EXPECT_FALSE(shown("Lfe_1"));
  EXPECT_FALSE(shown("Lfe_2"));
  EXPECT_EQ(aliens(), 66);
  EXPECT_FALSE(shown("StageClear"));
}

TEST_F(StageScenario, AnAlienReachingABaseEndsTheRunAtOnce) {
  startPlay();
  // Bring the formation down until its bottom row touches the bases' top row.
  Object* wave = w.find("AlienWave");
  const Vec3 p = wave->position();
  const float bottomRow = w.find("Alien_4_0")->position().y;
  wave->setPosition({p.x, p.y + (-2.25f - bottomRow), p.z});
  w.frames(3);

  EXPECT_FALSE(w.S().AppManager.inPly);
  EXPECT_EQ(ship(), nullptr);
  EXPECT_TRUE(shown("GameOver"));
  EXPECT_EQ(w.S().AppManager.STA_lfeCnt, 4);  // whatever lives were left
  EXPECT_EQ(text("GO_Score"), "Score : 000");
  EXPECT_EQ(text("GO_Best"), "Best : 000000");
  w.run(1.5);
  EXPECT_NEAR(w.find("GameOver")->position().y, w.find("PanelRest")->position().y, 0.01);
  // Play stays stopped: the formation no longer sweeps.
  const float x = wave->position().x;
  w.run(1.0);
  EXPECT_EQ(wave->position().x, x);
  EXPECT_EQ(w.game->sceneName(), "Stage1");
}

TEST_F(StageScenario, NoStageLeadsBackToAFirstStage) {
  // Following the chain from the first stage never starts a new run by accident.
  std::string name = "Stage1";
  for (int hop = 0; hop < 8; ++hop) {
    LoadError err;
    auto scene = w.content->scene(name, err);
    ASSERT_TRUE(scene) << err.message;
    const FieldValue* first = nullptr;
    const FieldValue* next = nullptr;
    for (const auto& o : scene->objects)
      for (const auto& b : o.behaviours)
        if (b.type->name == "AppManager")
          for (const FieldValue& v : b.values) {
            if (v.field->name == "isFstStg") first = &v;
            if (v.field->name == "nxtStgNme") next = &v;
          }
    ASSERT_TRUE(next) << name;
    const bool isFirst = first && std::get<bool>(first->value);
    EXPECT_EQ(isFirst, hop == 0) << name;
    const std::string following = std::get<std::string>(next->value);
    ASSERT_TRUE(w.content->hasScene(following)) << name << " leads to " << following;
    if (following == name) break;
    name = following;
  }
}

}  // namespace
}  // namespace sv
