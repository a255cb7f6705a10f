// The player's bullet: its launch push, and what each thing it touches is worth and sets off.
// Most cases call the contact handlers directly on objects of a small scene; the last ones let
// physics fly the bullet.
#include "shots/bllet_fre.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/world.h"

namespace sv {
namespace {

// A bullet with no body (so physics leaves it alone), and one object per kind of target.
const char* kTargets = R"({"scene": "Targets", "objects": [
  {"name": "Bullet", "tag": "NormalBllt", "position": [0, 0, 1], "behaviours": [{"type": "BlletFre"}]},
  {"name": "Alien0", "tag": "Alien0", "position": [1, 2, 40]},
  {"name": "Alien1", "tag": "Alien1", "position": [2, 2, 40]},
  {"name": "Alien2", "tag": "Alien2", "position": [3, 2, 40]},
  {"name": "Ufo", "tag": "UFO", "position": [4, 4, 30]},
  {"name": "Base", "tag": "Bse", "position": [0, -2.6, 0]},
  {"name": "Bns10", "tag": "PtsBns10", "position": [1, 1, 20]},
  {"name": "Bns25", "tag": "PtsBns25", "position": [2, 1, 20]},
  {"name": "Bns50", "tag": "PtsBns50", "position": [3, 1, 20]},
  {"name": "Bns75", "tag": "PtsBns75", "position": [4, 1, 20]},
  {"name": "Bns100", "tag": "PtsBns100", "position": [5, 1, 20]},
  {"name": "SwSH", "tag": "SW_SH", "position": [-1, 3, 25]},
  {"name": "SwMF", "tag": "SW_MF", "position": [-2, 3, 25]},
  {"name": "SwPB", "tag": "SW_PB", "position": [-3, 3, 25]},
  {"name": "SwQF", "tag": "SW_QF", "position": [-4, 3, 25]},
  {"name": "SwUF", "tag": "SW_UF", "position": [-5, 3, 25]},
  {"name": "Top", "tag": "T_Bnd", "position": [0, 5.6, 0]},
  {"name": "Left", "tag": "L_Bnd", "position": [-10.5, 0, 0]},
  {"name": "Right", "tag": "R_Bnd", "position": [10.5, 0, 0]},
  {"name": "EnemyShot", "tag": "AlnFre", "position": [0.5, 0.5, 12]}
]})";

// Every flag a hit may raise, as one comparable record.
struct Flags {
  // Targets::flags() and the constants below fill these by position, so adding or moving a flag
  // means changing all of them together.
  bool cnFre, plsMulti, chkShipUnlcked, ChkLifeRefillVal, chckScreDisplay, cntAlNow;
  friend bool operator==(const Flags&, const Flags&) = default;
  // gtest prints a mismatch through this, as one digit per flag in the order above: 111110 for
  // kScoring, 100000 for kOnlyFire.
  friend std::ostream& operator<<(std::ostream& os, const Flags& f) {
    return os << f.cnFre << f.plsMulti << f.chkShipUnlcked << f.ChkLifeRefillVal
              << f.chckScreDisplay << f.cntAlNow;
  }
};

