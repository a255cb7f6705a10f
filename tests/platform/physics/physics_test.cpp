#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/game.h"

namespace sv {
namespace {

// Writes down every contact its object is told about, by the other object's name.
struct Recorder : Behaviour {
  static void describe(Describer<Recorder>&) {}
  Object* self = nullptr;
  bool destroyOnContact = false;
  std::vector<std::string> triggers, collisions;
  void onTrigger(Object& other) override {
    triggers.push_back(other.name);
    if (destroyOnContact) self->game().destroy(*self);
  }
  void onCollision(Object& other) override {
    collisions.push_back(other.name);
    if (destroyOnContact) self->game().destroy(*self);
  }
};

using Names = std::vector<std::string>;

const RigidBody kDynamic{};
const RigidBody kKinematic{.type = BodyType::Kinematic};
const BoxCollider kSolid{};
const BoxCollider kTrigger{.trigger = true};
const BoxCollider kFloor{.size = {10, 1}};

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() { reg.add<Recorder>("Recorder"); }

  Object& spawn(const char* name, Vec3 at, std::optional<RigidBody> body,
                std::optional<BoxCollider> collider, Object* parent = nullptr) {
    return spawnIn(game, name, at, body, collider, parent);
  }
  Object& spawnIn(Game& g, const std::string& name, Vec3 at, std::optional<RigidBody> body,
                  std::optional<BoxCollider> collider, Object* parent = nullptr) {
    Object& o = g.createObject(name);
    o.localPosition = at;
    o.body = body;
    o.collider = collider;
    if (parent) o.setParent(parent);
    auto b = reg.create(*reg.find("Recorder"));
    static_cast<Recorder&>(*b).self = &o;
    o.behaviours.push_back(std::move(b));
    g.attach(o);
    return o;
  }

  static Recorder& rec(Object& o) { return *o.get<Recorder>(); }
  static bool silent(Object& o) { return rec(o).triggers.empty() && rec(o).collisions.empty(); }

  void run(float seconds) {
    for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) game.step(1 / 60.0f);
  }

  Log log;
  Store store{log};
  Registry reg;
  Game game{reg, nullptr, log, store};
};

TEST_F(PhysicsTest, DynamicBodyFallsLandsAndBothSidesHearOfItOnce) {
  Object& floor = spawn("floor", {0, 0, 0}, std::nullopt, kFloor);
  Object& box = spawn("box", {0, 3, 7}, kDynamic, kSolid);

  run(0.3f);
  // Mid-fall, after n steps of h: what Box2D's integration gives, copied into the object.
  const float h = game.physics().fixedStep, g = 9.81f;
  const long n = std::lround(-box.body->velocity.y / (g * h));
  EXPECT_NEAR(n, 30, 1);
  EXPECT_NEAR(box.body->velocity.y, -g * h * n, 1e-3f);
  EXPECT_NEAR(box.position().y, 3 - g * h * h * n * (n + 1) / 2, 1e-3f);
  EXPECT_TRUE(silent(box));

  run(1.7f);  // long since landed, resting for many steps
  EXPECT_NEAR(box.position().y, 1.0f, 0.02f);
  EXPECT_NEAR(box.position().x, 0.0f, 1e-4f);
  EXPECT_EQ(box.position().z, 7.0f);  // depth is ours, not the physics world's
  EXPECT_NEAR(box.body->velocity.y, 0.0f, 0.01f);
  EXPECT_EQ(rec(box).collisions, Names{"floor"});
  EXPECT_EQ(rec(floor).collisions, Names{"box"});
  EXPECT_TRUE(rec(box).triggers.empty());
}

// A box dropped on its corner: free to turn it topples flat (its turn copied back into the
// object); held upright by fixed rotation it keeps its angle.
TEST_F(PhysicsTest, RotationIsCopiedBackUnlessFixed) {
  spawn("floor", {0, 0, 0}, std::nullopt, kFloor);
  RigidBody turning = kDynamic, fixed = kDynamic;
  turning.fixedRotation = false;
  Object& a = spawn("a", {-3, 2, 0}, turning, kSolid);
  Object& b = spawn("b", {3, 2, 0}, fixed, kSolid);
  a.localEuler.z = 30;
  b.localEuler.z = 30;
  run(3.0f);
  const float left = std::fmod(std::abs(a.worldRotationZ()), 90.0f);
  EXPECT_TRUE(left < 1 || left > 89) << a.worldRotationZ();
  EXPECT_NEAR(a.position().y, 1.0f, 0.02f);
  EXPECT_EQ(b.worldRotationZ(), 30.0f);
  EXPECT_GT(b.position().y, 1.1f);  // standing on a corner
}

