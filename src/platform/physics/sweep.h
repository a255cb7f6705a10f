#pragma once
// Our own broadphase for the bodies our code drives: sort and sweep on both axes, and the pairs
// of entries whose boxes overlap. Pairs of driven or fixed bodies are tested for touching here
// (with Box2D's shape tests); a pair of a driven body and a dynamic one only keeps the driven
// one's stand-in in the Box2D world. Inside the physics part only.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/physics/contacts.h"
#include "platform/physics/entry.h"

namespace sv::physics {

class Sweep {
 public:
  Sweep();
  void clear();  // forgets every box and pair (a new world)

  // Tells the broadphase where the entry's box is now.
  void reach(Entry& e, const b2AABB& box);
  // Its contacts start afresh, as Box2D's do when a body is switched off or changes its shape.
  void forget(Entry& e);
  // Its contacts start afresh while its box stays where it is.
  void refresh(Entry& e);
  // Finds the boxes that came to overlap or apart, and notes the contacts that began.
  void updatePairs(uint64_t step, Contacts& contacts);

  // Driven entries whose need of a stand-in may have changed; the Box2D world takes them.
  std::vector<Entry*> standInQueue;

 private:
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

  // Each box has its two ends on each axis in a sorted list; after things move, the ends that
  // moved are walked back into order, and every end that passes another tells of two boxes
  // that came to overlap or came apart along that axis. Bodies that move together (a
  // formation) pass no ends at all.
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

  // Pairs.
  static int32_t& nextOf(Pair& p, const Entry* e) { return p.a == e ? p.nextA : p.nextB; }
  static int32_t& prevOf(Pair& p, const Entry* e) { return p.a == e ? p.prevA : p.prevB; }
  static Entry& drivenOf(const Pair& p) { return p.a->mode == Mode::Dynamic ? *p.b : *p.a; }
  void link(int32_t id, Entry& e);
  void unlink(int32_t id, Entry& e);
  void queueStandIn(Entry& e);
  Pair* findPair(const Entry* a, const Entry* b);
  void drop(int32_t id);
  void pairUp(Entry* a, Entry* b);
  void part(const Entry* a, const Entry* b);

  // Ends.
  static End endOf(float v, int32_t id, int upperEnd);
  static void moveEnd(End& x, float v);
  int32_t addBounds(Entry& e, const b2AABB& box);
  void moveBounds(int32_t id, const b2AABB& box);
  void dropBounds(int32_t id);
  void compact();
  void sweepAfresh();
  void pass(End x, End y, int axis);
  void put(int axis, size_t at, End x);
  bool settle(int axis, uint32_t tag);
  void sweep();

  std::vector<Bounds> bounds_;
  std::vector<int32_t> freeBounds_, goneBounds_;
  std::vector<End> ends_[2];
  // The ends that moved or came since the last sweep, each as its box's index * 2, plus 1 for
  // an upper end.
  std::vector<uint32_t> movedEnds_[2];
  size_t newBounds_ = 0;       // added since the last sweep
  std::vector<int32_t> open_;  // while sweeping afresh: the boxes the sweep is inside of
  std::vector<Pair> pairs_;
  std::vector<int32_t> freePairs_;
};

// Moving a box is what most steps do for most boxes: kept here, so that it is inlined into the
// step.

inline float lower(const b2AABB& b, int axis) { return axis ? b.lowerBound.y : b.lowerBound.x; }
inline float upper(const b2AABB& b, int axis) { return axis ? b.upperBound.y : b.upperBound.x; }

// The float's bits with the sign bit flipped, or all bits flipped for negative values, order
// as the floats do. (-0 counts as 0, as it does for floats.)
inline uint64_t placeOf(float v) {
  // (memcpy, not std::bit_cast: the web build's standard library has none)
  const float z = v + 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &z, sizeof bits);
  return uint64_t{bits & 0x80000000u ? ~bits : bits | 0x80000000u} << 32;
}

inline void Sweep::moveEnd(End& x, float v) { x.rank = placeOf(v) | (x.rank & 0xffffffffu); }

inline void Sweep::moveBounds(int32_t id, const b2AABB& box) {
  Bounds& b = bounds_[id];
  for (int axis = 0; axis < 2; ++axis) {
    if (lower(box, axis) == lower(b.box, axis) && upper(box, axis) == upper(b.box, axis)) continue;
    moveEnd(ends_[axis][b.at[axis][0]], lower(box, axis));
    moveEnd(ends_[axis][b.at[axis][1]], upper(box, axis));
    movedEnds_[axis].push_back(static_cast<uint32_t>(id) * 2);
    movedEnds_[axis].push_back(static_cast<uint32_t>(id) * 2 + 1);
  }
  b.box = box;
}

// Tells our broadphase where the entry's box is now.
inline void Sweep::reach(Entry& e, const b2AABB& box) {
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

}  // namespace sv::physics