// A loaded scene with its bullet, kept apart from gtest's fixture class so that a loop can build a
// fresh one for each case. Hits leave flags raised, points added and objects destroyed, which
// would otherwise leak into the next case.
struct Targets {
  Targets() {
    // gtest's ASSERT macros cannot be used in a constructor, so a failed load is reported here but
    // does not stop the set-up.
    EXPECT_TRUE(w.loadText(kTargets));
    // Each explosion, text and sound template makes an object tagged with the field's name,
    // so a test can tell which one was used.
    b = w.behaviour<BlletFre>("Bullet");
    // Walks the behaviour's registered fields rather than naming each one. access gives an untyped
    // pointer, so the check on the kind is what makes the cast to TemplateRef valid.
    for (const FieldInfo& f : b->type().fields) {
      if (f.kind != FieldKind::Template) continue;
      LoadError err;
      // For the field Explo_BnsHit this parses {"tag": "Explo_BnsHit"}, so made("Explo_BnsHit")
      // later finds what the bullet created from that field.
      auto t = w.content->parseTemplate(R"({"tag": ")" + f.name + R"("})", "fx_" + f.name, err);
      EXPECT_TRUE(t) << err.message;
      *static_cast<TemplateRef*>(f.access(*b)) = t;
    }
    w.frames(1);
    // With 3 lives a hit also feeds the refill meter; with 4 it does not, so the cases that expect
    // the meter to rise rely on this value.
    w.S().AppManager.STA_lfeCnt = 3;
  }
  Object& bullet() { return b->object(); }
  // Dereferences the result of find, so the name must be in the scene; checks that something is
  // gone call w.find and compare with null.
  Object& obj(const char* name) { return *w.find(name); }
  Flags flags() {
    auto& s = w.S();
    return {s.Plyer_Contrl.cnFre,
            s.MultiScoreManager.plsMulti,
            s.ShpUnlckManager.chkShipUnlcked,
            s.LifeRefillMgr.ChkLifeRefillVal,
            s.UI_TextManager.chckScreDisplay,
            s.AlnWveMan.cntAlNow};
  }
  // Returns the position of each object with the tag, so one comparison checks both how many were
  // made and where. No frame has to run first, as the objects a handler creates can be found at
  // once.
  std::vector<Vec3> made(const char* tag) {
    std::vector<Object*> v;
    w.game->findAllWithTag(tag, v);
    std::vector<Vec3> out;
    for (Object* o : v) out.push_back(o->position());
    return out;
  }

  test::World w;
  BlletFre* b = nullptr;
};

// For the cases that need one scene only.
class BulletTest : public ::testing::Test, public Targets {};

// Points were scored but no alien fell, so cntAlNow stays down.
const Flags kScoring{true, true, true, true, true, false};
const Flags kAlienKill{true, true, true, true, true, true};
const Flags kOnlyFire{true, false, false, false, false, false};
const Flags kNone{false, false, false, false, false, false};

// The aliens are worth 1, 2 and 3 points, five times that while the multiplier runs. The meter
// gains the same amount unless there are already 4 lives: Alien1 multiplied then gives 2 * 5 = 10
// points and leaves the meter at 50.
TEST_F(BulletTest, AlienHitScoresFeedsTheMeterAndEndsTheBullet) {
  struct Case {
    const char* alien;
    bool multiplier;
    int lives;
    int score, meter;
    const char* text;  // created at the alien only while the multiplier runs
  } cases[] = {
      {"Alien0", false, 3, 1, 1, nullptr},        {"Alien1", false, 3, 2, 2, nullptr},
      {"Alien2", false, 3, 3, 3, nullptr},        {"Alien0", true, 3, 5, 5, "TEXT_Mlt_5"},
      {"Alien1", true, 3, 10, 10, "TEXT_Mlt_10"}, {"Alien2", true, 3, 15, 15, "TEXT_Mlt_15"},
      {"Alien1", false, 4, 2, 0, nullptr},        {"Alien1", true, 4, 10, 0, "TEXT_Mlt_10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.alien << " multiplier " << c.multiplier << " lives " << c.lives);
    Targets fresh;  // each case on its own scene
    auto& s = fresh.w.S();
    // Starting from 100 and 50 rather than 0 shows that a hit adds to both values instead of
    // setting them.
    s.UI_TextManager.presScre = 100;
    s.LifeRefillMgr.LfeRefillVal = 50;
    s.MultiScoreManager.multiIsAlve = c.multiplier;
    s.AppManager.STA_lfeCnt = c.lives;
    Object& alien = fresh.obj(c.alien);
    fresh.b->onTrigger(alien);

    EXPECT_EQ(s.UI_TextManager.presScre, 100 + c.score);
    EXPECT_EQ(s.LifeRefillMgr.LfeRefillVal, 50 + c.meter);
    EXPECT_EQ(fresh.flags(), kAlienKill);
    // destroyed() is only a mark until the frame ends, so the alien and the bullet can still be
    // read here.
    EXPECT_TRUE(alien.destroyed());
    EXPECT_TRUE(fresh.bullet().destroyed());
    // The death explosion lies at depth 613, not the alien's own.
    EXPECT_EQ(fresh.made("Explo_AlnDth_Green"), (std::vector<Vec3>{{alien.position().x, 2, 613}}));
    const std::vector<Vec3> text = c.text ? fresh.made(c.text) : std::vector<Vec3>{};
    EXPECT_EQ(text, c.text ? std::vector<Vec3>{alien.position()} : std::vector<Vec3>{});
    EXPECT_EQ(fresh.made("SFX_PtsBnsHit_Small").size(), c.multiplier ? 1u : 0u);
  }
}

// A hit adds the tag's number to both the score and the meter, times five while the multiplier
// runs: Bns25 then gives 125 and shows TEXT_Mlt_125. The multiplied hit's sound is the medium one
// up to 50 and the big one from 75.
TEST_F(BulletTest, BonusObjectsAreWorthTheNumberInTheirTag) {
  struct Case {
    const char* name;
    int base;
    const char* text;
    const char* sound;
  } cases[] = {
      {"Bns10", 10, "TEXT_Mlt_50", "SFX_PtsBnsHit_Medium"},
      {"Bns25", 25, "TEXT_Mlt_125", "SFX_PtsBnsHit_Medium"},
      {"Bns50", 50, "TEXT_Mlt_250", "SFX_PtsBnsHit_Medium"},
      {"Bns75", 75, "TEXT_Mlt_375", "SFX_PtsBnsHit_Big"},
      {"Bns100", 100, "TEXT_Mlt_500", "SFX_PtsBnsHit_Big"},
  };
  for (const Case& c : cases) {
    for (bool multiplier : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << " multiplier " << multiplier);
      Targets fresh;
      auto& s = fresh.w.S();
      s.MultiScoreManager.multiIsAlve = multiplier;
      Object& bonus = fresh.obj(c.name);
      fresh.b->onTrigger(bonus);
      EXPECT_EQ(s.UI_TextManager.presScre, multiplier ? 5 * c.base : c.base);
      EXPECT_EQ(s.LifeRefillMgr.LfeRefillVal, multiplier ? 5 * c.base : c.base);
      EXPECT_EQ(fresh.flags(), kScoring);
      EXPECT_EQ(fresh.made("Explo_BnsHit"), std::vector<Vec3>{bonus.position()});
      EXPECT_EQ(fresh.made(c.text).size(), multiplier ? 1u : 0u);
      EXPECT_EQ(fresh.made(c.sound).size(), multiplier ? 1u : 0u);
      EXPECT_TRUE(bonus.destroyed());
      EXPECT_TRUE(fresh.bullet().destroyed());
    }
  }
}

