#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/physics/bodies.h"
#include "platform/physics/contacts.h"
#include "platform/physics/entry.h"
#include "platform/physics/sweep.h"

namespace sv {

using physics::Bodies;
using physics::boundsOf;
using physics::Box;
using physics::boxOf;
using physics::driven;
using physics::Entry;
using physics::familyOf;
using physics::kNone;
using physics::Mode;
using physics::toB2;
using physics::widened;

namespace {

Mode wantedMode(const Object& o, Mode current) {
  if (o.body && o.body->type == BodyType::Dynamic) return Mode::Dynamic;
  if (o.body && o.body->type == BodyType::Kinematic) return Mode::Kinematic;
  return current == Mode::Moved ? Mode::Moved : Mode::Fixed;
}

// An object's place in the world. For an object at the top or right under it this is the same
// arithmetic, in the same order, as Object::position(), worldRotationZ(), worldScale() and
// activeInHierarchy(), so the results are the same to the bit; the parent's part is worked out
// once for all its children. Children come one after another (a formation), so remembering the
// last parent is enough. Deeper objects ask the object.
struct Pose {
  Vec2 at;
  float rot = 0;
  Vec2 scale;
  bool active = false;
};

struct ParentFrame {
  const Object* parent = nullptr;
  bool top = false;  // the parent has no parent of its own
  bool active = false;
  Vec2 at, scale;
  float rotZ = 0;  // the parent's own turn, when it is at the top
  float c = 1, s = 0;

  void see(const Object& p) {
    parent = &p;
    top = !p.parent();
    active = p.activeInHierarchy();
    at = p.position().xy();
    const Vec3 ps = p.worldScale();
    scale = {ps.x, ps.y};
    rotZ = p.localEuler.z;
    const float r = degToRad(p.worldRotationZ());
    c = std::cos(r);
    s = std::sin(r);
  }

  Pose poseOf(const Object& o) {
    Pose q;
    const Object* p = o.parent();
    if (!p) {
      q.at = o.localPosition.xy();
      q.rot = 0.0f + o.localEuler.z;
      q.scale = {1.0f * o.localScale.x, 1.0f * o.localScale.y};
      q.active = o.activeSelf();
      return q;
    }
    if (p != parent) see(*p);
    const Vec2 v{o.localPosition.x * scale.x, o.localPosition.y * scale.y};
    q.at = {at.x + (v.x * c - v.y * s), at.y + (v.x * s + v.y * c)};
    if (top) {
      q.rot = (0.0f + o.localEuler.z) + rotZ;
      q.scale = {(1.0f * o.localScale.x) * scale.x, (1.0f * o.localScale.y) * scale.y};
      q.active = o.activeSelf() && active;
    } else {
      q.rot = o.worldRotationZ();
      const Vec3 ws = o.worldScale();
      q.scale = {ws.x, ws.y};
      q.active = o.activeInHierarchy();
    }
    return q;
  }
};

}  // namespace

// Ties the pieces together: every step brings each entry up to date with its object, lets our
// sweep find the driven bodies' contacts and Box2D the dynamic ones', and hands them out.
struct Physics::Impl {
  std::vector<std::unique_ptr<Entry>> entries;  // sorted by Object::order: a stable step order
  physics::Contacts contacts;
  physics::Sweep sweep;
  Bodies bodies;
  uint64_t stepCount = 0;
  ParentFrame frame;
  std::vector<Entry*> moving;  // this step's dynamic entries and driven ones with a velocity

  // The parents of still entries, each with a version that changes whenever its bytes do. A
  // parent is looked at once a step, however many children it has. Versions are never given
  // twice, so a forgotten parent (or another object at its address) is never taken for the one
  // an entry kept.
  struct SeenParent {
    uint32_t version = 0;
    uint64_t lookedAt = 0;  // the step
    unsigned char bytes[physics::kStillBytes];
  };
  static constexpr size_t kMaxSeenParents = 64;
  std::vector<const Object*> seenObjects;  // the parents, searched; their SeenParent below
  std::vector<SeenParent> seenParents;
  const Object* lastParent = nullptr;  // the one asked last, usually asked again at once
  size_t lastSlot = 0;
  uint32_t lastVersion = 0;

  explicit Impl(Vec2 g) { reset(g); }

