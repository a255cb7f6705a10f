/*
 * Checks what an enemy bullet does to the things it meets, and how it ends when it meets nothing.
 * BulletWorld supplies a bullet that is already set up, and most tests hand contacts straight to
 * its handler, then run one frame so that destroyed objects are gone before the references are
 * read. The outcome shows in three places: which references have become empty, which explosion
 * exists and where, and whether the shared lfeMinus flag is up. The last test lets an alien fire
 * and leaves the contact to physics.
 */
#include "enemies/aln_fre.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/world.h"
#include "enemies/alien_animate.h"

namespace sv::test {
namespace {

// An empty scene holding one enemy bullet at (1, 2, 0), set up and ready for contacts.
struct BulletWorld {
  World w;
  // The reference turns false once the bullet is destroyed, which is how the tests see its end.
  ObjRef bullet;
  // Uses EXPECT because GoogleTest's fatal ASSERT macros cannot be used in a constructor. The
  // closing frame lets the bullet finish its set-up before a test touches it.
  BulletWorld() {
    EXPECT_TRUE(w.loadText(R"({"scene": "T", "objects": []})"));
    LoadError err;
    TemplateRef t = w.content->templ("prf_TestEnemyBullet", err);
    EXPECT_TRUE(t) << err.message;
    bullet = w.game->instantiate(t, {1, 2, 0});
    w.frames(1);
  }
  // The default place is far from the bullet at (1, 2, 0), so an explosion's position tells which
  // of the two it was made at. No body or collider is added; contacts come only through touch.
  Object& other(const std::string& tag, Vec3 at = {3, 4, 5}) {
    Object& o = w.game->createObject(tag);
    o.tag = tag;
    o.localPosition = at;
    return o;
  }
  void touch(Object& o) { bullet->get<Aln_Fre>()->onTrigger(o); }
};

TEST(AlnFreTest, WhatItTouchesDecidesItsEnd) {
  struct Case {
    const char* tag;
    const char* explosion;  // "" for none
    bool atTouched;         // the explosion at the touched object, else at the bullet
    bool touchedGoes, bulletGoes, lifeLost;
  };
  // Only the ship costs a life and has the explosion at its own place. Floor and shield survive
  // the bullet, a base piece does not, and "Blank" removes the bullet silently. Aliens, other
  // bullets and the UFO let it pass.
  const Case cases[] = {
      {"Player", "TestEnemyShipExplo", true, true, true, true},
      {"Floor", "TestEnemyExplo", false, false, true, false},
      {"Bse", "TestEnemyExplo", false, true, true, false},
      {"Sheld", "TestEnemyExplo", false, false, true, false},
      {"Blank", "", false, false, true, false},
      {"Alien1", "", false, false, false, false},
      {"AlnFre", "", false, false, false, false},
      {"UFO", "", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    BulletWorld b;
    ObjRef touched = &b.other(c.tag);
    b.touch(*touched.get());
    b.w.frames(1);
    EXPECT_EQ(!touched, c.touchedGoes);
    EXPECT_EQ(!b.bullet, c.bulletGoes);
    EXPECT_EQ(b.w.S().AppManager.lfeMinus, c.lifeLost);
    // Both kinds are added up, so an extra explosion of the wrong kind fails too; the search by
    // tag then settles which kind it was.
    const int explosions = b.w.count("TestEnemyExplo") + b.w.count("TestEnemyShipExplo");
    if (*c.explosion) {
      EXPECT_EQ(explosions, 1);
      Object* e = b.w.game->findWithTag(c.explosion);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->position(), c.atTouched ? (Vec3{3, 4, 5}) : (Vec3{1, 2, 0}));
    } else {
      EXPECT_EQ(explosions, 0);
    }
  }
}

TEST(AlnFreTest, ABulletThatHitsNothingIsGoneTenSecondsAfterItWasFired) {
  BulletWorld b;
  // The samples at 9.9 s and 10.1 s bracket the end of the bullet's life.
  b.w.run(9.9);
  EXPECT_TRUE(b.bullet);
  b.w.run(0.2);
  EXPECT_FALSE(b.bullet);
}

// Overlapping two pieces (or the ship and a piece) in one physics step hands the bullet two
// contacts; it is spent after the first.
TEST(AlnFreTest, ASpentBulletTakesNothingElseInTheSameFrame) {
  BulletWorld b;
  ObjRef first = &b.other("Bse"), second = &b.other("Bse"), ship = &b.other("Player");
  // All three contacts arrive before the next frame, while the spent bullet can still be reached.
  // The base piece comes first, so the ship must come through unharmed.
  b.touch(*first.get());
  b.touch(*second.get());
  b.touch(*ship.get());
  b.w.frames(1);
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
  EXPECT_TRUE(ship);
  EXPECT_FALSE(b.w.S().AppManager.lfeMinus);
  EXPECT_EQ(b.w.count("TestEnemyExplo"), 1);
  EXPECT_EQ(b.w.count("TestEnemyShipExplo"), 0);
}

TEST(AlnFreTest, TwoBulletsOnTheShipInOneFrameCostOneShip) {
  BulletWorld b;
  LoadError err;
  ObjRef second = b.w.game->instantiate(b.w.content->templ("prf_TestEnemyBullet", err), {1, 2, 0});
  b.w.frames(1);
  ObjRef ship = &b.other("Player");
  b.touch(*ship.get());
  // No frame runs between the two contacts, so the second bullet still finds the ship and is used
  // up on it as well.
  second->get<Aln_Fre>()->onTrigger(*ship.get());
  b.w.frames(1);
  EXPECT_FALSE(ship);
  EXPECT_FALSE(b.bullet);
  EXPECT_FALSE(second);
  EXPECT_TRUE(b.w.S().AppManager.lfeMinus);  // one raised flag: one life
}

// Through the physics world: an alien's shot falls onto what lies below it.
TEST(AlnFreTest, AnAliensShotFallsOntoWhatLiesBelow) {
  struct Case {
    const char* tag;
    const char* target;  // body and collider of the object two units below the alien
    const char* explosion;
    bool targetGoes;
    float explosionY;  // the bullet as it met the target's top (-1.8), or the ship itself
  };
  // The base piece and the floor are both 0.4 high and centred at -2, so their top is at -1.8. The
  // bullet's centre is expected about 0.15 above that, at -1.65. For the ship the explosion sits
  // at its own centre, -2.
  const Case cases[] = {
      {"Bse", R"("body": {"type": "static"}, "collider": {"size": [0.4, 0.4], "trigger": true})",
       "TestEnemyExplo", true, -1.65f},
      {"Floor", R"("body": {"type": "static"}, "collider": {"size": [20, 0.4]})", "TestEnemyExplo",
       false, -1.65f},
      {"Player",
       R"("body": {"type": "dynamic", "gravityScale": 0}, "collider": {"size": [1, 0.6]})",
       "TestEnemyShipExplo", true, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    World w;
    ASSERT_TRUE(w.loadText(std::string(R"({"scene": "T", "objects": [
        {"name": "A", "tag": "Alien0", "sprite": {"picture": "alien0_a"},
         "body": {"type": "kinematic"}, "collider": {"size": [0.7, 0.46]},
         "behaviours": [{"type": "AlienAnimate", "st_Img": "alien0_a", "Al_Img": "alien0_b",
                         "prf_AlnFre": "prf_TestEnemyBullet"}]},
        {"name": "Target", "tag": ")") +
                           c.tag + R"(", "position": [0, -2, 0], )" + c.target + "}]}"));
    w.frames(1);
    ObjRef target = w.find("Target");
    // Fired by a direct call, so neither play nor the alien's delay matters.
    w.find("A")->get<AlienAnimate>()->FreNow();
    // Two seconds is far below the ten-second lifetime, so a missing bullet must have ended by
    // contact.
    w.run(2);
    EXPECT_EQ(w.count("AlnFre"), 0);
    EXPECT_EQ(!target, c.targetGoes);
    EXPECT_EQ(w.S().AppManager.lfeMinus, std::string(c.tag) == "Player");
    Object* e = w.game->findWithTag(c.explosion);
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->position().x, 0, 1e-4);
    EXPECT_NEAR(e->position().y, c.explosionY, 0.1);
  }
}

}  // namespace
}  // namespace sv::test