// Kinematic bodies are solid walls to the dynamic ones: a lift carries a box up.
TEST_F(PhysicsTest, KinematicLiftCarriesADynamicBox) {
  RigidBody lift = kKinematic;
  lift.velocity = {0, 1};
  Object& platform = spawn("platform", {0, 0, 0}, lift, kFloor);
  Object& box = spawn("box", {0, 1, 0}, RigidBody{.mass = 5}, kSolid);
  run(1.0f);
  EXPECT_NEAR(platform.position().y, 1.0f, 0.02f);
  EXPECT_NEAR(box.position().y, platform.position().y + 1, 0.02f);
  EXPECT_NEAR(box.body->velocity.y, 1.0f, 0.05f);
}

TEST_F(PhysicsTest, GravityScaleZeroHoldsABodyWhereverItIsPut) {
  RigidBody floating = kDynamic;
  floating.gravityScale = 0;
  Object& still = spawn("still", {1, 2, 0}, floating, kSolid);
  Object& faller = spawn("faller", {5, 50, 0}, kDynamic, kSolid);

  run(0.5f);
  EXPECT_EQ(still.position(), (Vec3{1, 2, 0}));
  EXPECT_EQ(still.body->velocity, (Vec2{0, 0}));

  // Game code moves it: it stays at the new place instead of being pulled back.
  still.setPosition({-3, 4, 0});
  // Switched off mid-fall: no more speed gained, the speed it had is kept.
  faller.setGravityScale(0);
  game.step(1 / 60.0f);
  const Vec2 v = faller.body->velocity;
  EXPECT_LT(v.y, -1.0f);
  run(0.5f);
  EXPECT_EQ(still.position(), (Vec3{-3, 4, 0}));
  EXPECT_NEAR(faller.body->velocity.y, v.y, 1e-5f);
}

