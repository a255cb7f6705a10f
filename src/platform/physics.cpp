#include "platform/physics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <box2d/box2d.h>
#pragma GCC diagnostic pop

namespace sv {

namespace {

// How an object takes part in the world.
enum class Mode {
  Dynamic,    // Box2D moves it; we copy its motion back into the object
  Kinematic,  // our code moves it (its velocity, its transform); Box2D only finds its contacts
  Fixed,      // a collider that stays put: a Box2D static body
  Moved,      // a collider without a body that has moved (usually with its parent)
};

// Box2D only finds contacts when one of the two bodies is dynamic, but the bodies our code
// drives (kinematic ones, colliders carried by a moving parent) must still meet the static
// trigger areas. So they are Box2D dynamic bodies without gravity whose transform we set before
// every step and whose computed motion we throw away. They are very heavy so that solid bodies
// bounce off them as off a wall.
constexpr float kDrivenMass = 1.0e6f;

// Smaller boxes than this (half extent) are no box at all: a collider scaled down to nothing
// takes no part rather than handing Box2D a degenerate polygon.
constexpr float kMinHalfExtent = 0.001f;

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

// The box as Box2D sees it, in the body's frame.
struct Box {
  bool present = false;
  Vec2 half;
  Vec2 center;
  bool sensor = false;
  friend bool operator==(const Box&, const Box&) = default;
};

Box boxOf(const Object& o) {
  Box b;
  if (!o.collider || !o.collider->enabled) return b;
  const Vec3 s = o.worldScale();
  b.half = {std::abs(o.collider->size.x * s.x) * 0.5f, std::abs(o.collider->size.y * s.y) * 0.5f};
  if (b.half.x < kMinHalfExtent || b.half.y < kMinHalfExtent) return b;
  b.present = true;
  b.center = {o.collider->offset.x * s.x, o.collider->offset.y * s.y};
  b.sensor = o.collider->trigger;
  return b;
}

b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
Vec2 fromB2(const b2Vec2& v) { return {v.x, v.y}; }

struct Entry {
  Object* object = nullptr;  // not owned; only used while ref is alive
  ObjRef ref;
  uint64_t order = 0;
  b2Body* body = nullptr;  // owned by the world
  b2Fixture* fixture = nullptr;
  Mode mode = Mode::Fixed;
  bool configured = false;  // false until the first sync has set everything up
  bool placed = false;      // false while hidden: its next transform is a placement, not a move
  Box box;
  Vec2 pos;  // the object's world position and rotation as the world last saw them
  float rot = 0;
  Vec2 vel;  // the velocity last written into the object
  float mass = 0, gravityScale = 0, drag = 0;
  bool fixedRotation = true;
};

Mode wantedMode(const Object& o, Mode current) {
  if (o.body && o.body->type == BodyType::Dynamic) return Mode::Dynamic;
  if (o.body && o.body->type == BodyType::Kinematic) return Mode::Kinematic;
  return current == Mode::Moved ? Mode::Moved : Mode::Fixed;
}

}  // namespace

struct Physics::Impl : b2ContactListener {
  std::unique_ptr<b2World> world;
  std::vector<std::unique_ptr<Entry>> entries;  // sorted by Object::order: a stable step order
  std::vector<ContactBegin> contacts;           // filled during a step
  std::vector<ContactBegin> handedOut;          // what the last step's handlers are reading
  std::vector<std::pair<const Entry*, const Entry*>> pairs;  // this step's pairs, for repeats
  Vec2 worldGravity;

  explicit Impl(Vec2 g) { reset(g); }

  void reset(Vec2 g) {
    entries.clear();
    world = std::make_unique<b2World>(toB2(g));
    worldGravity = g;
    // Sleeping bodies do not notice a static collider or a driven body set onto them.
    world->SetAllowSleeping(false);
    world->SetContactListener(this);
    contacts.clear();
    pairs.clear();
    contacts.reserve(256);
    handedOut.reserve(256);
    pairs.reserve(256);
    entries.reserve(512);
  }

  std::vector<std::unique_ptr<Entry>>::iterator find(const Object& o) {
    auto it =
        std::lower_bound(entries.begin(), entries.end(), o.order,
                         [](const std::unique_ptr<Entry>& e, uint64_t k) { return e->order < k; });
    for (; it != entries.end() && (*it)->order == o.order; ++it)
      if ((*it)->object == &o && (*it)->ref.get() == &o) return it;
    return entries.end();
  }