  void reset(Vec2 g) {
    entries.clear();
    forgetParents();
    bodies.reset(g, &contacts);
    sweep.clear();
    contacts.clear();
    entries.reserve(512);
    moving.clear();
    moving.reserve(512);
  }

  std::vector<std::unique_ptr<Entry>>::iterator find(const Object& o) {
    auto it =
        std::lower_bound(entries.begin(), entries.end(), o.order,
                         [](const std::unique_ptr<Entry>& e, uint64_t k) { return e->order < k; });
    for (; it != entries.end() && (*it)->order == o.order; ++it)
      if ((*it)->object == &o && (*it)->ref.get() == &o) return it;
    return entries.end();
  }

  // Out of the world until it is shown again.
  void hide(Entry& e) {
    sweep.forget(e);
    if (driven(e.mode))
      bodies.dropBody(e);
    else if (e.body && e.body->IsEnabled())
      e.body->SetEnabled(false);
    e.shown = false;
  }

  // Gone for good: freed without being removed, or removed.
  void discard(Entry& e) {
    sweep.forget(e);
    bodies.dropBody(e);
    if (e.queued) std::erase(sweep.standInQueue, &e);
    e.queued = false;
  }

  // The usual cases: a driven or fixed entry whose object is as it was at the last step, or a
  // driven one that only moved. The full sync below would do no more for them.
  enum class Change { None, Place, Other };
  static Change changeOf(const Entry& e, const Object& o, const Pose& pose) {
    if (!e.shown || e.mode == Mode::Dynamic || (e.body && driven(e.mode))) return Change::Other;
    if (!pose.active || pose.rot != e.rot || o.destroyed()) return Change::Other;
    if (o.pendingForce != Vec2{} || o.physicsDirty) return Change::Other;
    if (o.body
            ? o.body->type != (e.mode == Mode::Kinematic ? BodyType::Kinematic : BodyType::Static)
            : !o.collider || e.mode == Mode::Kinematic)
      return Change::Other;
    if (boxOf(o, pose.scale) != e.box) return Change::Other;
    if (pose.at == e.pos) return Change::None;
    // A fixed collider that moves becomes driven.
    return e.mode == Mode::Fixed ? Change::Other : Change::Place;
  }

  void forgetParents() {
    seenObjects.clear();
    seenParents.clear();
    seenObjects.reserve(kMaxSeenParents);
    seenParents.reserve(kMaxSeenParents);
    lastParent = nullptr;
  }

  // The version of a parent's bytes at this step. (The step's syncs change no parent's place:
  // the parent's frame above counts on that too.) The parent asked last, already looked at in
  // this step, is the usual case (the children of a formation come one after another): that
  // much is inlined into the step's loop.
  uint32_t parentVersion(const Object& p) {
    if (lastParent == &p && lastVersion <= std::numeric_limits<uint32_t>::max() - 2) {
      const SeenParent& s = seenParents[lastSlot];
      if (s.lookedAt == stepCount) return s.version;
    }
    return lookAtParent(p);
  }

  [[gnu::noinline]] uint32_t lookAtParent(const Object& p) {
    if (lastVersion > std::numeric_limits<uint32_t>::max() - 2) {
      // Four billion changes: number them again, with nothing kept.
      for (auto& e : entries) e->still = false;
      forgetParents();
      lastVersion = 0;
    }
    constexpr size_t n = Object::physicsByteCount();
    if (lastParent != &p) {
      const auto at = std::find(seenObjects.begin(), seenObjects.end(), &p);
      lastSlot = static_cast<size_t>(at - seenObjects.begin());
      if (at == seenObjects.end()) {
        if (seenObjects.size() == kMaxSeenParents) forgetParents();
        lastSlot = seenObjects.size();
        seenObjects.push_back(&p);
        SeenParent& s = seenParents.emplace_back();
        std::memcpy(s.bytes, p.physicsBytes(), n);
        s.version = ++lastVersion;
        s.lookedAt = stepCount;
      }
      lastParent = &p;
    }
    SeenParent& s = seenParents[lastSlot];
    if (s.lookedAt != stepCount) {
      s.lookedAt = stepCount;
      if (!physics::samePhysicsBytes(s.bytes, p)) {
        std::memcpy(s.bytes, p.physicsBytes(), n);
        s.version = ++lastVersion;
      }
    }
    return s.version;
  }