// A plain saucer hit does not ask for the unlock check; only the multiplied one does.
TEST_F(BulletTest, SaucerGoesUpInTwoBurstsAndAsksForTheUnlockCheckOnlyWhenMultiplied) {
  for (bool multiplier : {false, true}) {
    SCOPED_TRACE(multiplier);
    Targets fresh;
    auto& s = fresh.w.S();
    s.MultiScoreManager.multiIsAlve = multiplier;
    Object& ufo = fresh.obj("Ufo");
    fresh.b->onTrigger(ufo);
    EXPECT_EQ(s.UI_TextManager.presScre, multiplier ? 75 : 15);
    Flags want = kScoring;
    want.chkShipUnlcked = multiplier;
    EXPECT_EQ(fresh.flags(), want);
    EXPECT_EQ(fresh.made("explo_FlyingSaucerHit"), (std::vector<Vec3>{{4, 4, 30}, {4, 4, 30}}));
    EXPECT_EQ(fresh.made("TEXT_Mlt_75").size(), multiplier ? 1u : 0u);
    EXPECT_EQ(fresh.made("SFX_PtsBnsHit_Medium").size(), multiplier ? 1u : 0u);
    EXPECT_TRUE(ufo.destroyed());
    EXPECT_TRUE(fresh.bullet().destroyed());
  }
}

TEST_F(BulletTest, PowerBulletScoresEverythingInItsWayAndFliesOn) {
  // PBull lets the bullet survive aliens, bonuses, bases and the saucer. All six hits run on one
  // scene with no frame between them, so their points add up.
  b->PBull = true;
  for (const char* t : {"Alien0", "Alien1", "Alien2", "Bns25", "Base", "Ufo"}) {
    Object& o = obj(t);
    b->onTrigger(o);
    EXPECT_TRUE(w.S().Plyer_Contrl.cnFre) << "the ship may fire again at once";
    EXPECT_TRUE(o.destroyed()) << t;
  }
  // The base counts for nothing, so the other five hits make 46.
  EXPECT_EQ(w.S().UI_TextManager.presScre, 1 + 2 + 3 + 25 + 15);
  EXPECT_FALSE(bullet().destroyed());
  w.frames(1);
  EXPECT_NE(w.find("Bullet"), nullptr);
  // A pickup, an enemy shot or a bound still ends it.
  for (const char* t : {"SwQF", "EnemyShot", "Left"}) {
    SCOPED_TRACE(t);
    Targets fresh;
    fresh.b->PBull = true;
    fresh.b->onTrigger(fresh.obj(t));
    EXPECT_TRUE(fresh.bullet().destroyed());
  }
}