  // Box2D calls this inside its step: only write down what happened.
  void BeginContact(b2Contact* c) override {
    const auto* a =
        reinterpret_cast<const Entry*>(c->GetFixtureA()->GetBody()->GetUserData().pointer);
    const auto* b =
        reinterpret_cast<const Entry*>(c->GetFixtureB()->GetBody()->GetUserData().pointer);
    if (!a || !b || a == b) return;
    if (b->order < a->order) std::swap(a, b);
    for (const auto& p : pairs)
      if (p.first == a && p.second == b) return;
    pairs.emplace_back(a, b);
    contacts.push_back(
        {a->ref, b->ref, c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()});
  }

  void setMass(Entry& e) {
    if (e.mode == Mode::Fixed) return;
    b2MassData md;
    md.mass = e.mass > 0 ? e.mass : 1.0f;
    md.center = e.box.present ? toB2(e.box.center) : b2Vec2(0, 0);
    md.I = 0;
    if (!e.fixedRotation && e.box.present) {
      // A solid box about its centre, moved to the body origin.
      const float w = 2 * e.box.half.x, h = 2 * e.box.half.y;
      md.I = md.mass * (w * w + h * h) / 12.0f + md.mass * b2Dot(md.center, md.center);
    }
    e.body->SetMassData(&md);
  }

  void rebuildFixture(Entry& e) {
    if (e.fixture) {
      e.body->DestroyFixture(e.fixture);
      e.fixture = nullptr;
    }
    if (!e.box.present) return;
    b2PolygonShape shape;
    shape.SetAsBox(e.box.half.x, e.box.half.y, toB2(e.box.center), 0);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 0;  // the mass is set by hand
    fd.isSensor = e.box.sensor;
    e.fixture = e.body->CreateFixture(&fd);
  }

  // Brings one body up to date with its object before a step.
  void sync(Entry& e, Object& o) {
    const bool active = !o.destroyed() && o.activeInHierarchy() && (o.body || o.collider);
    if (!active) {
      if (e.body->IsEnabled()) e.body->SetEnabled(false);
      e.placed = false;
      // A force acts during the next step only; a hidden object has none.
      o.pendingForce = {};
      o.physicsDirty &= ~static_cast<uint32_t>(kDirtyForce);
      return;
    }

    const Vec2 pos = o.position().xy();
    const float rot = o.worldRotationZ();
    Mode mode = wantedMode(o, e.mode);
    // A static collider seen at a new place since the last step is being carried about: from
    // now on it is driven, so that it meets the static triggers too. Its first placement and a
    // placement while hidden do not count.
    if (mode == Mode::Fixed && e.placed && (pos != e.pos || rot != e.rot)) mode = Mode::Moved;

    bool massChanged = false;
    if (!e.configured || mode != e.mode) {
      e.mode = mode;
      e.body->SetType(mode == Mode::Fixed ? b2_staticBody : b2_dynamicBody);
      massChanged = true;
    }

    const bool dynamic = mode == Mode::Dynamic;
    const float gravityScale = dynamic ? o.body->gravityScale : 0.0f;
    const float drag = dynamic ? o.body->linearDrag : 0.0f;
    const bool fixedRotation = dynamic ? o.body->fixedRotation : true;
    const float mass = dynamic ? o.body->mass : kDrivenMass;
    if (!e.configured || gravityScale != e.gravityScale) {
      e.body->SetGravityScale(gravityScale);
      e.gravityScale = gravityScale;
    }
    if (!e.configured || drag != e.drag) {
      e.body->SetLinearDamping(drag);
      e.drag = drag;
    }
    if (!e.configured || fixedRotation != e.fixedRotation) {
      e.body->SetFixedRotation(fixedRotation);  // resets the mass, set again below
      e.fixedRotation = fixedRotation;
      massChanged = true;
    }
    if (mass != e.mass) {
      e.mass = mass;
      massChanged = true;
    }

    // A switched-off collider loses its box but a body keeps moving without it.
    const Box box = boxOf(o);
    if (!e.configured || box != e.box) {
      e.box = box;
      rebuildFixture(e);
      massChanged = true;
    }
    if (massChanged) setMass(e);

    const bool driven = mode == Mode::Kinematic || mode == Mode::Moved;
    if (driven || !e.placed || pos != e.pos || rot != e.rot)
      e.body->SetTransform(toB2(pos), degToRad(rot));
    e.pos = pos;
    e.rot = rot;
    e.placed = true;

    if (mode == Mode::Kinematic) {
      e.body->SetLinearVelocity(toB2(o.body->velocity));
      e.body->SetAngularVelocity(0);
    } else if (mode == Mode::Moved) {
      e.body->SetLinearVelocity(b2Vec2(0, 0));
      e.body->SetAngularVelocity(0);
    } else if (dynamic && ((o.physicsDirty & kDirtyVelocity) || o.body->velocity != e.vel)) {
      e.body->SetLinearVelocity(toB2(o.body->velocity));
      e.vel = o.body->velocity;
    }

    // Box2D clears forces after each step, so this one acts for exactly one step.
    if (dynamic && o.pendingForce != Vec2{}) e.body->ApplyForceToCenter(toB2(o.pendingForce), true);
    o.pendingForce = {};
    o.physicsDirty = 0;
    e.configured = true;
    if (!e.body->IsEnabled()) e.body->SetEnabled(true);
  }