  // After a sync that found nothing to do (see Entry::still). Only for objects at the top or
  // right under it: their place is worked out from their own bytes and their parent's alone.
  void keepStill(Entry& e, const Object& o) {
    const Object* p = o.parent();
    e.still = !p || !p->parent();
    if (!e.still) return;
    std::memcpy(e.stillSelf, o.physicsBytes(), Object::physicsByteCount());
    e.stillParent = p ? parentVersion(*p) : 0;
  }

  bool stillAsKept(const Entry& e, const Object& o) {
    if (!e.still || !physics::samePhysicsBytes(e.stillSelf, o)) return false;
    // The same bytes hold the same parent link.
    const Object* p = o.parent();
    return !p || parentVersion(*p) == e.stillParent;
  }

  // Brings one entry up to date with its object before a step. Run for every entry in every
  // step: kept inside the step's loop (a call per entry costs the formation a tenth of its step).
  [[gnu::always_inline]] inline void sync(Entry& e, Object& o) {
    if (stillAsKept(e, o)) return;
    const Pose pose = frame.poseOf(o);
    const Change change = changeOf(e, o, pose);
    if (change == Change::None)
      keepStill(e, o);
    else
      e.still = false;
    if (change != Change::Other) {
      if (e.mode == Mode::Kinematic) e.drive = o.body->velocity;
      if (change == Change::Place) {
        e.pos = pose.at;
        e.xf.p = toB2(pose.at);
        e.movedAt = stepCount;
        if (e.box.present) sweep.reach(e, boundsOf(e));
      }
      return;
    }
    if (!pose.active || o.destroyed() || !(o.body || o.collider)) {
      if (e.shown) hide(e);
      e.placed = false;
      // A force acts during the next step only; a hidden object has none.
      if (o.pendingForce != Vec2{}) o.pendingForce = {};
      if (o.physicsDirty & kDirtyForce) o.physicsDirty &= ~static_cast<uint32_t>(kDirtyForce);
      return;
    }

    const Vec2 pos = pose.at;
    const float rot = pose.rot;
    Mode mode = wantedMode(o, e.mode);
    // A static collider seen at a new place since the last step is being carried about: from
    // now on it is driven, so that it meets the static triggers too. Its first placement and a
    // placement while hidden do not count.
    if (mode == Mode::Fixed && e.placed && (pos != e.pos || rot != e.rot)) mode = Mode::Moved;

    const bool restart = !e.configured || familyOf(mode) != familyOf(e.mode);
    if (restart) {
      sweep.forget(e);
      bodies.dropBody(e);
    }
    e.mode = mode;

    // A switched-off collider loses its box but a body keeps moving without it.
    const Box box = boxOf(o, pose.scale);
    const bool reshaped = !e.configured || box != e.box;
    if (reshaped) {
      // A box that only changed its size (a pulsing pickup) keeps its place in our broadphase:
      // its contacts start afresh all the same.
      if (box.present && e.box.present)
        sweep.refresh(e);
      else
        sweep.forget(e);
      e.box = box;
      if (box.present) e.shape.SetAsBox(box.half.x, box.half.y, toB2(box.center), 0);
    }

    const bool turned = restart || !e.placed || rot != e.rot;
    const bool moved = turned || pos != e.pos;
    if (moved) {
      e.xf.p = toB2(pos);
      if (turned) e.xf.q.Set(degToRad(rot));
      e.movedAt = stepCount;
    }
    e.pos = pos;
    e.rot = rot;
    e.placed = true;
    e.drive = mode == Mode::Kinematic ? o.body->velocity : Vec2{};

    const bool dynamic = mode == Mode::Dynamic;
    if (dynamic || mode == Mode::Fixed) {
      const bool fresh = !e.body;
      if (fresh) bodies.makeBody(e, dynamic ? b2_dynamicBody : b2_staticBody);
      if (dynamic)
        bodies.fitDynamic(e, o, fresh, reshaped);
      else if (fresh || reshaped)
        bodies.rebuildFixture(e);
      if (moved && !fresh) e.body->SetTransform(e.xf.p, degToRad(rot));
      if (dynamic && ((o.physicsDirty & kDirtyVelocity) || o.body->velocity != e.vel)) {
        e.body->SetLinearVelocity(toB2(o.body->velocity));
        e.vel = o.body->velocity;
      }
      // Forces are cleared after each step (Bodies::step), so this one acts for exactly one step.
      if (dynamic && o.pendingForce != Vec2{}) bodies.applyForce(e, o.pendingForce);
      if (!e.body->IsEnabled()) e.body->SetEnabled(true);
    } else if (e.body) {
      // The stand-in: Box2D's contacts may have nudged it, put it back every step.
      if (reshaped) bodies.rebuildFixture(e);
      e.body->SetTransform(e.xf.p, degToRad(rot));
      e.body->SetLinearVelocity(toB2(e.drive));
      e.body->SetAngularVelocity(0);
      Bodies::rest(e);
    }
    if (o.pendingForce != Vec2{}) o.pendingForce = {};
    if (o.physicsDirty) o.physicsDirty = 0;
    e.configured = true;
    e.shown = true;

    if (!e.box.present) return;
    // A dynamic body moves inside Box2D's step: ask Box2D where its box is now.
    if (dynamic)
      sweep.reach(e, widened(e.fixture->GetAABB(0)));
    else if (moved || reshaped || e.bounds == kNone)
      sweep.reach(e, boundsOf(e));
  }
};

Physics::Physics() : impl_(std::make_unique<Impl>(gravity)) {}

Physics::~Physics() {
  // Objects that outlive the world have no entry to clear when they go.
  for (auto& e : impl_->entries)
    if (Object* o = e->live) o->physicsEntry_ = nullptr;
}

void Physics::add(Object& o) {
  if (impl_->find(o) != impl_->entries.end()) return;
  auto e = std::make_unique<Entry>();
  e->object = &o;
  e->live = &o;
  e->ref = ObjRef(&o);
  e->order = o.order;
  o.physicsEntry_ = e.get();
  auto& list = impl_->entries;
  auto at =
      std::upper_bound(list.begin(), list.end(), o.order,
                       [](uint64_t k, const std::unique_ptr<Entry>& x) { return k < x->order; });
  list.insert(at, std::move(e));
}

void Physics::remove(Object& o) {
  auto it = impl_->find(o);
  if (it == impl_->entries.end()) return;
  impl_->discard(**it);
  impl_->entries.erase(it);
  o.physicsEntry_ = nullptr;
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
  if (gravity != w.bodies.gravity()) w.bodies.setGravity(gravity);
  ++w.stepCount;
  w.contacts.clear();
  w.frame = {};

  bool lost = false;
  int dynamics = 0;
  // The entries whose objects the step moves, in order: after Box2D's step the entries are
  // not all looked at again.
  w.moving.clear();
  const size_t count = w.entries.size();
  for (size_t i = 0; i < count; ++i) {
    // The entries and their objects lie all over the heap: each is asked for a few entries
    // ahead, the entry first and its object once the entry is there.
    if (i + 4 < count) __builtin_prefetch(w.entries[i + 4].get());
    if (i + 2 < count) {
      if (const Object* ahead = w.entries[i + 2]->live) {
        __builtin_prefetch(ahead->physicsBytes());
        __builtin_prefetch(ahead->physicsBytes() + 64);
      }
    }
    const std::unique_ptr<Entry>& e = w.entries[i];
    Object* o = e->live;
    if (!o) {
      // Freed without being removed: let its body go with it.
      w.discard(*e);
      e->object = nullptr;
      lost = true;
      continue;
    }
    w.sync(*e, *o);
    if (!e->shown) continue;
    if (e->mode == Mode::Dynamic) {
      ++dynamics;
      w.moving.push_back(e.get());
    } else if (e->mode == Mode::Kinematic && e->drive != Vec2{}) {
      w.moving.push_back(e.get());
    }
  }
  if (lost) std::erase_if(w.entries, [](const std::unique_ptr<Entry>& e) { return !e->object; });

  w.sweep.updatePairs(w.stepCount, w.contacts);
  w.bodies.updateStandIns(w.sweep.standInQueue);

  // Without anything dynamic Box2D has nothing to move and no contact to find.
  if (dynamics + w.bodies.standIns() > 0) w.bodies.step(fixedStep);
  for (Entry* e : w.moving) Bodies::writeBack(*e, fixedStep);

  w.contacts.handOut(onStep);
}

void Physics::clear() {
  for (auto& e : impl_->entries)
    if (Object* o = e->live) o->physicsEntry_ = nullptr;
  impl_->reset(gravity);
  accumulator_ = 0;
}

size_t Physics::bodyCount() const { return impl_->entries.size(); }

}  // namespace sv
