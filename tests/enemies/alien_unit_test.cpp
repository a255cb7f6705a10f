/*
 * Checks the two alien behaviours, one with two pictures and one with four, and pins down where
 * they differ. A test writes the shared wave and play state, loads a scene with one alien, steps
 * the world's clock and then reads the sprite, the timers or the number of bullets. State that
 * set-up reads, such as the range of the first firing delay, has to be written before the load.
 * Some tests call the picture change, the shot or the contact handlers directly, while the last
 * one lets a sweeping formation make the contact through the physics world.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/world.h"
#include "enemies/ali_anim4.h"
#include "enemies/alien_animate.h"
#include "wave_scene.h"

namespace sv::test {
namespace {

// What the tables vary. frames is pasted into the behaviour's JSON as it stands, so it must hold
// whole fields with no comma at either end, while type and first are put between quotes.
struct Kind {
  const char* type;
  const char* frames;  // the frame fields of the behaviour
  const char* first;   // the picture it starts with
};
const Kind kTwo{"AlienAnimate", R"("st_Img": "alien0_a", "Al_Img": "alien0_b")", "alien0_a"};
const Kind kFour{"AliAnim4",
                 R"("Img_0": "alien2_0", "Img_1": "alien2_1", "Img_2": "alien2_2",
                    "Img_3": "alien2_3")",
                 "alien2_0"};

// 0x33, 0x66 and 0x99 over 255 give 0.2, 0.4 and 0.6. Finding this colour after set-up means that
// the alien was not tinted.
const Color kAuthored{0.2f, 0.4f, 0.6f, 1};  // #336699
// The tint of two-frame aliens in a stage: green is 235/255 and blue 4/255, written out because
// the colours are compared exactly.
const Color kYellow{1, 0.92156863f, 0.015686275f, 1};

// One alien "A" at (1, 2, 5), authored in kAuthored, with `fields` added to its behaviour.
std::string alienScene(const Kind& k, const std::string& fields, const std::string& rotation = "0",
                       const std::string& extra = "") {
  // rotation goes in unquoted, as a number of degrees, and extra is placed after the alien in the
  // object list. The commas before fields and extra are added only when there is something to
  // follow them, which keeps the JSON valid.
  return std::string(R"({"scene": "T", "objects": [{"name": "A", "tag": "Alien0",
      "position": [1, 2, 5], "rotation": )") +
         rotation + R"(, "sprite": {"picture": ")" + k.first + R"(", "color": "#336699"},
      "body": {"type": "kinematic"}, "collider": {"size": [0.7, 0.46]},
      "behaviours": [{"type": ")" +
         k.type + R"(", )" + k.frames + (fields.empty() ? "" : ", " + fields) + "}]}" +
         (extra.empty() ? "" : ", " + extra) + "]}";
}

// Looked up through the base type, so the same test code serves both kinds. The alien must exist,
// as the result is dereferenced unchecked.
AlienUnit& alien(World& w) { return *w.find("A")->get<AlienUnit>(); }
Picture pic(const char* n) { return Picture::named(n); }
std::string shown(World& w) { return w.find("A")->sprite->picture.name(); }

TEST(AlienUnitTest, SetUpTintsStageTwoFrameAliensAndDrawsTheFirstDelayByKind) {
  struct Case {
    const Kind& kind;
    bool title;
    Color colour;
    bool drawsAtOnce;
  };
  const Case cases[] = {
      {kTwo, false, kYellow, true},
      {kTwo, true, kAuthored, true},
      {kFour, false, kAuthored, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind.type) + (c.title ? " title" : " stage"));
    World w;
    // The upper end of the random delay: with 4, each draw must fall between 0 and 4.
    w.S().AlnWveMan.St_FreSped = 4;
    ASSERT_TRUE(w.loadText(alienScene(c.kind, c.title ? R"("isTitAln": true)" : "")));
    w.frames(1);
    EXPECT_EQ(w.find("A")->sprite->color, c.colour);
    EXPECT_EQ(alien(w).tmr_AlnFre, 0);
    if (c.drawsAtOnce) {
      EXPECT_GT(alien(w).nxtFreTme, 0);
      EXPECT_LE(alien(w).nxtFreTme, 4);
    } else {
      // Just short of the 3.5-second draw: until then a four-frame alien keeps a delay of 0.
      w.run(3.4);
      EXPECT_EQ(alien(w).nxtFreTme, 0);
    }
    // Both kinds draw again 3.5 s after set-up.
    const float before = alien(w).nxtFreTme;
    // The branches above leave the clock at different times, so this runs for whatever remains up
    // to 3.6 seconds.
    w.run(3.6 - w.game->time().time);
    EXPECT_NE(alien(w).nxtFreTme, before);
    EXPECT_GE(alien(w).nxtFreTme, 0);
    EXPECT_LE(alien(w).nxtFreTme, 4);
  }
}

TEST(AlienUnitTest, NextFrameFollowsEachKindsCycle) {
  struct Case {
    const Kind& kind;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {kTwo, "alien0_a", "alien0_b"},  {kTwo, "alien0_b", "alien0_a"},
      {kTwo, "alien1_a", "alien0_b"},  // anything but the second frame goes to it
      {kFour, "alien2_0", "alien2_1"}, {kFour, "alien2_1", "alien2_2"},
      {kFour, "alien2_2", "alien2_3"}, {kFour, "alien2_3", "alien2_0"},
      {kFour, "alien1_a", "alien1_a"},  // not one of its four: left alone
  };
  // The picture is set by hand and chgSprit called directly, so each step of the cycle is checked
  // without the timers.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind.type) + " from " + c.from);
    World w;
    ASSERT_TRUE(w.loadText(alienScene(c.kind, "")));
    w.frames(1);
    w.find("A")->sprite->picture = pic(c.from);
    alien(w).chgSprit();
    EXPECT_EQ(shown(w), c.to);
  }
}

TEST(AlienUnitTest, StageAlienAnimatesAtTheWavePaceOnlyWhilePlaying) {
  World w;
  w.S().AlnWveMan.St_WveSpd = 5;  // a frame every 15 / 5 = 3 s
  w.S().AlnWveMan.St_FreSped = 1000;
  w.S().AppManager.inPly = true;
  ASSERT_TRUE(w.loadText(alienScene(kTwo, "")));
  w.run(2.9);
  EXPECT_EQ(shown(w), "alien0_a");
  w.run(0.2);
  EXPECT_EQ(shown(w), "alien0_b");

  // The last change came at 3 seconds and the clock is at 3.1, so the timer already holds 0.1.
  // Another 1.3 makes 1.4, short of the new 1.5, and 0.2 more goes past it.
  w.S().AlnWveMan.St_WveSpd = 10;  // a threshold doubled the pace: every 1.5 s
  w.run(1.3);
  EXPECT_EQ(shown(w), "alien0_b");
  w.run(0.2);
  EXPECT_EQ(shown(w), "alien0_a");

  w.S().AppManager.inPly = false;
  // Both timers must stand still while play is stopped, neither running on nor starting again from
  // zero.
  const float anim = alien(w).sptCge_Tmr, fire = alien(w).tmr_AlnFre;
  w.run(10);
  EXPECT_EQ(shown(w), "alien0_a");
  EXPECT_EQ(alien(w).sptCge_Tmr, anim);
  EXPECT_EQ(alien(w).tmr_AlnFre, fire);
}

TEST(AlienUnitTest, TitleAlienChangesFrameEverySecondAndNeverFires) {
  struct Case {
    const Kind& kind;
    std::vector<std::string> frames;  // shown half a second into each second
  };
  const Case cases[] = {
      {kTwo, {"alien0_a", "alien0_b", "alien0_a", "alien0_b"}},
      {kFour, {"alien2_0", "alien2_1", "alien2_2", "alien2_3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.type);
    World w;
    // A stage alien's period is 15 divided by this pace. With 0 it would have no usable period, so
    // the changes seen below must come from the title's own one-second clock.
    w.S().AlnWveMan.St_WveSpd = 0;
    w.S().AlnWveMan.St_FreSped = 0;  // a stage alien would fire every frame
    ASSERT_TRUE(
        w.loadText(alienScene(c.kind, R"("isTitAln": true, "prf_AlnFre": "prf_TestEnemyBullet")")));
    // Samples fall at 0.5, 1.5, 2.5 and 3.5 seconds, half a second away from any change, so frame
    // rounding cannot shift them.
    w.run(0.5);
    std::vector<std::string> seen{shown(w)};
    for (int i = 0; i < 3; ++i) {
      w.run(1);
      seen.push_back(shown(w));
    }
    EXPECT_EQ(seen, c.frames);  // without play
    // Play is what lets a stage alien fire, so it is switched on to show that the title flag alone
    // holds the shots back.
    w.S().AppManager.inPly = true;
    w.run(3);
    EXPECT_EQ(w.count("AlnFre"), 0);
    EXPECT_EQ(w.find("A")->sprite->color, kAuthored);
  }
}

TEST(AlienUnitTest, FourFrameAlienFiresOnItsFirstActiveFrameTwoFrameAlienWaitsItsDelay) {
  {
    World w;
    w.S().AlnWveMan.St_FreSped = 4;
    ASSERT_TRUE(w.loadText(alienScene(kFour, R"("prf_AlnFre": "prf_TestEnemyBullet")")));
    // Stays below 3.5 seconds on purpose: the delay is still 0, so the first frame of play fires.
    // After the draw at 3.5 seconds the alien would have a real wait.
    w.run(1);
    w.S().AppManager.inPly = true;
    w.frames(1);
    EXPECT_EQ(w.count("AlnFre"), 1);
    EXPECT_EQ(alien(w).tmr_AlnFre, 0);
    EXPECT_GE(alien(w).nxtFreTme, 0);  // the next wait is drawn at each shot
    EXPECT_LE(alien(w).nxtFreTme, 4);
  }
  {
    World w;
    w.S().AlnWveMan.St_FreSped = 4;
    ASSERT_TRUE(w.loadText(alienScene(kTwo, R"("prf_AlnFre": "prf_TestEnemyBullet")")));
    w.frames(1);
    const float wait = alien(w).nxtFreTme;
    // Keeps the run of wait - 0.05 seconds below from being zero or negative. The shot is then
    // bracketed to within 0.05 seconds on each side.
    ASSERT_GT(wait, 0.1f);
    w.S().AppManager.inPly = true;
    w.run(wait - 0.05);
    EXPECT_EQ(w.count("AlnFre"), 0);
    w.run(0.1);
    EXPECT_EQ(w.count("AlnFre"), 1);
  }
}

TEST(AlienUnitTest, ShotStartsBelowTheAlienAndIsPushedAlongItsDownwardDirection) {
  struct Case {
    const Kind& kind;
    const char* rotation;
    float dz;
    Vec2 down;
  };
  // dz is the bullet's depth relative to the alien: a four-frame alien at z 5 puts it at 3, a
  // two-frame one leaves it at 5.
  const Case cases[] = {
      {kTwo, "0", 0, {0, -1}},
      {kFour, "0", -2, {0, -1}},
      {kTwo, "90", 0, {1, 0}},  // turned a quarter to the left: "down" points right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind.type) + " at " + c.rotation);
    World w;
    ASSERT_TRUE(
        w.loadText(alienScene(c.kind, R"("prf_AlnFre": "prf_TestEnemyBullet")", c.rotation)));
    w.frames(1);
    alien(w).FreNow();
    Object* b = alien(w).thisAlnFre.get();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->tag, "AlnFre");
    const Vec3 p = b->position();
    EXPECT_FLOAT_EQ(p.x, 1);
    // A quarter unit below the alien's y of 2. The turned alien gives the same point, so the
    // offset runs along the world's y axis; only the push follows the rotation.
    EXPECT_FLOAT_EQ(p.y, 1.75f);
    EXPECT_FLOAT_EQ(p.z, 5 + c.dz);
    EXPECT_EQ(b->worldRotationZ(), 0);
    // Read straight after the shot, before a frame lets physics use the force up.
    const Vec2 f = b->queuedForce();
    // The strength varies from shot to shot between 0.003 and 0.009, so only the range is checked,
    // with a tenth of a percent for rounding. The direction is compared after dividing by the
    // length.
    EXPECT_GE(f.length(), 0.003f * 0.999f);
    EXPECT_LE(f.length(), 0.009f * 1.001f);
    EXPECT_NEAR(f.x / f.length(), c.down.x, 1e-4);
    EXPECT_NEAR(f.y / f.length(), c.down.y, 1e-4);
  }
}

TEST(AlienUnitTest, ShotWithoutATemplateIsSkipped) {
  World w;
  ASSERT_TRUE(w.loadText(alienScene(kTwo, "")));
  w.frames(1);
  alien(w).FreNow();
  EXPECT_FALSE(alien(w).thisAlnFre);
  w.frames(1);
  EXPECT_EQ(w.count("AlnFre"), 0);
}

TEST(AlienUnitTest, ContactsReportBoundsAndEndTheRunAtABaseOrTheShip) {
  struct Case {
    const char* name;
    bool solid;  // a solid collision, else a trigger contact
    const char* tag;
    bool cgeBefore, mveBefore;
    bool cge, mve, inPly, hit;
  };
  // A left bound asks for a turn and a step down even when a step is under way. A right bound does
  // so only when neither flag is set and otherwise changes nothing. A base piece counts as a
  // trigger and the ship as a solid; swapped round, neither has an effect.
  const Case cases[] = {
      {"left bound", false, "L_Bnd", false, false, true, true, true, false},
      {"left bound while stepping down", false, "L_Bnd", false, true, true, true, true, false},
      {"right bound", false, "R_Bnd", false, false, true, true, true, false},
      {"right bound while stepping down", false, "R_Bnd", false, true, false, true, true, false},
      {"right bound with a turn pending", false, "R_Bnd", true, false, true, false, true, false},
      {"base piece", false, "Bse", false, false, false, false, false, true},
      {"ship", true, "Player", false, false, false, false, false, true},
      {"ship as a trigger", false, "Player", false, false, false, false, true, false},
      {"base piece as a solid", true, "Bse", false, false, false, false, true, false},
      {"bound as a solid", true, "L_Bnd", false, false, false, false, true, false},
      {"enemy bullet", false, "AlnFre", false, false, false, false, true, false},
  };
  for (const Kind* k : {&kTwo, &kFour}) {
    World w;
    ASSERT_TRUE(w.loadText(alienScene(*k, "")));
    w.frames(1);
    Object& other = w.game->createObject("Other");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(k->type) + ": " + c.name);
      auto& s = w.S();
      // One world and one object serve all rows of a kind, so the shared flags and the tag are
      // written again for each. No frame runs in between, which leaves the handler as the only
      // thing that can change them.
      s.AlnWveMan.cgeDirec = c.cgeBefore;
      s.AlnWveMan.isMveDn = c.mveBefore;
      s.AlnWveMan.HitBasPlyr = false;
      s.AppManager.inPly = true;
      other.tag = c.tag;
      if (c.solid)
        alien(w).onCollision(other);
      else
        alien(w).onTrigger(other);
      EXPECT_EQ(s.AlnWveMan.cgeDirec, c.cge);
      EXPECT_EQ(s.AlnWveMan.isMveDn, c.mve);
      EXPECT_EQ(s.AppManager.inPly, c.inPly);
      EXPECT_EQ(s.AlnWveMan.HitBasPlyr, c.hit);
    }
  }
}

// Through the physics world: the sweeping formation carries an alien into a base piece (a
// trigger area) or into the ship (a solid body).
TEST(AlienUnitTest, AlienCarriedIntoABaseOrTheShipStopsPlay) {
  struct Case {
    const char* name;
    const char* obstacle;
  };
  const Case cases[] = {
      {"base piece", R"({"tag": "Bse", "position": [1.5, 3, 0], "body": {"type": "static"},
                        "collider": {"size": [0.4, 0.4], "trigger": true}})"},
      {"ship", R"({"tag": "Player", "position": [1.5, 3, 0],
                  "body": {"type": "dynamic", "gravityScale": 0}, "collider": {"size": [1, 0.6]}})"},
  };
  const std::string a = std::string(R"({"name": "A", "tag": "Alien0",
      "sprite": {"picture": "alien0_a"}, "body": {"type": "kinematic"},
      "collider": {"size": [0.7, 0.46]}, "behaviours": [{"type": "AlienAnimate", )") +
                        kTwo.frames + "}]}";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    // Alien and obstacle share the height 3, so the sideways sweep is enough to bring them
    // together.
    ASSERT_TRUE(w.loadText(waveScene("[0, 3, 0]", R"("spd": 20, "freSpd": 1000)", a, c.obstacle)));
    w.S().AppManager.inPly = true;
    w.run(1);
    EXPECT_TRUE(w.S().AlnWveMan.HitBasPlyr);
    EXPECT_FALSE(w.S().AppManager.inPly);
    const float x = w.find("Wave")->position().x;
    // With the alien at the wave's origin, the edges meet near x = 0.95 for the base piece (1.5 -
    // 0.2 - 0.35) and near 0.65 for the ship (1.5 - 0.5 - 0.35). Both lie beyond 0.3, while a
    // contact reported at the start would not.
    EXPECT_GT(x, 0.3f);  // it got there by sweeping
    w.run(0.5);
    // Exact equality is meant: once play stops, the formation may not drift at all.
    EXPECT_EQ(w.find("Wave")->position().x, x);  // the formation halts with play
  }
}

}  // namespace
}  // namespace sv::test
