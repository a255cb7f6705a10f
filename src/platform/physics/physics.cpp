#include "platform/physics/physics.h"

#include <algorithm>
#include <bit>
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
  Kinematic,  // our code moves it (its velocity, its transform); it only needs its contacts
  Fixed,      // a collider that stays put: a Box2D static body
  Moved,      // a collider without a body that has moved (usually with its parent)
};

bool driven(Mode m) { return m == Mode::Kinematic || m == Mode::Moved; }

// Modes whose contacts carry over when an object switches between them.
int familyOf(Mode m) { return m == Mode::Dynamic ? 0 : m == Mode::Fixed ? 1 : 2; }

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

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

constexpr int32_t kNone = -1;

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

Box boxOf(const Object& o, Vec2 scale) {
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

b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
Vec2 fromB2(const b2Vec2& v) { return {v.x, v.y}; }

// What every step reads comes first, within two cache lines.
struct alignas(64) Entry {
  ObjRef ref;
  b2Body* body = nullptr;  // owned by the world; a driven entry has one only while needed
  // The object's world position and rotation as the world last saw them.
  Vec2 pos;
  float rot = 0;
  Mode mode = Mode::Fixed;
  bool shown = false;      // took part in the last sync
  int32_t bounds = kNone;  // in our broadphase, while shown with a box
  Vec2 drive;              // driven: the velocity it moves with this step
  uint64_t movedAt = 0;    // the step at which its transform last changed
  Box box;
  b2Transform xf;  // where the world last saw it
  b2AABB aabb;     // what our broadphase was last told

  // Read when something changes.
  Object* object = nullptr;  // not owned; only used while ref is alive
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

// Two entries whose boxes overlap, the older object first.
struct Pair {
  Entry* a = nullptr;  // nullptr: a free slot
  Entry* b = nullptr;
  int32_t nextA = kNone, prevA = kNone;  // links in a's list of pairs
  int32_t nextB = kNone, prevB = kNone;  // and in b's
  bool dynamicNear = false;  // a dynamic body and a driven one: only keeps the stand-in alive
  bool touching = false;
  bool fresh = true;  // found this step: tested whatever moved
};

Mode wantedMode(const Object& o, Mode current) {
  if (o.body && o.body->type == BodyType::Dynamic) return Mode::Dynamic;
  if (o.body && o.body->type == BodyType::Kinematic) return Mode::Kinematic;
  return current == Mode::Moved ? Mode::Moved : Mode::Fixed;
}

// The box's bounds in the world, widened by the margin.
b2AABB boundsOf(const Entry& e) {
  const b2Vec2 c = b2Mul(e.xf, toB2(e.box.center));
  const float ax = std::abs(e.xf.q.c), ay = std::abs(e.xf.q.s);
  const float r = e.shape.m_radius + kMargin;
  const b2Vec2 ext(ax * e.box.half.x + ay * e.box.half.y + r,
                   ay * e.box.half.x + ax * e.box.half.y + r);
  return {c - ext, c + ext};
}

b2AABB widened(b2AABB b) {
  b.lowerBound -= b2Vec2(kMargin, kMargin);
  b.upperBound += b2Vec2(kMargin, kMargin);
  return b;
}

bool touching(const Entry& a, const Entry& b) {
  // What Box2D's own contacts test.
  if (a.box.sensor || b.box.sensor) return b2TestOverlap(&a.shape, 0, &b.shape, 0, a.xf, b.xf);
  b2Manifold m;
  b2CollidePolygons(&m, &a.shape, a.xf, &b.shape, b.xf);
  return m.pointCount > 0;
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

struct Physics::Impl : b2ContactListener, b2ContactFilter {
  struct Begin {
    const Entry* a;
    const Entry* b;
    bool trigger;
  };

  // Our broadphase: sort and sweep on both axes. Each box has its two ends on each axis in a
  // sorted list; after things move, the ends that moved are walked back into order, and every
  // end that passes another tells of two boxes that came to overlap or came apart along that
  // axis. Bodies that move together (a formation) pass no ends at all.
  //
  // An end is packed into one number that sorts the way the ends must: by place (the float's
  // bits made into an unsigned number of the same order), then lower ends before upper ones
  // (boxes that just touch overlap), then by box.
  struct End {
    uint64_t rank;
    int32_t id() const { return static_cast<int32_t>(rank & 0x7fffffffu); }
    int upperEnd() const { return static_cast<int>((rank >> 31) & 1); }
    friend bool operator<(End x, End y) { return x.rank < y.rank; }
  };
  struct Bounds {
    Entry* entry = nullptr;  // nullptr: gone
    b2AABB box;
    uint32_t at[2][2];  // where its lower and upper ends are in each axis's list
  };

  std::unique_ptr<b2World> world;
  std::vector<std::unique_ptr<Entry>> entries;  // sorted by Object::order: a stable step order
  std::vector<Bounds> bounds;
  std::vector<int32_t> freeBounds, goneBounds;
  std::vector<End> ends[2];
  // The ends that moved or came since the last sweep, each as its box's index * 2, plus 1 for
  // an upper end.
  std::vector<uint32_t> movedEnds[2];
  size_t newBounds = 0;       // added since the last sweep
  std::vector<int32_t> open;  // while sweeping afresh: the boxes the sweep is inside of
  std::vector<Pair> pairs;
  std::vector<int32_t> freePairs;
  std::vector<Entry*> standInQueue;  // driven entries whose need of a stand-in may have changed
  std::vector<Begin> begun;          // this step's contact begins, ours and Box2D's
  std::vector<ContactBegin> contacts, handedOut;
  Vec2 worldGravity;
  uint64_t stepCount = 0;
  int standIns = 0;
  ParentFrame frame;

  explicit Impl(Vec2 g) { reset(g); }

  void reset(Vec2 g) {
    entries.clear();
    world = std::make_unique<b2World>(toB2(g));
    worldGravity = g;
    // Sleeping bodies do not notice a static collider or a driven body set onto them.
    world->SetAllowSleeping(false);
    world->SetContactListener(this);
    world->SetContactFilter(this);
    bounds.clear();
    freeBounds.clear();
    goneBounds.clear();
    ends[0].clear();
    ends[1].clear();
    movedEnds[0].clear();
    movedEnds[1].clear();
    newBounds = 0;
    open.clear();
    pairs.clear();
    freePairs.clear();
    standInQueue.clear();
    begun.clear();
    contacts.clear();
    standIns = 0;
    entries.reserve(512);
    bounds.reserve(512);
    ends[0].reserve(1024);
    ends[1].reserve(1024);
    movedEnds[0].reserve(1024);
    movedEnds[1].reserve(1024);
    pairs.reserve(256);
    freePairs.reserve(256);
    standInQueue.reserve(64);
    begun.reserve(256);
    contacts.reserve(256);
    handedOut.reserve(256);
  }

  std::vector<std::unique_ptr<Entry>>::iterator find(const Object& o) {
    auto it =
        std::lower_bound(entries.begin(), entries.end(), o.order,
                         [](const std::unique_ptr<Entry>& e, uint64_t k) { return e->order < k; });
    for (; it != entries.end() && (*it)->order == o.order; ++it)
      if ((*it)->object == &o && (*it)->ref.get() == &o) return it;
    return entries.end();
  }

  static Entry* entryOf(b2Fixture* f) {
    return reinterpret_cast<Entry*>(f->GetBody()->GetUserData().pointer);
  }

  // Box2D pairs up fixtures when one of the two is dynamic; of those it keeps the ones with a
  // real dynamic body. A stand-in meeting a fixed collider or another stand-in is ours.
  bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
    return entryOf(fa)->mode == Mode::Dynamic || entryOf(fb)->mode == Mode::Dynamic;
  }

  // Box2D calls this inside its step: only write down what happened.
  void BeginContact(b2Contact* c) override {
    const Entry* a = entryOf(c->GetFixtureA());
    const Entry* b = entryOf(c->GetFixtureB());
    if (!a || !b || a == b) return;
    if (b->order < a->order) std::swap(a, b);
    for (const Begin& x : begun)
      if (x.a == a && x.b == b) return;
    begun.push_back({a, b, c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()});
  }

  // --- Pairs ----------------------------------------------------------------------------

  static int32_t& nextOf(Pair& p, const Entry* e) { return p.a == e ? p.nextA : p.nextB; }
  static int32_t& prevOf(Pair& p, const Entry* e) { return p.a == e ? p.prevA : p.prevB; }

  void link(int32_t id, Entry& e) {
    nextOf(pairs[id], &e) = e.pairs;
    prevOf(pairs[id], &e) = kNone;
    if (e.pairs != kNone) prevOf(pairs[e.pairs], &e) = id;
    e.pairs = id;
  }

  void unlink(int32_t id, Entry& e) {
    const int32_t next = nextOf(pairs[id], &e), prev = prevOf(pairs[id], &e);
    if (prev != kNone)
      nextOf(pairs[prev], &e) = next;
    else
      e.pairs = next;
    if (next != kNone) prevOf(pairs[next], &e) = prev;
  }

  void queueStandIn(Entry& e) {
    if (e.queued) return;
    e.queued = true;
    standInQueue.push_back(&e);
  }

  static Entry& drivenOf(const Pair& p) { return p.a->mode == Mode::Dynamic ? *p.b : *p.a; }

  Pair* findPair(const Entry* a, const Entry* b) {
    for (int32_t id = a->pairs; id != kNone; id = nextOf(pairs[id], a))
      if ((pairs[id].a == a && pairs[id].b == b) || (pairs[id].a == b && pairs[id].b == a))
        return &pairs[id];
    return nullptr;
  }

  void drop(int32_t id) {
    Pair& p = pairs[id];
    unlink(id, *p.a);
    unlink(id, *p.b);
    if (p.dynamicNear) {
      Entry& d = drivenOf(p);
      if (--d.dynamicsNear == 0) queueStandIn(d);
    }
    p = Pair{};
    freePairs.push_back(id);
  }

  // Two boxes have come to overlap.
  void pairUp(Entry* a, Entry* b) {
    const bool aDynamic = a->mode == Mode::Dynamic, bDynamic = b->mode == Mode::Dynamic;
    if (aDynamic && bDynamic) return;  // Box2D's
    const bool dynamicNear = aDynamic || bDynamic;
    if (dynamicNear && (aDynamic ? b : a)->mode == Mode::Fixed) return;  // Box2D's too
    if (a->mode == Mode::Fixed && b->mode == Mode::Fixed) return;        // never touch
    if (b->order < a->order) std::swap(a, b);
    if (findPair(a, b)) return;

    int32_t id;
    if (freePairs.empty()) {
      id = static_cast<int32_t>(pairs.size());
      pairs.emplace_back();
    } else {
      id = freePairs.back();
      freePairs.pop_back();
    }
    Pair& p = pairs[id];
    p.a = a;
    p.b = b;
    p.dynamicNear = dynamicNear;
    link(id, *a);
    link(id, *b);
    if (dynamicNear) {
      Entry& d = drivenOf(p);
      if (d.dynamicsNear++ == 0) queueStandIn(d);
    }
  }

  // Two boxes have come apart.
  void part(const Entry* a, const Entry* b) {
    if (a->pairs == kNone || b->pairs == kNone) return;
    if (Pair* p = findPair(a, b)) drop(static_cast<int32_t>(p - pairs.data()));
  }

  // --- Broadphase -----------------------------------------------------------------------

  static float lower(const b2AABB& b, int axis) { return axis ? b.lowerBound.y : b.lowerBound.x; }
  static float upper(const b2AABB& b, int axis) { return axis ? b.upperBound.y : b.upperBound.x; }

  // The float's bits with the sign bit flipped, or all bits flipped for negative values, order
  // as the floats do. (-0 counts as 0, as it does for floats.)
  static uint64_t placeOf(float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v + 0.0f);
    return uint64_t{bits & 0x80000000u ? ~bits : bits | 0x80000000u} << 32;
  }
  static End endOf(float v, int32_t id, int upperEnd) {
    return {placeOf(v) | uint64_t(upperEnd) << 31 | static_cast<uint32_t>(id)};
  }
  static void moveEnd(End& x, float v) { x.rank = placeOf(v) | (x.rank & 0xffffffffu); }

  int32_t addBounds(Entry& e, const b2AABB& box) {
    int32_t id;
    if (freeBounds.empty()) {
      id = static_cast<int32_t>(bounds.size());
      bounds.emplace_back();
    } else {
      id = freeBounds.back();
      freeBounds.pop_back();
    }
    Bounds& b = bounds[id];
    b.entry = &e;
    b.box = box;
    ++newBounds;
    // New ends go last, as if the box were beyond all others; the next sweep moves them in.
    for (int axis = 0; axis < 2; ++axis) {
      auto& list = ends[axis];
      for (int end = 0; end < 2; ++end) {
        b.at[axis][end] = static_cast<uint32_t>(list.size());
        list.push_back(endOf(end ? upper(box, axis) : lower(box, axis), id, end));
        movedEnds[axis].push_back(static_cast<uint32_t>(id) * 2 + end);
      }
    }
    return id;
  }

  void moveBounds(int32_t id, const b2AABB& box) {
    Bounds& b = bounds[id];
    for (int axis = 0; axis < 2; ++axis) {
      if (lower(box, axis) == lower(b.box, axis) && upper(box, axis) == upper(b.box, axis))
        continue;
      moveEnd(ends[axis][b.at[axis][0]], lower(box, axis));
      moveEnd(ends[axis][b.at[axis][1]], upper(box, axis));
      movedEnds[axis].push_back(static_cast<uint32_t>(id) * 2);
      movedEnds[axis].push_back(static_cast<uint32_t>(id) * 2 + 1);
    }
    b.box = box;
  }

  // Its ends stay in the lists, meeting nothing, until enough boxes have gone to clear them out.
  void dropBounds(int32_t id) {
    bounds[id].entry = nullptr;
    goneBounds.push_back(id);
  }

  static bool overlap(const b2AABB& a, const b2AABB& b, int axis) {
    return lower(a, axis) <= upper(b, axis) && lower(b, axis) <= upper(a, axis);
  }

  void compact() {
    for (int axis = 0; axis < 2; ++axis) {
      auto& list = ends[axis];
      size_t kept = 0;
      for (const End& x : list) {
        Bounds& b = bounds[x.id()];
        if (!b.entry) continue;
        b.at[axis][x.upperEnd()] = static_cast<uint32_t>(kept);
        list[kept++] = x;
      }
      list.resize(kept);
    }
    freeBounds.insert(freeBounds.end(), goneBounds.begin(), goneBounds.end());
    goneBounds.clear();
  }

  // After many boxes came at once (a scene being set up) walking them in one by one would pass
  // every end by every other: sort the lists outright and sweep them once for the overlaps.
  void sweepAfresh() {
    compact();
    for (int axis = 0; axis < 2; ++axis) {
      auto& list = ends[axis];
      std::sort(list.begin(), list.end());
      for (size_t i = 0; i < list.size(); ++i)
        bounds[list[i].id()].at[axis][list[i].upperEnd()] = static_cast<uint32_t>(i);
      movedEnds[axis].clear();
    }
    open.clear();
    for (const End& x : ends[0]) {
      const int32_t id = x.id();
      if (x.upperEnd()) {
        const auto at = std::find(open.begin(), open.end(), id);
        *at = open.back();
        open.pop_back();
        continue;
      }
      for (int32_t other : open)
        if (overlap(bounds[id].box, bounds[other].box, 1))
          pairUp(bounds[id].entry, bounds[other].entry);
      open.push_back(id);
    }
    for (int32_t id = 0; id < static_cast<int32_t>(pairs.size()); ++id) {
      const Pair& p = pairs[id];
      if (!p.a) continue;
      const b2AABB& a = bounds[p.a->bounds].box;
      const b2AABB& b = bounds[p.b->bounds].box;
      if (!overlap(a, b, 0) || !overlap(a, b, 1)) drop(id);
    }
  }

  // x, on its way towards the front of the list, passes y.
  void pass(End x, End y, int axis) {
    const Bounds& bx = bounds[x.id()];
    const Bounds& by = bounds[y.id()];
    if (!bx.entry || !by.entry) return;
    if (!x.upperEnd() && y.upperEnd()) {
      // x's lower end passed y's upper end: they overlap along this axis now.
      if (overlap(bx.box, by.box, 1 - axis)) pairUp(bx.entry, by.entry);
    } else if (x.upperEnd() && !y.upperEnd()) {
      part(bx.entry, by.entry);  // x's upper end passed y's lower end: apart
    }
  }

  void put(int axis, size_t at, End x) {
    ends[axis][at] = x;
    bounds[x.id()].at[axis][x.upperEnd()] = static_cast<uint32_t>(at);
  }

  // Walks an end to its place among its neighbours, one swap at a time; says whether it moved.
  bool settle(int axis, uint32_t tag) {
    const auto& list = ends[axis];
    size_t j = bounds[tag >> 1].at[axis][tag & 1];
    const size_t from = j;
    const End x = list[j];
    for (; j > 0 && x < list[j - 1]; --j) {
      pass(x, list[j - 1], axis);
      put(axis, j, list[j - 1]);
    }
    if (j == from)
      for (; j + 1 < list.size() && list[j + 1] < x; ++j) {
        pass(list[j + 1], x, axis);
        put(axis, j, list[j + 1]);
      }
    if (j == from) return false;
    put(axis, j, x);
    return true;
  }

  void sweep() {
    const size_t added = newBounds;
    newBounds = 0;
    if (added > 16 && added * 8 > ends[0].size() / 2) {
      sweepAfresh();
      return;
    }
    // Each swap puts two ends in order for good, so walking the moved ends into place until none
    // moves sorts the lists, and passes each pair of ends at most once.
    for (int axis = 0; axis < 2; ++axis) {
      for (bool again = true; again;) {
        again = false;
        for (uint32_t tag : movedEnds[axis])
          if (bounds[tag >> 1].entry && settle(axis, tag)) again = true;
      }
      movedEnds[axis].clear();
    }
    if (goneBounds.size() > 32 && goneBounds.size() * 4 > bounds.size()) compact();
  }

  // Its contacts start afresh, as Box2D's do when a body is switched off or changes its shape.
  void forget(Entry& e) {
    while (e.pairs != kNone) drop(e.pairs);
    if (e.bounds != kNone) {
      dropBounds(e.bounds);
      e.bounds = kNone;
    }
  }

  // Its contacts start afresh while its box stays where it is.
  void refresh(Entry& e) {
    for (int32_t id = e.pairs; id != kNone; id = nextOf(pairs[id], &e)) {
      pairs[id].touching = false;
      pairs[id].fresh = true;
    }
  }

  // Finds the boxes that came to overlap or apart, and notes the contacts that began.
  void updatePairs() {
    sweep();
    for (Pair& p : pairs) {
      if (!p.a || p.dynamicNear) continue;
      // Touching only changes when one of the two moved.
      if (p.fresh || p.a->movedAt == stepCount || p.b->movedAt == stepCount) {
        const bool now = touching(*p.a, *p.b);
        if (now && !p.touching) begun.push_back({p.a, p.b, p.a->box.sensor || p.b->box.sensor});
        p.touching = now;
        p.fresh = false;
      }
    }
  }

  // --- Box2D bodies ---------------------------------------------------------------------

  void rebuildFixture(Entry& e) {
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

  void setMass(Entry& e, float mass, bool fixedRotation) {
    b2MassData md;
    md.mass = mass > 0 ? mass : 1.0f;
    md.center = e.box.present ? toB2(e.box.center) : b2Vec2(0, 0);
    md.I = 0;
    if (!fixedRotation && e.box.present) {
      // A solid box about its centre, moved to the body origin.
      const float w = 2 * e.box.half.x, h = 2 * e.box.half.y;
      md.I = md.mass * (w * w + h * h) / 12.0f + md.mass * b2Dot(md.center, md.center);
    }
    e.body->SetMassData(&md);
  }

  void makeBody(Entry& e, b2BodyType type) {
    b2BodyDef def;
    def.type = type;
    def.position = e.xf.p;
    def.angle = degToRad(e.rot);
    def.allowSleep = false;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&e);
    e.body = world->CreateBody(&def);
    e.fixture = nullptr;
    e.vel = {};
  }

  void dropBody(Entry& e) {
    if (!e.body) return;
    if (driven(e.mode)) --standIns;
    world->DestroyBody(e.body);
    e.body = nullptr;
    e.fixture = nullptr;
  }

  void makeStandIn(Entry& e) {
    makeBody(e, b2_dynamicBody);
    e.body->SetGravityScale(0);
    e.body->SetLinearDamping(0);
    e.body->SetFixedRotation(true);
    rebuildFixture(e);
    setMass(e, kDrivenMass, true);
    e.body->SetLinearVelocity(toB2(e.drive));
    rest(e);
    ++standIns;
  }

  // A stand-in that does not move on its own sleeps: then it costs Box2D no island of its own.
  // The dynamic body next to it is awake, so their contact is still looked at every step, and a
  // solid one touching it wakes it into its island.
  static void rest(Entry& e) {
    if (e.drive == Vec2{} && e.body->IsAwake()) e.body->SetAwake(false);
  }

  void updateStandIns() {
    for (Entry* e : standInQueue) {
      e->queued = false;
      if (!e->shown || !driven(e->mode)) continue;
      if (e->dynamicsNear > 0 && !e->body)
        makeStandIn(*e);
      else if (e->dynamicsNear == 0 && e->body)
        dropBody(*e);
    }
    standInQueue.clear();
  }

  // Out of the world until it is shown again.
  void hide(Entry& e) {
    forget(e);
    if (driven(e.mode))
      dropBody(e);
    else if (e.body && e.body->IsEnabled())
      e.body->SetEnabled(false);
    e.shown = false;
  }

  // Gone for good: freed without being removed, or removed.
  void discard(Entry& e) {
    forget(e);
    dropBody(e);
    if (e.queued) std::erase(standInQueue, &e);
    e.queued = false;
  }

  // --- Sync -----------------------------------------------------------------------------

  // The dynamic body's settings, as the object has them now.
  void fitDynamic(Entry& e, const Object& o, bool fresh, bool reshaped) {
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
    if (massChanged) setMass(e, e.mass, e.fixedRotation);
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

  // Tells our broadphase where the entry's box is now.
  void reach(Entry& e, const b2AABB& box) {
    if (!(box.lowerBound.x <= box.upperBound.x && box.lowerBound.y <= box.upperBound.y)) {
      forget(e);  // nowhere (not a number): meets nothing
      return;
    }
    if (e.bounds == kNone)
      e.bounds = addBounds(e, box);
    else if (box.lowerBound != e.aabb.lowerBound || box.upperBound != e.aabb.upperBound)
      moveBounds(e.bounds, box);
    e.aabb = box;
  }

  // Brings one entry up to date with its object before a step.
  void sync(Entry& e, Object& o) {
    const Pose pose = frame.poseOf(o);
    const Change change = changeOf(e, o, pose);
    if (change != Change::Other) {
      if (e.mode == Mode::Kinematic) e.drive = o.body->velocity;
      if (change == Change::Place) {
        e.pos = pose.at;
        e.xf.p = toB2(pose.at);
        e.movedAt = stepCount;
        if (e.box.present) reach(e, boundsOf(e));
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
      forget(e);
      dropBody(e);
    }
    e.mode = mode;

    // A switched-off collider loses its box but a body keeps moving without it.
    const Box box = boxOf(o, pose.scale);
    const bool reshaped = !e.configured || box != e.box;
    if (reshaped) {
      // A box that only changed its size (a pulsing pickup) keeps its place in our broadphase:
      // its contacts start afresh all the same.
      if (box.present && e.box.present)
        refresh(e);
      else
        forget(e);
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
      if (fresh) makeBody(e, dynamic ? b2_dynamicBody : b2_staticBody);
      if (dynamic)
        fitDynamic(e, o, fresh, reshaped);
      else if (fresh || reshaped)
        rebuildFixture(e);
      if (moved && !fresh) e.body->SetTransform(e.xf.p, degToRad(rot));
      if (dynamic && ((o.physicsDirty & kDirtyVelocity) || o.body->velocity != e.vel)) {
        e.body->SetLinearVelocity(toB2(o.body->velocity));
        e.vel = o.body->velocity;
      }
      // Box2D clears forces after each step, so this one acts for exactly one step.
      if (dynamic && o.pendingForce != Vec2{})
        e.body->ApplyForceToCenter(toB2(o.pendingForce), true);
      if (!e.body->IsEnabled()) e.body->SetEnabled(true);
    } else if (e.body) {
      // The stand-in: Box2D's contacts may have nudged it, put it back every step.
      if (reshaped) rebuildFixture(e);
      e.body->SetTransform(e.xf.p, degToRad(rot));
      e.body->SetLinearVelocity(toB2(e.drive));
      e.body->SetAngularVelocity(0);
      rest(e);
    }
    if (o.pendingForce != Vec2{}) o.pendingForce = {};
    if (o.physicsDirty) o.physicsDirty = 0;
    e.configured = true;
    e.shown = true;

    if (!e.box.present) return;
    // A dynamic body moves inside Box2D's step: ask Box2D where its box is now.
    if (dynamic)
      reach(e, widened(e.fixture->GetAABB(0)));
    else if (moved || reshaped || e.bounds == kNone)
      reach(e, boundsOf(e));
  }

  // Copies the step's outcome back into the objects.
  void writeBack(Entry& e, float h) {
    if (e.mode == Mode::Dynamic) {
      Object* o = e.ref.get();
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
      Object* o = e.ref.get();
      if (!o) return;
      const Vec3 p = o->position();
      o->setPosition({p.x + e.drive.x * h, p.y + e.drive.y * h, p.z});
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
  impl_->discard(**it);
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
  ++w.stepCount;
  w.begun.clear();
  w.frame = {};

  bool lost = false;
  int dynamics = 0, movers = 0;
  for (auto& e : w.entries) {
    Object* o = e->ref.get();
    if (!o) {
      // Freed without being removed: let its body go with it.
      w.discard(*e);
      e->object = nullptr;
      lost = true;
      continue;
    }
    w.sync(*e, *o);
    if (!e->shown) continue;
    if (e->mode == Mode::Dynamic)
      ++dynamics;
    else if (e->drive != Vec2{})
      ++movers;
  }
  if (lost) std::erase_if(w.entries, [](const std::unique_ptr<Entry>& e) { return !e->object; });

  w.updatePairs();
  w.updateStandIns();

  // Without anything dynamic Box2D has nothing to move and no contact to find.
  if (dynamics + w.standIns > 0) w.world->Step(fixedStep, kVelocityIterations, kPositionIterations);
  if (dynamics + movers > 0)
    for (auto& e : w.entries)
      if (e->shown) w.writeBack(*e, fixedStep);

  // Handed out in the objects' creation order, however the pairs were found.
  std::sort(w.begun.begin(), w.begun.end(), [](const Impl::Begin& x, const Impl::Begin& y) {
    return x.a->order != y.a->order ? x.a->order < y.a->order : x.b->order < y.b->order;
  });
  w.contacts.clear();
  for (const Impl::Begin& b : w.begun) w.contacts.push_back({b.a->ref, b.b->ref, b.trigger});
  w.begun.clear();

  // The handlers may add and remove objects, even start a new world; they read their own list.
  w.handedOut.swap(w.contacts);
  if (onStep) onStep(w.handedOut);
  w.handedOut.clear();
}

void Physics::clear() {
  for (auto& e : impl_->entries)
    if (Object* o = e->ref.get()) o->physicsBody = nullptr;
  impl_->reset(gravity);
  accumulator_ = 0;
}

size_t Physics::bodyCount() const { return impl_->entries.size(); }

}  // namespace sv