TEST_F(PhysicsTest, ForceAndDragActOnTheAuthoredMassOneStepAtATime) {
  struct Case {
    float mass, drag;
    Vec2 v0, force;
  };
  const Case cases[] = {
      {2, 0, {0, 0}, {10, -4}},
      {0.5f, 0, {1, 0}, {3, 0}},
      {1, 2, {3, 1}, {0, 0}},
      {4, 1, {0, 0}, {8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mass " + std::to_string(c.mass) + " drag " + std::to_string(c.drag));
    RigidBody b{.mass = c.mass, .gravityScale = 0, .linearDrag = c.drag};
    Object& o = spawn("o", {0, 0, 0}, b, kSolid);
    o.setVelocity(c.v0);
    o.addForce(c.force);
    const float h = game.physics().fixedStep, damp = 1 / (1 + h * c.drag);
    game.physics().step(nullptr);
    const Vec2 v1 = (c.v0 + c.force * (h / c.mass)) * damp;
    EXPECT_NEAR(o.body->velocity.x, v1.x, 1e-5f);
    EXPECT_NEAR(o.body->velocity.y, v1.y, 1e-5f);
    EXPECT_EQ(o.queuedForce(), (Vec2{0, 0}));
    game.physics().step(nullptr);  // the force is spent: only the drag acts now
    EXPECT_NEAR(o.body->velocity.x, v1.x * damp, 1e-5f);
    EXPECT_NEAR(o.body->velocity.y, v1.y * damp, 1e-5f);
    game.physics().remove(o);
  }
}

TEST_F(PhysicsTest, AForceInAFrameOfSeveralStepsActsInTheFirstOnly) {
  Object& o = spawn("o", {0, 0, 0}, RigidBody{.mass = 2, .gravityScale = 0}, kSolid);
  o.addForce({20, 0});
  game.step(0.025f);  // two steps
  EXPECT_NEAR(o.body->velocity.x, 20 / 2.0f * game.physics().fixedStep, 1e-5f);
}

// Things our code moves, not Box2D, must still meet the static trigger areas.
TEST_F(PhysicsTest, DrivenCollidersMeetStaticTriggers) {
  enum class Drive { ParentMoves, OwnVelocity };
  struct Case {
    const char* what;
    Drive drive;
    std::optional<RigidBody> body;
  };
  const Case cases[] = {
      {"kinematic under a moving parent", Drive::ParentMoves, kKinematic},
      {"collider under a moving parent", Drive::ParentMoves, std::nullopt},
      {"kinematic on its own velocity", Drive::OwnVelocity, kKinematic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game g{reg, nullptr, log, store};
    Object& formation = g.createObject("formation");
    Object& alien = g.createObject("alien");
    alien.setParent(&formation);
    alien.localPosition = {0, 1, 0};
    alien.body = c.body;
    alien.collider = kSolid;
    alien.behaviours.push_back(reg.create(*reg.find("Recorder")));
    g.attach(alien);
    // Made after the alien, so the trigger is the second of the pair inside Box2D.
    Object& bound = g.createObject("bound");
    bound.localPosition = {5, 0, 0};
    bound.collider = BoxCollider{.size = {1, 10}, .trigger = true};
    bound.behaviours.push_back(reg.create(*reg.find("Recorder")));
    g.attach(bound);
    if (c.drive == Drive::OwnVelocity) alien.setVelocity({5, 0});

    for (int i = 0; i < 60; ++i) {  // one second, 5 units to the right
      if (c.drive == Drive::ParentMoves) formation.translate({5 / 60.0f, 0, 0});
      g.step(1 / 60.0f);
    }
    EXPECT_NEAR(alien.position().x, 5.0f, 0.06f);
    EXPECT_EQ(alien.position().y, 1.0f);  // no gravity, no push-back from Box2D
    EXPECT_EQ(rec(alien).triggers, Names{"bound"});
    EXPECT_EQ(rec(bound).triggers, Names{"alien"});
    EXPECT_TRUE(rec(alien).collisions.empty());
  }
}

// Box2D only has a driven body while a dynamic one is close to it: a shot flying up through a
// column of aliens and back down meets each alien on the way up and again on the way down.
TEST_F(PhysicsTest, DynamicBodiesMeetDrivenOnesEachTimeTheyPass) {
  struct Case {
    const char* what;
    std::optional<RigidBody> body;
    bool parentMoves;
  };
  const Case cases[] = {
      {"kinematic under a moving parent", kKinematic, true},
      {"collider under a moving parent", std::nullopt, true},
      {"kinematic standing still", kKinematic, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game g{reg, nullptr, log, store};
    Object& formation = g.createObject("formation");
    for (int i = 0; i < 3; ++i)
      spawnIn(g, "alien" + std::to_string(i), {0, 2.0f + 2 * i, 0}, c.body,
              BoxCollider{.size = {1, 0.5f}}, &formation);
    RigidBody flying{.mass = 1e-4f, .gravityScale = 0};
    Object& shot =
        spawnIn(g, "shot", {0, 0, 0}, flying, BoxCollider{.size = {0.1f, 0.3f}, .trigger = true});
    for (float vy : {8.0f, -8.0f}) {
      shot.setVelocity({0, vy});
      for (int i = 0; i < 60; ++i) {
        if (c.parentMoves) formation.translate({0.2f / 60, 0, 0});
        g.step(1 / 60.0f);
      }
    }
    EXPECT_EQ(rec(shot).triggers,
              (Names{"alien0", "alien1", "alien2", "alien2", "alien1", "alien0"}));
    EXPECT_EQ(rec(*formation.children()[1]).triggers, (Names{"shot", "shot"}));
    EXPECT_TRUE(rec(shot).collisions.empty());
  }
}

// A collider carried by its parent is a wall to dynamic bodies: a box lands on a platform that
// drifts sideways, then rides it up.
TEST_F(PhysicsTest, ADynamicBoxLandsOnAPlatformItsParentCarries) {
  Object& carrier = game.createObject("carrier");
  Object& platform = spawn("platform", {0, 0, 0}, std::nullopt, kFloor, &carrier);
  Object& box = spawn("box", {0, 3, 0}, kDynamic, kSolid);
  for (Vec3 drift : {Vec3{0.5f / 60, 0, 0}, Vec3{0, 0.5f / 60, 0}}) {
    for (int i = 0; i < 120; ++i) {
      carrier.translate(drift);
      game.step(1 / 60.0f);
    }
    EXPECT_NEAR(box.position().y, platform.position().y + 1, 0.03f);
  }
  EXPECT_NEAR(platform.position().y, 1.0f, 1e-4f);
  EXPECT_EQ(rec(box).collisions, Names{"platform"});
  EXPECT_EQ(rec(platform).collisions, Names{"box"});
}

// Under turned and scaled parents a collider is met where its object says it is, and not where
// it would be without the turn.
TEST_F(PhysicsTest, CollidersAreWhereTheirObjectsSayTheyAre) {
  struct Case {
    const char* what;
    float turn, scale;
    bool grandparent;
  };
  const Case cases[] = {
      {"turned parent", 90, 1, false},
      {"turned and scaled parent", 30, 2, false},
      {"under a turned grandparent", 60, 1.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game g{reg, nullptr, log, store};
    Object& top = g.createObject("top");
    top.localPosition = {1, 1, 0};
    top.localEuler.z = c.turn;
    top.localScale = {c.scale, c.scale, 1};
    Object* parent = &top;
    if (c.grandparent) {
      parent = &g.createObject("middle");
      parent->setParent(&top);
      parent->localPosition = {0.5f, 0, 0};
      parent->localEuler.z = 15;
    }
    Object& child =
        spawnIn(g, "child", {1, 0.5f, 0}, kKinematic, BoxCollider{.size = {0.2f, 0.2f}}, parent);
    const Vec3 at = child.position();
    const BoxCollider probe{.size = {0.1f, 0.1f}, .trigger = true};
    spawnIn(g, "here", at, std::nullopt, probe);
    for (Vec3 off : {Vec3{0.6f, 0, 0}, Vec3{-0.6f, 0, 0}, Vec3{0, 0.6f, 0}, Vec3{0, -0.6f, 0}})
      spawnIn(g, "beside", at + off, std::nullopt, probe);
    g.step(1 / 60.0f);
    EXPECT_EQ(rec(child).triggers, Names{"here"});
  }
}

// A box that changes while it touches another begins touching it anew, as Box2D's remade
// fixtures do: a pulsing pickup tells of the ship it sits on at each change.
TEST_F(PhysicsTest, ABoxThatChangesWhileTouchingBeginsAnew) {
  struct Case {
    const char* what;
    void (*change)(Object&);
    Names collisions, triggers;
  };
  const Case cases[] = {
      {"grows",
       [](Object& o) {
         o.localScale = {1.5f, 1.5f, 1};
       },
       {"probe", "probe"},
       {}},
      {"turns into a trigger", [](Object& o) { o.setTrigger(true); }, {"probe"}, {"probe"}},
      {"moves a little",
       [](Object& o) {
         o.translate({0.05f, 0, 0});
       },
       {"probe"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game g{reg, nullptr, log, store};
    Object& block = spawnIn(g, "block", {0, 0, 0}, std::nullopt, kSolid);
    Object& probe =
        spawnIn(g, "probe", {0.6f, 0, 0}, kKinematic, BoxCollider{.size = {0.5f, 0.5f}});
    g.step(1 / 60.0f);
    c.change(probe);
    g.step(1 / 60.0f);
    g.step(1 / 60.0f);
    EXPECT_EQ(rec(block).collisions, c.collisions);
    EXPECT_EQ(rec(block).triggers, c.triggers);
  }
}

// A body or collider that stays as it is is not looked at again each step: whatever changes
// after it has rested a while, in the object or in its parent, is still seen at the next step.
TEST_F(PhysicsTest, WhatRestedAWhileIsSeenAgainWhenAnythingChanges) {
  struct Case {
    const char* what;
    std::optional<RigidBody> body;
    Vec3 at;  // the box's place under its holder, which starts at the origin
    void (*before)(Object& box, Object& holder);
    void (*change)(Object& box, Object& holder);
  };
  const auto none = [](Object&, Object&) {};
  const Case cases[] = {
      {"kinematic body put elsewhere",
       kKinematic,
       {},
       none,
       [](Object& b, Object&) {
         b.localPosition = {3, 0, 0};
       }},
      {"kinematic body set moving",
       kKinematic,
       {},
       none,
       [](Object& b, Object&) {
         b.setVelocity({300, 0});
       }},
      {"collider whose holder moves",
       std::nullopt,
       {},
       none,
       [](Object&, Object& h) {
         h.localPosition = {3, 0, 0};
       }},
      {"collider whose holder turns",
       std::nullopt,
       {0, 3, 0},
       none,
       [](Object&, Object& h) { h.localEuler.z = -90; }},
      {"kinematic body whose holder grows",
       kKinematic,
       {1, 0, 0},
       none,
       [](Object&, Object& h) {
         h.localScale = {3, 1, 1};
       }},
      {"collider that grows",
       kKinematic,
       {},
       none,
       [](Object& b, Object&) {
         b.collider->size = {7, 1};
       }},
      {"collider moved off its object",
       kKinematic,
       {},
       none,
       [](Object& b, Object&) {
         b.collider->offset = {3, 0};
       }},
      {"collider switched on",
       kKinematic,
       {3, 0, 0},
       [](Object& b, Object&) { b.setColliderEnabled(false); },
       [](Object& b, Object&) { b.setColliderEnabled(true); }},
      {"holder shown",
       kKinematic,
       {3, 0, 0},
       [](Object&, Object& h) { h.setActive(false); },
       [](Object&, Object& h) { h.setActive(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game g{reg, nullptr, log, store};
    Object& holder = g.createObject("holder");
    Object& box = spawnIn(g, "box", c.at, c.body, kSolid, &holder);
    spawnIn(g, "probe", {3, 0, 0}, std::nullopt, BoxCollider{.trigger = true});
    c.before(box, holder);
    for (int i = 0; i < 30; ++i) g.step(1 / 60.0f);
    EXPECT_TRUE(silent(box));
    c.change(box, holder);
    g.step(1 / 60.0f);
    g.step(1 / 60.0f);
    EXPECT_EQ(rec(box).triggers, Names{"probe"});
  }
}

// Boxes whose bounds overlap need not touch: a probe in the corner of a turned box's bounds meets
// nothing, then meets it each time it moves onto the box.
TEST_F(PhysicsTest, ATurnedBoxIsMetWhereItIsNotWhereItsBoundsAre) {
  Object& diamond =
      spawn("diamond", {0, 0, 0}, std::nullopt, BoxCollider{.size = {2, 2}, .trigger = true});
  diamond.localEuler.z = 45;
  Object& probe = spawn("probe", {1.2f, 1.2f, 0}, kKinematic, BoxCollider{.size = {0.1f, 0.1f}});
  for (Vec3 at :
       {Vec3{1.2f, 1.2f, 0}, Vec3{0.6f, 0.6f, 0}, Vec3{1.25f, 1.15f, 0}, Vec3{0.7f, 0.5f, 0}}) {
    probe.setPosition(at);
    game.step(1 / 60.0f);
  }
  EXPECT_EQ(rec(diamond).triggers, (Names{"probe", "probe"}));
}

// Bodies hopping about a grid, crossing each other along both axes, with boxes that clearly
// overlap one cell apart and clearly do not two cells apart: each contact begins in the step the
// two boxes come to overlap, or are shown again overlapping, and at no other time.
TEST_F(PhysicsTest, ContactsBeginWhenBoxesComeToOverlap) {
  constexpr int kMoving = 10, kFixed = 2, kCount = kMoving + kFixed;
  constexpr float kCell = 0.25f, kFrame = 0.01f;  // one step a frame
  struct Body {
    Object* o;
    int x, y;
  };
  std::vector<Body> bodies;
  uint32_t seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
  };
  for (int i = 0; i < kCount; ++i) {
    const int x = next(8), y = next(8);
    const bool fixed = i >= kMoving;
    Object& o = spawnIn(game, "b" + std::to_string(i), {x * kCell, y * kCell, 0},
                        fixed ? std::nullopt : std::optional(kKinematic),
                        BoxCollider{.size = {0.4f, 0.4f}, .trigger = i % 3 == 0});
    bodies.push_back({&o, x, y});
  }
  auto meet = [&](int i, int j) {
    const Body &a = bodies[i], &b = bodies[j];
    return a.o->activeSelf() && b.o->activeSelf() && (i < kMoving || j < kMoving) &&
           std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1;
  };
  auto sorted = [](Names n) {
    std::sort(n.begin(), n.end());
    return n;
  };
  std::vector<std::vector<bool>> met(kCount, std::vector<bool>(kCount, false));
  for (int frame = 0; frame < 400; ++frame) {
    for (Body& b : bodies) {
      rec(*b.o).triggers.clear();
      rec(*b.o).collisions.clear();
    }
    game.step(kFrame);
    for (int i = 0; i < kCount; ++i) {
      Names triggers, collisions;
      for (int j = 0; j < kCount; ++j) {
        const bool now = j != i && meet(i, j);
        if (now && !met[i][j])
          (i % 3 == 0 || j % 3 == 0 ? triggers : collisions).push_back(bodies[j].o->name);
        met[i][j] = now;
      }
      const Recorder& r = rec(*bodies[i].o);
      ASSERT_EQ(sorted(r.triggers), sorted(triggers)) << "frame " << frame << " " << r.self->name;
      ASSERT_EQ(sorted(r.collisions), sorted(collisions))
          << "frame " << frame << " " << r.self->name;
    }
    for (int i = 0; i < kMoving; ++i) {
      Body& b = bodies[i];
      b.x = std::clamp(b.x + next(3) - 1, 0, 7);
      b.y = std::clamp(b.y + next(3) - 1, 0, 7);
      b.o->setPosition({b.x * kCell, b.y * kCell, 0});
    }
    if (frame % 7 == 0) {
      Object& o = *bodies[next(kCount)].o;
      o.setActive(!o.activeSelf());
    }
  }
}

// Whichever way they were found (by Box2D or by us), one step's contact begins come in the
// order the objects were made.
TEST_F(PhysicsTest, OneStepsContactsComeInTheOrderTheObjectsWereMade) {
  spawn("first", {-2, 0, 0}, std::nullopt, kTrigger);
  spawn("second", {0, 0, 0}, RigidBody{.gravityScale = 0}, kTrigger);
  spawn("third", {2, 0, 0}, std::nullopt, kTrigger);
  Object& probe = spawn("probe", {0, 10, 0}, kKinematic, BoxCollider{.size = {6, 1}});
  game.physics().step(nullptr);
  probe.setPosition({0, 0, 0});
  Names got;
  game.physics().step([&](const std::vector<ContactBegin>& begun) {
    for (const ContactBegin& c : begun) got.push_back(c.a->name + "+" + c.b->name);
  });
  EXPECT_EQ(got, (Names{"first+probe", "second+probe", "third+probe"}));
}

TEST_F(PhysicsTest, TwoStaticCollidersNeverTouch) {
  Object& wall = spawn("wall", {0, 0, 0}, std::nullopt, kSolid);
  Object& area = spawn("area", {0.2f, 0, 0}, std::nullopt, kTrigger);
  run(0.2f);
  EXPECT_TRUE(silent(wall));
  EXPECT_TRUE(silent(area));
}

TEST_F(PhysicsTest, TriggerAndSolidSwitchAtRunTime) {
  Object& floor =
      spawn("floor", {0, 0, 0}, std::nullopt, BoxCollider{.size = {10, 1}, .trigger = true});
  Object& a = spawn("a", {0, 3, 0}, kDynamic, kSolid);
  run(1.5f);
  EXPECT_LT(a.position().y, -2.0f) << "a trigger stops nothing";
  EXPECT_EQ(rec(a).triggers, Names{"floor"});

  floor.setTrigger(false);
  Object& b = spawn("b", {0, 3, 0}, kDynamic, kSolid);
  run(1.5f);
  EXPECT_NEAR(b.position().y, 1.0f, 0.02f);
  EXPECT_EQ(rec(b).collisions, Names{"floor"});
  EXPECT_TRUE(rec(b).triggers.empty());

  floor.setTrigger(true);  // b rests on it and now drops through
  run(1.0f);
  EXPECT_LT(b.position().y, -1.0f);
  EXPECT_EQ(rec(b).triggers, Names{"floor"});
  EXPECT_EQ(rec(floor).collisions, Names{"b"});
  EXPECT_EQ(rec(floor).triggers, (Names{"a", "b"}));
}

TEST_F(PhysicsTest, SwitchedOffCollidersMeetNothing) {
  for (bool floorOff : {true, false}) {
    SCOPED_TRACE(floorOff ? "floor off" : "box off");
    Game g{reg, nullptr, log, store};
    Object& floor = g.createObject("floor");
    floor.collider = kFloor;
    floor.behaviours.push_back(reg.create(*reg.find("Recorder")));
    g.attach(floor);
    Object& box = g.createObject("box");
    box.localPosition = {0, 2, 0};
    box.body = kDynamic;
    box.collider = kSolid;
    box.behaviours.push_back(reg.create(*reg.find("Recorder")));
    g.attach(box);
    (floorOff ? floor : box).setColliderEnabled(false);
    for (int i = 0; i < 60; ++i) g.step(1 / 60.0f);
    EXPECT_LT(box.position().y, -1.0f) << "the body still falls";
    EXPECT_TRUE(silent(floor));
    EXPECT_TRUE(silent(box));

    (floorOff ? floor : box).setColliderEnabled(true);  // overlapping again: a fresh begin
    box.setPosition({0, 0.5f, 0});
    box.setVelocity({0, 0});
    g.step(1 / 60.0f);
    EXPECT_EQ(rec(box).collisions, Names{"floor"});
  }
}

// The box Box2D sees: collider size and offset, times the world scale, turned with the object.
// Each case changes a live shield, then puts a small probe somewhere.
TEST_F(PhysicsTest, ColliderBoxFollowsScaleOffsetAndRotation) {
  struct Case {
    const char* what;
    Vec2 size, offset;
    Vec3 scale;
    float rotZ;
    Vec2 probe;
    bool hit;
  };
  const Case cases[] = {
      {"full size", {2, 2}, {0, 0}, {1, 1, 1}, 0, {0.8f, 0}, true},
      {"shrunk by scale", {2, 2}, {0, 0}, {0.25f, 0.25f, 1}, 0, {0.8f, 0}, false},
      {"shrunk, probe inside", {2, 2}, {0, 0}, {0.25f, 0.25f, 1}, 0, {0.2f, 0}, true},
      {"thin bar lying", {4, 0.2f}, {0, 0}, {1, 1, 1}, 0, {0, 1.5f}, false},
      {"thin bar turned upright", {4, 0.2f}, {0, 0}, {1, 1, 1}, 90, {0, 1.5f}, true},
      {"offset", {1, 1}, {2, 0}, {1, 1, 1}, 0, {2, 0}, true},
      {"offset scaled: box moves in", {1, 1}, {2, 0}, {0.5f, 0.5f, 1}, 0, {2, 0}, false},
      {"offset scaled: its new place", {1, 1}, {2, 0}, {0.5f, 0.5f, 1}, 0, {1, 0}, true},
      {"offset mirrored", {1, 1}, {2, 0}, {-1, 1, 1}, 0, {-2, 0}, true},
      {"offset turned", {1, 1}, {2, 0}, {1, 1, 1}, 90, {0, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game g{reg, nullptr, log, store};
    Object& shield = g.createObject("shield");
    shield.collider = BoxCollider{.size = c.size, .offset = c.offset, .trigger = true};
    shield.behaviours.push_back(reg.create(*reg.find("Recorder")));
    g.attach(shield);
    Object& probe = g.createObject("probe");
    probe.localPosition = {50, 50, 0};
    probe.body = kKinematic;
    probe.collider = BoxCollider{.size = {0.1f, 0.1f}};
    g.attach(probe);
    g.step(1 / 60.0f);

    shield.localScale = c.scale;
    shield.localEuler.z = c.rotZ;
    probe.setPosition({c.probe.x, c.probe.y, 0});
    g.step(1 / 60.0f);
    g.step(1 / 60.0f);
    EXPECT_EQ(rec(shield).triggers, c.hit ? Names{"probe"} : Names{});
  }
}

TEST_F(PhysicsTest, HiddenObjectsTakeNoPart) {
  Object& group = game.createObject("group");
  Object& floor = spawn("floor", {0, 0, 0}, std::nullopt, kFloor, &group);
  Object& box = spawn("box", {0, 3, 0}, kDynamic, kSolid);
  Object& parked = spawn("parked", {20, 3, 0}, kDynamic, kSolid);
  game.step(1 / 60.0f);  // all of them in the world first
  const Vec3 parkedAt = parked.position();
  group.setActive(false);
  parked.setActive(false);
  parked.addForce({1000, 0});

  run(1.5f);
  EXPECT_LT(box.position().y, -2.0f);
  EXPECT_TRUE(silent(box));
  EXPECT_TRUE(silent(floor));
  EXPECT_EQ(parked.position(), parkedAt);

  parked.setActive(true);  // shown again it falls, and the old force is gone
  run(0.2f);
  EXPECT_LT(parked.position().y, parkedAt.y);
  EXPECT_EQ(parked.position().x, 20.0f);
}

// A shot that goes at its first hit must not hit the next target later in the same frame, and
// all the bodies of objects removed at the end of the frame go with them.
TEST_F(PhysicsTest, ObjectsDestroyedDuringAFrameDropOutSafely) {
  RigidBody up = kKinematic;
  up.velocity = {0, 10};
  Object& shot = spawn("shot", {0, 0, 0}, up, BoxCollider{.size = {0.2f, 0.2f}, .trigger = true});
  Object& first = spawn("first", {0, 0.4f, 0}, std::nullopt, BoxCollider{.size = {1, 0.2f}});
  Object& second = spawn("second", {0, 0.7f, 0}, std::nullopt, BoxCollider{.size = {1, 0.2f}});
  rec(shot).destroyOnContact = true;
  rec(first).destroyOnContact = true;
  ObjRef shotRef = &shot, firstRef = &first;
  ASSERT_EQ(game.physics().bodyCount(), 3u);

  game.step(0.1f);  // 8 steps: the shot would cross both targets
  EXPECT_FALSE(shotRef);
  EXPECT_FALSE(firstRef);
  EXPECT_TRUE(silent(second));
  EXPECT_EQ(game.physics().bodyCount(), 1u);
  EXPECT_TRUE(second.inPhysics());
  run(0.5f);
  EXPECT_TRUE(silent(second));
}

TEST_F(PhysicsTest, StepsFollowScaledTimeAndDropALongStall) {
  struct Case {
    std::vector<float> dts;
    std::vector<int> steps;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},           // paused
      {{0.1f, 0.1f, 0.1f}, {0, 0, 1}},  // small frames add up
      {{0.5f, 0.25f}, {2, 1}},          // whole steps
      {{10, 0.1f, 0.2f}, {8, 0, 1}},    // at most 8, the rest is forgotten
      {{0.2f, -1, 0.1f}, {0, 0, 1}},    // nothing runs backwards
  };
  for (const Case& c : cases) {
    Physics p;
    p.fixedStep = 0.25f;
    int calls = 0;
    std::vector<int> got;
    for (float dt : c.dts)
      got.push_back(p.advance(dt, [&](const std::vector<ContactBegin>&) { ++calls; }));
    EXPECT_EQ(got, c.steps);
    int total = 0;
    for (int s : c.steps) total += s;
    EXPECT_EQ(calls, total);
  }
}

TEST_F(PhysicsTest, SameInputsGiveBitIdenticalMotion) {
  auto simulate = [this] {
    Game g{reg, nullptr, log, store};
    Object& floor = g.createObject("floor");
    floor.collider = kFloor;
    g.attach(floor);
    std::vector<Object*> boxes;
    for (int i = 0; i < 6; ++i) {
      Object& b = g.createObject("b");
      b.localPosition = {i * 0.7f - 2, 1.5f + i * 1.1f, 0};
      b.localEuler.z = i * 17.0f;
      b.body = RigidBody{.mass = 1 + i * 0.5f, .fixedRotation = i % 2 == 0};
      b.collider = kSolid;
      g.attach(b);
      b.addForce({i * 30.0f - 60, 0});
      boxes.push_back(&b);
    }
    for (int i = 0; i < 120; ++i) g.step(1 / 60.0f);
    std::vector<float> out;
    for (Object* b : boxes)
      out.insert(out.end(), {b->position().x, b->position().y, b->worldRotationZ(),
                             b->body->velocity.x, b->body->velocity.y});
    return out;
  };
  const std::vector<float> first = simulate(), second = simulate();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

TEST_F(PhysicsTest, ClearStartsAnEmptyWorld) {
  Object& box = spawn("box", {0, 3, 0}, kDynamic, kSolid);
  game.physics().clear();
  EXPECT_EQ(game.physics().bodyCount(), 0u);
  EXPECT_FALSE(box.inPhysics());
  run(0.2f);
  EXPECT_EQ(box.position(), (Vec3{0, 3, 0}));
  game.physics().add(box);  // an object kept across the change joins the new world
  run(0.2f);
  EXPECT_LT(box.position().y, 3.0f);
}

}  // namespace
}  // namespace sv