// Removals wait for the end of the frame, so one bullet can take two aliens in one step.
TEST_F(BulletTest, BulletStillHandlesContactsInTheFrameItWasRemoved) {
  b->onTrigger(obj("Alien0"));
  // The first call has already marked the bullet destroyed, yet this one must still score, 1 + 3 =
  // 4, so the handler may not return early for a destroyed bullet.
  b->onTrigger(obj("Alien2"));
  EXPECT_EQ(w.S().UI_TextManager.presScre, 4);
  EXPECT_EQ(made("Explo_AlnDth_Green").size(), 2u);
  w.frames(1);
  EXPECT_EQ(w.find("Alien0"), nullptr);
  EXPECT_EQ(w.find("Alien2"), nullptr);
  EXPECT_EQ(w.find("Bullet"), nullptr);
}

// The member pointers let one loop check five pickups: each case names the trigger, the mode and
// the icon it must raise, and the shield has only a trigger.
TEST_F(BulletTest, PickupsGrantTheirWeaponAndEndEvenAPowerBullet) {
  struct Case {
    const char* name;
    const char* text;
    bool PlyerContrlState::*trigger;
    bool PlyerContrlState::*mode;  // none for the shield
    bool SpecialWeaponManagerState::*icon;
  } cases[] = {
      {"SwSH", "Text_SW_SH", &PlyerContrlState::SW_SH_Trigger, nullptr, nullptr},
      {"SwMF", "Text_SW_MF", &PlyerContrlState::SW_MF_Trigger, &PlyerContrlState::MF_Actve,
       &SpecialWeaponManagerState::tnOn_MFicn},
      {"SwPB", "Text_SW_PB", &PlyerContrlState::SW_PB_Trigger, &PlyerContrlState::PB_Actve,
       &SpecialWeaponManagerState::tnOn_PBicn},
      {"SwQF", "Text_SW_QF", &PlyerContrlState::SW_QF_Trigger, &PlyerContrlState::QF_Actve,
       &SpecialWeaponManagerState::tnOn_QFicn},
      {"SwUF", "Text_SW_UF", &PlyerContrlState::SW_UF_Trigger, &PlyerContrlState::UF_Actve,
       &SpecialWeaponManagerState::tnOn_UFicn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Targets fresh;
    fresh.b->PBull = true;
    auto& s = fresh.w.S();
    Object& pickup = fresh.obj(c.name);
    fresh.b->onTrigger(pickup);

    // Exactly this pickup's trigger, mode and icon; nothing else.
    PlyerContrlState wantShip;
    // The expected states start from their defaults, so a weapon flag raised beyond the named ones
    // fails the comparison.
    wantShip.cnFre = true;
    wantShip.*c.trigger = true;
    if (c.mode) wantShip.*c.mode = true;
    SpecialWeaponManagerState wantIcons;
    if (c.icon) wantIcons.*c.icon = true;
    const auto& p = s.Plyer_Contrl;
    EXPECT_EQ((std::vector<bool>{p.cnFre, p.SW_SH_Trigger, p.SW_MF_Trigger, p.SW_PB_Trigger,
                                 p.SW_QF_Trigger, p.SW_UF_Trigger, p.MF_Actve, p.PB_Actve,
                                 p.QF_Actve, p.UF_Actve}),
              (std::vector<bool>{wantShip.cnFre, wantShip.SW_SH_Trigger, wantShip.SW_MF_Trigger,
                                 wantShip.SW_PB_Trigger, wantShip.SW_QF_Trigger,
                                 wantShip.SW_UF_Trigger, wantShip.MF_Actve, wantShip.PB_Actve,
                                 wantShip.QF_Actve, wantShip.UF_Actve}));
    const auto& i = s.SpecialWeaponManager;
    EXPECT_EQ((std::vector<bool>{i.tnOn_MFicn, i.tnOn_QFicn, i.tnOn_UFicn, i.tnOn_PBicn}),
              (std::vector<bool>{wantIcons.tnOn_MFicn, wantIcons.tnOn_QFicn, wantIcons.tnOn_UFicn,
                                 wantIcons.tnOn_PBicn}));
    EXPECT_EQ(fresh.flags(), kOnlyFire);
    EXPECT_EQ(s.UI_TextManager.presScre, 0);
    // This is the explosion the aliens use, but here it stays at the pickup's own depth instead of
    // 613.
    EXPECT_EQ(fresh.made("Explo_AlnDth_Green"), std::vector<Vec3>{pickup.position()});
    EXPECT_EQ(fresh.made("Explo_SW"), std::vector<Vec3>{pickup.position()});
    EXPECT_EQ(fresh.made(c.text), std::vector<Vec3>{pickup.position()});
    EXPECT_TRUE(pickup.destroyed());
    EXPECT_TRUE(fresh.bullet().destroyed());
  }
}

// None of these is worth points. A base is removed either way but stops only a plain bullet; a
// side bound stays in place and ends the bullet; an enemy shot is removed and ends even a power
// bullet, with an explosion of its own.
TEST_F(BulletTest, BoundsBasesAndEnemyShotsOnlyLetTheShipFireAgain) {
  struct Case {
    const char* name;
    bool removesIt;  // the struck object
    bool power;
    bool bulletEnds;
  } cases[] = {
      {"Base", true, false, true},  {"Base", true, true, false},     {"Left", false, false, true},
      {"Right", false, true, true}, {"EnemyShot", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " power " << c.power);
    Targets fresh;
    fresh.b->PBull = c.power;
    Object& o = fresh.obj(c.name);
    fresh.b->onTrigger(o);
    EXPECT_EQ(fresh.flags(), kOnlyFire);
    EXPECT_EQ(o.destroyed(), c.removesIt);
    EXPECT_EQ(fresh.bullet().destroyed(), c.bulletEnds);
    EXPECT_EQ(fresh.made("explo_AlnFreHitGrd").size(),
              std::string(c.name) == "EnemyShot" ? 1u : 0u);
    EXPECT_EQ(fresh.w.S().UI_TextManager.presScre, 0);
  }
}

// onCollision handles solid contacts, where onTrigger handles the rest. It reacts to the enemy
// shot but not to an alien, and PBull does not save the bullet.
TEST_F(BulletTest, SolidHitOnAnEnemyShotEndsBothWithTwoExplosions) {
  b->PBull = true;
  Object& shot = obj("EnemyShot");
  b->onCollision(obj("Alien1"));  // solid contacts with anything else do nothing
  EXPECT_EQ(flags(), kNone);
  b->onCollision(shot);
  EXPECT_EQ(flags(), kOnlyFire);
  EXPECT_EQ(made("Explo_PlyBlletHtBse"), std::vector<Vec3>{shot.position()});
  EXPECT_EQ(made("explo_AlnFreHitGrd"), std::vector<Vec3>{shot.position()});
  EXPECT_TRUE(shot.destroyed());
  EXPECT_TRUE(bullet().destroyed());
  EXPECT_FALSE(obj("Alien1").destroyed());
}

TEST_F(BulletTest, TopBoundEndsTheBulletAFifthOfASecondLaterAndItStillHitsMeanwhile) {
  b->onTrigger(obj("Top"));
  EXPECT_EQ(flags(), kOnlyFire);
  EXPECT_FALSE(bullet().destroyed());
  // Half of the 0.2 second delay: the bullet is still in the scene, so its handler can be called
  // again.
  w.run(0.1);
  b->onTrigger(obj("Ufo"));
  EXPECT_EQ(w.S().UI_TextManager.presScre, 15);
  w.run(0.15);
  EXPECT_EQ(w.find("Bullet"), nullptr);
}

TEST_F(BulletTest, OtherTagsAreFlownThrough) {
  test::World& ww = w;
  // The bullet's own tag is among these, so bullets pass each other, and alien1 shows that upper
  // and lower case count in a tag.
  for (const char* tag :
       {"Player", "Floor", "Sheld", "Blank", "NormalBllt", "EnemyZone_Top", "EnemyZone_Bottom",
        "EnemyZone_Left", "EnemyZone_Right", "GameMusic", "BnsPtPosi", "", "alien1"}) {
    SCOPED_TRACE(tag);
    Object& o = ww.game->createObject("Other");
    o.tag = tag;
    b->onTrigger(o);
    b->onCollision(o);
    EXPECT_FALSE(o.destroyed());
  }
  EXPECT_EQ(flags(), kNone);
  EXPECT_FALSE(bullet().destroyed());
  // The 20 objects of kTargets and the 13 made here, and nothing more, so no handler created an
  // explosion or a text.
  EXPECT_EQ(ww.game->objects().size(), 20u + 13u);
}

// The launch: one push along the bullet's own up, by the chosen ship; speeds keep 4:6:5:6:7.
TEST(BulletLaunchTest, PushDependsOnTheChosenShipAndFollowsTheBulletsTilt) {
  const float mass = 0.00005f;  // prf_TestBullet
  // Ship numbers 5 and -1 lie outside the five ships and give no push, so the bullet stays where
  // it is.
  struct Case {
    int ship;
    float push;
  } cases[] = {{0, 0.04f}, {1, 0.06f}, {2, 0.05f}, {3, 0.06f}, {4, 0.07f}, {5, 0}, {-1, 0}};
  for (const Case& c : cases) {
    for (float tilt : {0.f, 25.f}) {
      SCOPED_TRACE(testing::Message() << "ship " << c.ship << " tilt " << tilt);
      test::World w;
      w.store.set("ShipSlec", c.ship);
      ASSERT_TRUE(w.loadText(R"({"scene": "Sky", "objects": []})"));
      LoadError err;
      Object* bullet =
          w.game->instantiate(w.content->templ("prf_TestBullet", err), {0, 0, 0}, tilt);
      ASSERT_NE(bullet, nullptr) << err.message;
      w.run(0.5);
      // For ship 0 this is 0.04 * 0.01 / 0.00005 = 8 units a second, and for ship 4 it is 14. The
      // velocity is read after half a second and must still be the full one, so nothing may slow
      // the bullet in flight.
      const float speed = c.push * 0.01f / mass;
      // A positive tilt turns counter-clockwise, so up leans to the left: at 25 degrees it is
      // about (-0.42, 0.91), and ship 0's speed of 8 becomes about (-3.38, 7.25).
      const Vec2 up{-std::sin(degToRad(tilt)), std::cos(degToRad(tilt))};
      EXPECT_NEAR(bullet->body->velocity.x, up.x * speed, 1e-3);
      EXPECT_NEAR(bullet->body->velocity.y, up.y * speed, 1e-3);
    }
  }
}

// Physics delivers both contacts in one step: two aliens side by side in the bullet's path.
TEST(BulletFlightTest, TouchingTwoAliensAtOnceKillsAndScoresBoth) {
  test::World w;
  ASSERT_TRUE(w.loadText(R"({"scene": "Sky", "objects": [
    {"name": "A", "tag": "Alien0", "position": [-0.2, 2, 0], "collider": {"size": [0.4, 0.4]}},
    {"name": "B", "tag": "Alien2", "position": [0.2, 2, 0], "collider": {"size": [0.4, 0.4]}}
  ]})"));
  LoadError err;
  auto t = w.content->templ("prf_TestBullet", err);
  ASSERT_TRUE(t) << err.message;
  Object* bullet = w.game->instantiate(t, {0, 0, 0});
  // The aliens cover x from -0.4 to 0 and from 0 to 0.4. Centred on 0 and 0.6 wide, the bullet
  // reaches 0.3 into each, so both contacts begin in the same step.
  bullet->collider->size = {0.6f, 0.3f};  // wide enough to touch both
  w.run(1);
  EXPECT_EQ(w.find("A"), nullptr);
  EXPECT_EQ(w.find("B"), nullptr);
  // 1 for Alien0 and 3 for Alien2: the second contact counts although the first one already ended
  // the bullet.
  EXPECT_EQ(w.S().UI_TextManager.presScre, 4);
  EXPECT_EQ(w.count("NormalBllt"), 0);
}

}  // namespace
}  // namespace sv
