#include "platform/physics/bodies.h"

namespace sv::physics {
namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

}  // namespace

void Bodies::reset(Vec2 g, b2ContactListener* listener) {
  world_ = std::make_unique<b2World>(toB2(g));
  gravity_ = g;
  // Sleeping bodies do not notice a static collider or a driven body set onto them.
  world_->SetAllowSleeping(false);
  world_->SetContactListener(listener);
  world_->SetContactFilter(this);
  // Box2D would clear the forces of every body after every step, walking all of them (the fixed
  // pieces of a stage too): only the steps after a force was applied need it.
  world_->SetAutoClearForces(false);
  standIns_ = 0;
  forced_ = false;
}

void Bodies::setGravity(Vec2 g) {
  world_->SetGravity(toB2(g));
  gravity_ = g;
}

bool Bodies::ShouldCollide(b2Fixture* fa, b2Fixture* fb) {
  return entryOf(fa)->mode == Mode::Dynamic || entryOf(fb)->mode == Mode::Dynamic;
}

void Bodies::rebuildFixture(Entry& e) {
  if (e.fixture) {
    e.body->DestroyFixture(e.fixture);
    e.fixture = nullptr;
  }
  if (!e.box.present) return;
  b2FixtureDef fd;
  fd.shape = &e.shape;
  fd.density = 0;  // the mass is set by hand
  fd.isSensor = e.box.sensor;
  e.fixture = e.body->CreateFixture(&fd);
}

void Bodies::setMass(Entry& e, float mass, bool fixedRotation) {
  b2MassData md;
  md.mass = mass > 0 ? mass : 1.0f;
  md.center = e.box.present ? toB2(e.box.center) : b2Vec2(0, 0);
  md.I = 0;
  if (!fixedRotation && e.box.present) {
    // A solid box about its centre, moved to the body origin.
    const float w = 2 * e.box.half.x, h = 2 * e.box.half.y;
    // Box2D takes the inertia about the body origin, hence the second term: mass 2 and a 2 by 1
    // box centred at (1, 0) give 2 * 5 / 12 + 2 * 1, about 2.83.
    md.I = md.mass * (w * w + h * h) / 12.0f + md.mass * b2Dot(md.center, md.center);
  }
  e.body->SetMassData(&md);
}

void Bodies::makeBody(Entry& e, b2BodyType type) {
  b2BodyDef def;
  def.type = type;
  def.position = e.xf.p;
  def.angle = degToRad(e.rot);
  def.allowSleep = false;
  def.userData.pointer = reinterpret_cast<uintptr_t>(&e);
  e.body = world_->CreateBody(&def);
  e.fixture = nullptr;
  e.vel = {};
  e.still = false;
}

void Bodies::dropBody(Entry& e) {
  if (!e.body) return;
  if (driven(e.mode)) --standIns_;
  world_->DestroyBody(e.body);
  e.body = nullptr;
  e.fixture = nullptr;
  e.still = false;
}

void Bodies::makeStandIn(Entry& e) {
  makeBody(e, b2_dynamicBody);
  e.body->SetGravityScale(0);
  e.body->SetLinearDamping(0);
  e.body->SetFixedRotation(true);
  rebuildFixture(e);
  setMass(e, kDrivenMass, true);
  e.body->SetLinearVelocity(toB2(e.drive));
  rest(e);
  ++standIns_;
}

void Bodies::rest(Entry& e) {
  if (e.drive == Vec2{} && e.body->IsAwake()) e.body->SetAwake(false);
}

void Bodies::updateStandIns(std::vector<Entry*>& queue) {
  for (Entry* e : queue) {
    e->queued = false;
    if (!e->shown || !driven(e->mode)) continue;
    if (e->dynamicsNear > 0 && !e->body)
      makeStandIn(*e);
    else if (e->dynamicsNear == 0 && e->body)
      dropBody(*e);
  }
  queue.clear();
}

void Bodies::fitDynamic(Entry& e, const Object& o, bool fresh, bool reshaped) {
  bool massChanged = fresh;
  if (fresh || o.body->gravityScale != e.gravityScale) {
    e.body->SetGravityScale(o.body->gravityScale);
    e.gravityScale = o.body->gravityScale;
  }
  if (fresh || o.body->linearDrag != e.drag) {
    e.body->SetLinearDamping(o.body->linearDrag);
    e.drag = o.body->linearDrag;
  }
  if (fresh || o.body->fixedRotation != e.fixedRotation) {
    e.body->SetFixedRotation(o.body->fixedRotation);  // resets the mass, set again below
    e.fixedRotation = o.body->fixedRotation;
    massChanged = true;
  }
  if (o.body->mass != e.mass) {
    e.mass = o.body->mass;
    massChanged = true;
  }
  if (fresh || reshaped) {
    rebuildFixture(e);
    massChanged = true;
  }
  // Comes last: changing the fixed rotation or destroying a fixture makes Box2D recompute the mass
  // from the densities, which are zero here.
  if (massChanged) setMass(e, e.mass, e.fixedRotation);
}

void Bodies::applyForce(Entry& e, Vec2 f) {
  e.body->ApplyForceToCenter(toB2(f), true);
  forced_ = true;
}

void Bodies::step(float dt) {
  world_->Step(dt, kVelocityIterations, kPositionIterations);
  // Only a force applied sets a body's force: until one is, all of them are zero as it is.
  if (forced_) {
    world_->ClearForces();
    forced_ = false;
  }
}

void Bodies::writeBack(Entry& e, float h) {
  if (e.mode == Mode::Dynamic) {
    Object* o = e.live;
    if (!o || !o->body) return;
    const b2Vec2 p = e.body->GetPosition();
    o->setPosition({p.x, p.y, o->position().z});
    if (!e.fixedRotation)
      o->localEuler.z += e.body->GetAngle() * (180.0f / kPi) - o->worldRotationZ();
    o->body->velocity = fromB2(e.body->GetLinearVelocity());
    e.vel = o->body->velocity;
    e.xf = e.body->GetTransform();
    e.pos = o->position().xy();
    e.rot = o->worldRotationZ();
  } else if (e.mode == Mode::Kinematic && e.drive != Vec2{}) {
    Object* o = e.live;
    if (!o) return;
    const Vec3 p = o->position();
    o->setPosition({p.x + e.drive.x * h, p.y + e.drive.y * h, p.z});
  }
}

}  // namespace sv::physics

// Box2D times each part of every step for its profile (b2World::GetProfile), reading the clock
// half a dozen times a step and again for each island: a tenth of a headless run's CPU time, more
// in a virtual machine. Nothing here reads that profile, so these definitions take the place of
// the library's clock: the library calls its own through the dynamic linker, which finds the
// program's first. The simulation never reads the clock, so play is the same to the bit.
#if defined(__linux__) || defined(__APPLE__)
b2Timer::b2Timer() : m_start_sec(0), m_start_usec(0) {}
#else
b2Timer::b2Timer() {}  // the browser's Box2D keeps no start time
#endif

void b2Timer::Reset() {}

float b2Timer::GetMilliseconds() const { return 0.0f; }
