#pragma once
// What the physics world keeps of each object, and the Box2D pieces every part of the world
// shares. Inside the physics part only.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <box2d/box2d.h>
#pragma GCC diagnostic pop

#include "platform/scene/object.h"

namespace sv::physics {

// How an object takes part in the world.
enum class Mode : uint8_t {
  Dynamic,    // Box2D moves it; we copy its motion back into the object
  Kinematic,  // our code moves it (its velocity, its transform); it only needs its contacts
  Fixed,      // a collider that stays put: a Box2D static body
  Moved,      // a collider without a body that has moved (usually with its parent)
};

inline bool driven(Mode m) { return m == Mode::Kinematic || m == Mode::Moved; }

// Modes whose contacts carry over when an object switches between them.
inline int familyOf(Mode m) { return m == Mode::Dynamic ? 0 : m == Mode::Fixed ? 1 : 2; }

// Who finds which contacts.
//
// Box2D handles everything that involves a dynamic body: it has to push those about anyway.
// Contacts between the bodies our code drives (kinematic ones, colliders carried by a moving
// parent) and the fixed colliders, and between driven bodies themselves, we find on our own:
// our own broadphase gives the pairs, Box2D's shape tests tell whether they touch. Box2D could
// find them too, but only if the driven bodies were awake dynamic bodies, and each of those
// costs it an island of its own every step (with half a dozen clock reads for its profile,
// which are not cheap either). An alien formation would spend most of its frame there.
//
// A driven body that a dynamic one comes close to gets a stand-in in the Box2D world, for as
// long as their boxes overlap: a very heavy dynamic body without gravity that we set onto the
// driven body's transform before every step, so that solid bodies bounce off it as off a wall.
// The boxes overlap before the shapes touch, so the stand-in is there by the time Box2D looks
// at the pair, and its contacts begin when they would have begun with a body there all along.
constexpr float kDrivenMass = 1.0e6f;

// Smaller boxes than this (half extent) are no box at all: a collider scaled down to nothing
// takes no part rather than handing Box2D a degenerate polygon.
constexpr float kMinHalfExtent = 0.001f;

constexpr int32_t kNone = -1;

// Room for an object's physicsBytes(), in whole cache lines.
constexpr size_t kStillBytes = 128;
static_assert(Object::physicsByteCount() <= kStillBytes);

// Whether an object's physics bytes are the same as the ones kept: a fixed count of 16-byte
// pieces (the last one overlapping the one before it), compared without a branch between them,
// so that the step's loop can look at several entries at once.
inline bool samePhysicsBytes(const unsigned char* kept, const Object& o) {
  constexpr size_t n = Object::physicsByteCount();
  static_assert(n >= 16);
  using Piece = uint64_t __attribute__((vector_size(16)));
  const unsigned char* now = o.physicsBytes();
  auto differs = [&](size_t at) {
    Piece x, y;
    std::memcpy(&x, kept + at, sizeof x);
    std::memcpy(&y, now + at, sizeof y);
    return x ^ y;
  };
  Piece diff = differs(n - 16);
  for (size_t i = 0; i + 16 < n; i += 16) diff |= differs(i);
  return (diff[0] | diff[1]) == 0;
}

// Box2D counts boxes as touching while they are up to their two radii (the polygon skin)
// apart, and those radii are in the bounds already. Two turned boxes that close can still be a
// little further apart than their bounds show (corner to corner, by up to 41% of the skin), so
// each box's bounds are widened by half a skin more: boxes whose bounds do not overlap never
// touch.
constexpr float kMargin = b2_polygonRadius;

// The box as Box2D sees it, in the body's frame.
struct Box {
  bool present = false;
  bool sensor = false;
  Vec2 half;
  Vec2 center;
  friend bool operator==(const Box&, const Box&) = default;
};

inline Box boxOf(const Object& o, Vec2 scale) {
  Box b;
  if (!o.collider || !o.collider->enabled) return b;
  b.half = {std::abs(o.collider->size.x * scale.x) * 0.5f,
            std::abs(o.collider->size.y * scale.y) * 0.5f};
  if (b.half.x < kMinHalfExtent || b.half.y < kMinHalfExtent) return b;
  b.present = true;
  b.center = {o.collider->offset.x * scale.x, o.collider->offset.y * scale.y};
  b.sensor = o.collider->trigger;
  return b;
}

inline b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
inline Vec2 fromB2(const b2Vec2& v) { return {v.x, v.y}; }

// What every step reads comes first, within two cache lines. The head (EntryHead::live) is the
// object while it lives.
struct alignas(64) Entry : EntryHead {
  b2Body* body = nullptr;  // owned by the world; a driven entry has one only while needed
  // The object's world position and rotation as the world last saw them.
  Vec2 pos;
  float rot = 0;
  Mode mode = Mode::Fixed;
  bool shown = false;  // took part in the last sync
  // Most entries (the fixed pieces of a stage, a body at rest) are as they were at the last
  // step. When a sync finds nothing to do, the object's bytes it read are kept, with its
  // parent's version (Physics::Impl::parentVersion): while both are the same and the body is
  // too (a new or dropped body clears this), the next sync would find nothing to do either, and
  // is not run.
  bool still = false;
  int32_t bounds = kNone;    // in our broadphase, while shown with a box
  uint32_t stillParent = 0;  // the parent's version when kept (0: at the top)
  Vec2 drive;                // driven: the velocity it moves with this step
  // (48 bytes so far: a still entry's first line)
  unsigned char stillSelf[kStillBytes];  // the object's physicsBytes() when kept
  uint64_t movedAt = 0;                  // the step at which its transform last changed
  Box box;
  b2Transform xf;  // where the world last saw it
  b2AABB aabb;     // what our broadphase was last told

  // Read when something changes.
  ObjRef ref;                // for the contacts handed out
  Object* object = nullptr;  // not owned; only used while it lives
  bool configured = false;   // false until the first sync has set everything up
  bool placed = false;       // false while hidden: its next transform is a placement, not a move
  bool queued = false;       // in the list of stand-ins to make or drop
  int32_t pairs = kNone;     // the first of the pairs it is in
  int32_t dynamicsNear = 0;  // driven: dynamic bodies close enough to need the stand-in
  b2Fixture* fixture = nullptr;
  uint64_t order = 0;
  Vec2 vel;  // dynamic: the velocity last written into the object
  float mass = 0, gravityScale = 0, drag = 0;
  bool fixedRotation = true;
  b2PolygonShape shape;  // the box, for our own touch tests

  Entry() {
    xf.SetIdentity();
    aabb.lowerBound = aabb.upperBound = b2Vec2(0, 0);
  }
};

inline Entry* entryOf(b2Fixture* f) {
  return reinterpret_cast<Entry*>(f->GetBody()->GetUserData().pointer);
}

// The box's bounds in the world, widened by the margin.
inline b2AABB boundsOf(const Entry& e) {
  const b2Vec2 c = b2Mul(e.xf, toB2(e.box.center));
  const float ax = std::abs(e.xf.q.c), ay = std::abs(e.xf.q.s);
  const float r = e.shape.m_radius + kMargin;
  const b2Vec2 ext(ax * e.box.half.x + ay * e.box.half.y + r,
                   ay * e.box.half.x + ax * e.box.half.y + r);
  return {c - ext, c + ext};
}

inline b2AABB widened(b2AABB b) {
  b.lowerBound -= b2Vec2(kMargin, kMargin);
  b.upperBound += b2Vec2(kMargin, kMargin);
  return b;
}

}  // namespace sv::physics
