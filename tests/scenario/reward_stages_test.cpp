// The stages with the rewards and the extra enemies, run headless with the real content: the
// chain of stages, the multiplier, the extra life, the saucer, the roaming enemy, the path
// rider and the boss.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/world.h"

namespace sv {
namespace {

constexpr const char* kStages[] = {"Stage1", "Stage2", "Stage3", "Stage4", "Stage5", "Stage6"};

class RewardStages : public ::testing::Test {
 protected:
  // Loads a stage and runs its opening wait: play has begun.
  void startPlay(const std::string& stage) {
    ASSERT_TRUE(w.load(stage));
    w.run(3.6);
    ASSERT_TRUE(w.S().AppManager.inPly);
    ASSERT_NE(w.game->findWithTag("Player"), nullptr);
  }
  TemplateRef templ(const std::string& name) {
    LoadError err;
    TemplateRef t = w.content->templ(name, err);
    EXPECT_TRUE(t) << err.message;
    return t;
  }
  // A normal shot appearing right on top of something: it hits it in the next physics step.
  void shoot(Object& target) {
    const Vec3 at = target.position();
    w.game->instantiate(templ("prf_NrmlBllt"), {at.x, at.y, at.z});
  }
  Object* firstAlien(const char* tag) {
    std::vector<Object*> v;
    w.game->findAllWithTag(tag, v);
    for (Object* a : v)
      if (a->parent() && a->parent()->name == "AlienWave") return a;
    return nullptr;
  }
  bool shown(const std::string& name) {
    Object* o = w.find(name);
    return o && o->activeSelf();
  }
  test::World w;
};

// What a stage file says about itself: first stage or not, and what follows it.
struct StageInfo {
  bool first = false;
  std::string next;
};

StageInfo info(test::World& w, const std::string& name) {
  StageInfo s;
  LoadError err;
  auto scene = w.content->scene(name, err);
  EXPECT_TRUE(scene) << err.message;
  if (!scene) return s;
  for (const ObjectDesc& o : scene->objects)
    for (const BehaviourDesc& b : o.behaviours)
      if (b.type->name == "AppManager")
        for (const FieldValue& v : b.values) {
          if (v.field->name == "isFstStg") s.first = std::get<bool>(v.value);
          if (v.field->name == "nxtStgNme") s.next = std::get<std::string>(v.value);
        }
  return s;
}

TEST_F(RewardStages, SixStagesLoadAndChainOnWithoutEverStartingANewRun) {
  for (const char* name : kStages) {
    ASSERT_TRUE(w.load(name)) << name;
    for (const char* tag : {"L_Bnd", "R_Bnd", "Floor"}) EXPECT_EQ(w.count(tag), 1) << name << tag;
    EXPECT_NE(w.find("Multiplier"), nullptr) << name;
    EXPECT_NE(w.find("LifeMeter"), nullptr) << name;
    EXPECT_NE(w.find("Pickups"), nullptr) << name;
    // The multiplier's meter and the saucers are there from the first stage on.
    EXPECT_NE(w.find("MultiMeter"), nullptr) << name;
    EXPECT_NE(w.find("Saucers"), nullptr) << name;
    w.frames(2);
    EXPECT_FALSE(shown("X5Marker")) << name;
    for (const char* icon : {"MF_Icn", "QF_Icn", "UF_Icn", "PB_Icn"}) EXPECT_FALSE(shown(icon));
  }
  std::set<std::string> visited;
  std::string name = "Stage1";
  for (int hop = 0; hop < 12 && !visited.contains(name); ++hop) {
    visited.insert(name);
    const StageInfo s = info(w, name);
    EXPECT_EQ(s.first, name == "Stage1") << name;
    ASSERT_TRUE(w.content->hasScene(s.next)) << name << " leads to " << s.next;
    EXPECT_FALSE(info(w, s.next).first) << name << " leads back to a first stage";
    name = s.next;
  }
  EXPECT_EQ(visited, (std::set<std::string>(std::begin(kStages), std::end(kStages))));
}

TEST_F(RewardStages, SevenQuickHitsStartTheMultiplierAndTheNextAlienIsWorthFiveTimesItsPoints) {
  startPlay("Stage3");
  auto& s = w.S();
  for (int i = 0; i < 7; ++i) {
    Object* a = firstAlien("Alien0");
    ASSERT_NE(a, nullptr);
    shoot(*a);
    w.frames(2);
  }
  EXPECT_EQ(s.UI_TextManager.presScre, 7);  // the hits themselves at their base points
  EXPECT_TRUE(s.MultiScoreManager.multiIsAlve);
  EXPECT_TRUE(shown("X5Marker"));
  const int before = s.UI_TextManager.presScre;
  Object* crab = firstAlien("Alien1");
  ASSERT_NE(crab, nullptr);
  shoot(*crab);
  w.frames(2);
  EXPECT_EQ(s.UI_TextManager.presScre - before, 5 * 2);
  // It runs out as the meter drains: ten seconds from full.
  w.run(10.5);
  EXPECT_FALSE(s.MultiScoreManager.multiIsAlve);
  EXPECT_FALSE(shown("X5Marker"));
}

TEST_F(RewardStages, ThreeHundredPointsGatheredAtThreeLivesGiveAFourthLife) {
  w.S().AppManager.STA_lfeCnt = 3;
  w.S().LifeRefillMgr.LfeRefillVal = 240;  // carried from the stages before
  startPlay("Stage4");
  auto& s = w.S();
  EXPECT_EQ(w.find("LifeMeter")->slider->value, 240);
  EXPECT_FALSE(shown("Lfe_2"));
  // A 50-point bonus object and ten aliens' worth of squids.
  Object* bonus = w.game->instantiate(templ("PtsBns50"), {-9.5f, 1, 4});
  shoot(*bonus);
  w.frames(2);
  EXPECT_EQ(w.find("LifeMeter")->slider->value, 290);
  for (int i = 0; i < 10 && s.AppManager.STA_lfeCnt == 3; ++i) {
    Object* a = firstAlien("Alien0");
    ASSERT_NE(a, nullptr);
    shoot(*a);
    w.frames(2);
  }
  EXPECT_EQ(s.AppManager.STA_lfeCnt, 4);
  EXPECT_TRUE(shown("Lfe_2"));
  EXPECT_EQ(s.LifeRefillMgr.LfeRefillVal, 0);
  EXPECT_EQ(w.find("LifeMeter")->slider->value, 0);
  bool text = false;
  for (auto& o : w.game->objects()) text = text || (o->text && o->text->text == "EXTRA LIFE");
  EXPECT_TRUE(text);
  // With four lives the sum stands still.
  shoot(*firstAlien("Alien0"));
  w.frames(2);
  EXPECT_EQ(s.LifeRefillMgr.LfeRefillVal, 0);
}

TEST_F(RewardStages, ASaucerCrossesEveryFifteenSecondsAndIsRemovedAtTheFarBound) {
  startPlay("Stage3");
  w.run(14.9);
  EXPECT_EQ(w.count("UFO"), 0);
  Object* saucer = nullptr;
  for (int i = 0; i < 30 && !saucer; ++i) {
    w.frames(1);
    saucer = w.game->findWithTag("UFO");
  }
  ASSERT_NE(saucer, nullptr);
  ObjRef ref(saucer);
  const bool fromLeft = saucer->position().x < 0;
  const double startedAt = w.game->time().time;
  float lastX = saucer->position().x;
  while (ref && w.game->time().time < startedAt + 10) {
    lastX = ref->position().x;
    w.frames(1);
  }
  EXPECT_FALSE(ref);
  const double crossing = w.game->time().time - startedAt;
  EXPECT_GT(crossing, 5);
  EXPECT_LT(crossing, 6.5);
  EXPECT_NEAR(lastX, fromLeft ? 9.4f : -9.4f, 0.2);  // at the far bound, not the near one
}

TEST_F(RewardStages, TheRoamerStaysInItsZoneAndCountsAsOneOfTheWave) {
  startPlay("Stage3");
  EXPECT_EQ(w.S().AlnWveMan.AlnCnt, 45);
  Object* r = w.find("Roamer");
  const float left = w.find("ZoneLeft")->position().x, right = w.find("ZoneRight")->position().x;
  const float top = w.find("ZoneTop")->position().y, bottom = w.find("ZoneBottom")->position().y;
  std::set<bool> facedLeft;
  for (int i = 0; i < 60 * 40; ++i) {
    w.frames(1);
    const Vec3 p = r->position();
    ASSERT_GT(p.x, left);
    ASSERT_LT(p.x, right);
    ASSERT_GT(p.y, bottom);
    ASSERT_LT(p.y, top);
    facedLeft.insert(r->sprite->picture == Picture::named("roamer_l"));
  }
  EXPECT_EQ(facedLeft.size(), 2u);
  shoot(*r);
  w.frames(10);
  EXPECT_EQ(w.find("Roamer"), nullptr);
  EXPECT_EQ(w.S().AlnWveMan.AlnCnt, 44);
}

TEST_F(RewardStages, TheRiderSwitchesPathsAtTheJunctionsAndShowsItsTrailWhenFast) {
  w.log.setDebug(true);  // the speed marks' lines
  startPlay("Stage4");
  Object* rider = w.find("Rider");
  ASSERT_NE(rider->path(), nullptr);
  std::set<std::string> ridden;
  bool trail = false, noTrail = false;
  for (int i = 0; i < 60 * 60; ++i) {
    // The trail follows the speed the rider had when the frame began (a mark passed during
    // the ride changes it for the next frame).
    const bool fast = rider->path()->speed > 6;
    w.frames(1);
    ridden.insert(rider->path()->path()->name());
    (fast ? trail : noTrail) = true;
    ASSERT_EQ(w.find("RiderTrail")->activeSelf(), fast) << "frame " << i;
    ASSERT_LT(std::abs(rider->position().x), 9.6f);
    ASSERT_GT(rider->position().y, -1.6f);  // above the bases
  }
  EXPECT_GE(ridden.size(), 3u);
  EXPECT_TRUE(trail);
  EXPECT_TRUE(noTrail);
  EXPECT_TRUE(w.log.contains("CHANGE SPEED"));
}

TEST_F(RewardStages, DestroyingTheBossClearsItsStageAndTheRunGoesOn) {
  startPlay("Stage6");
  auto& s = w.S();
  s.UI_TextManager.presScre = 100;
  Object* boss = w.find("Boss");
  ASSERT_NE(boss, nullptr);
  EXPECT_FALSE(shown("BossDamage0"));
  // Special shots do nothing to it.
  const Vec3 at = boss->position();
  w.game->instantiate(templ("prf_QF_Bull0"), at);
  w.frames(2);
  EXPECT_EQ(s.UI_TextManager.presScre, 100);
  int hits = 0;
  while (w.find("Boss") && hits < 40) {
    shoot(*w.find("Boss"));
    ++hits;
    w.frames(3);
    if (hits == 4) {
      EXPECT_TRUE(shown("BossDamage0"));
    }
  }
  EXPECT_EQ(hits, 24);
  EXPECT_EQ(w.find("Boss"), nullptr);
  EXPECT_EQ(s.UI_TextManager.presScre, 100 + 24 * 5 + 250);
  w.frames(2);
  EXPECT_TRUE(shown("StageClear"));
  w.run(4.2);
  EXPECT_EQ(w.game->sceneName(), "Stage2");
  w.frames(2);
  EXPECT_EQ(s.UI_TextManager.presScre, 100 + 24 * 5 + 250);
}

}  // namespace
}  // namespace sv