  // Copies the step's outcome back into the objects.
  void writeBack(Entry& e, Object& o, float h) {
    if (!o.body) return;
    if (e.mode == Mode::Dynamic) {
      const b2Vec2 p = e.body->GetPosition();
      o.setPosition({p.x, p.y, o.position().z});
      if (!e.fixedRotation)
        o.localEuler.z += e.body->GetAngle() * (180.0f / kPi) - o.worldRotationZ();
      o.body->velocity = fromB2(e.body->GetLinearVelocity());
      e.vel = o.body->velocity;
      e.pos = o.position().xy();
      e.rot = o.worldRotationZ();
    } else if (e.mode == Mode::Kinematic) {
      const Vec2 v = o.body->velocity;
      if (v != Vec2{}) {
        const Vec3 p = o.position();
        o.setPosition({p.x + v.x * h, p.y + v.y * h, p.z});
      }
    }
  }
};

Physics::Physics() : impl_(std::make_unique<Impl>(gravity)) {}

Physics::~Physics() = default;

void Physics::add(Object& o) {
  if (impl_->find(o) != impl_->entries.end()) return;
  auto e = std::make_unique<Entry>();
  e->object = &o;
  e->ref = ObjRef(&o);
  e->order = o.order;
  b2BodyDef def;
  def.type = b2_staticBody;  // the first sync sets the real kind
  def.position = toB2(o.position().xy());
  def.angle = degToRad(o.worldRotationZ());
  def.allowSleep = false;
  def.enabled = false;
  def.userData.pointer = reinterpret_cast<uintptr_t>(e.get());
  e->body = impl_->world->CreateBody(&def);
  o.physicsBody = e.get();
  auto& list = impl_->entries;
  auto at =
      std::upper_bound(list.begin(), list.end(), o.order,
                       [](uint64_t k, const std::unique_ptr<Entry>& x) { return k < x->order; });
  list.insert(at, std::move(e));
}

void Physics::remove(Object& o) {
  auto it = impl_->find(o);
  if (it == impl_->entries.end()) return;
  impl_->world->DestroyBody((*it)->body);
  impl_->entries.erase(it);
  o.physicsBody = nullptr;
}

int Physics::advance(float scaledDt,
                     const std::function<void(const std::vector<ContactBegin>&)>& onStep) {
  if (!(scaledDt > 0) || !(fixedStep > 0)) return 0;
  accumulator_ += scaledDt;
  int steps = 0;
  while (accumulator_ >= fixedStep && steps < maxStepsPerFrame) {
    accumulator_ -= fixedStep;
    step(onStep);
    ++steps;
  }
  // A long stall is dropped, not replayed.
  if (accumulator_ >= fixedStep) accumulator_ = std::fmod(accumulator_, fixedStep);
  return steps;
}

void Physics::step(const std::function<void(const std::vector<ContactBegin>&)>& onStep) {
  Impl& w = *impl_;
  if (gravity != w.worldGravity) {
    w.world->SetGravity(toB2(gravity));
    w.worldGravity = gravity;
  }

  bool lost = false;
  for (auto& e : w.entries) {
    Object* o = e->ref.get();
    if (!o) {
      // Freed without being removed: let its body go with it.
      w.world->DestroyBody(e->body);
      e->body = nullptr;
      lost = true;
      continue;
    }
    w.sync(*e, *o);
  }
  if (lost) std::erase_if(w.entries, [](const std::unique_ptr<Entry>& e) { return !e->body; });

  w.contacts.clear();
  w.pairs.clear();
  w.world->Step(fixedStep, kVelocityIterations, kPositionIterations);

  for (auto& e : w.entries) {
    if (!e->body->IsEnabled()) continue;
    if (Object* o = e->ref.get()) w.writeBack(*e, *o, fixedStep);
  }

  // The handlers may add and remove objects, even start a new world; they read their own list.
  w.handedOut.swap(w.contacts);
  w.pairs.clear();
  if (onStep) onStep(w.handedOut);
  w.handedOut.clear();
}

void Physics::clear() {
  for (auto& e : impl_->entries)
    if (Object* o = e->ref.get()) o->physicsBody = nullptr;
  impl_->reset(gravity);
  accumulator_ = 0;
}

size_t Physics::bodyCount() const { return static_cast<size_t>(impl_->world->GetBodyCount()); }

}  // namespace sv
