#include "platform/physics/sweep.h"

#include <algorithm>
#include <bit>

namespace sv::physics {
namespace {

bool touching(const Entry& a, const Entry& b) {
  // What Box2D's own contacts test.
  if (a.box.sensor || b.box.sensor) return b2TestOverlap(&a.shape, 0, &b.shape, 0, a.xf, b.xf);
  b2Manifold m;
  b2CollidePolygons(&m, &a.shape, a.xf, &b.shape, b.xf);
  return m.pointCount > 0;
}

bool overlap(const b2AABB& a, const b2AABB& b, int axis) {
  return lower(a, axis) <= upper(b, axis) && lower(b, axis) <= upper(a, axis);
}

}  // namespace

Sweep::Sweep() { clear(); }

void Sweep::clear() {
  bounds_.clear();
  freeBounds_.clear();
  goneBounds_.clear();
  ends_[0].clear();
  ends_[1].clear();
  movedEnds_[0].clear();
  movedEnds_[1].clear();
  newBounds_ = 0;
  open_.clear();
  pairs_.clear();
  freePairs_.clear();
  standInQueue.clear();
  bounds_.reserve(512);
  ends_[0].reserve(1024);
  ends_[1].reserve(1024);
  movedEnds_[0].reserve(1024);
  movedEnds_[1].reserve(1024);
  pairs_.reserve(256);
  freePairs_.reserve(256);
  standInQueue.reserve(64);
}

void Sweep::link(int32_t id, Entry& e) {
  nextOf(pairs_[id], &e) = e.pairs;
  prevOf(pairs_[id], &e) = kNone;
  if (e.pairs != kNone) prevOf(pairs_[e.pairs], &e) = id;
  e.pairs = id;
}

void Sweep::unlink(int32_t id, Entry& e) {
  const int32_t next = nextOf(pairs_[id], &e), prev = prevOf(pairs_[id], &e);
  if (prev != kNone)
    nextOf(pairs_[prev], &e) = next;
  else
    e.pairs = next;
  if (next != kNone) prevOf(pairs_[next], &e) = prev;
}

void Sweep::queueStandIn(Entry& e) {
  if (e.queued) return;
  e.queued = true;
  standInQueue.push_back(&e);
}

Sweep::Pair* Sweep::findPair(const Entry* a, const Entry* b) {
  for (int32_t id = a->pairs; id != kNone; id = nextOf(pairs_[id], a))
    if ((pairs_[id].a == a && pairs_[id].b == b) || (pairs_[id].a == b && pairs_[id].b == a))
      return &pairs_[id];
  return nullptr;
}

void Sweep::drop(int32_t id) {
  Pair& p = pairs_[id];
  unlink(id, *p.a);
  unlink(id, *p.b);
  if (p.dynamicNear) {
    Entry& d = drivenOf(p);
    if (--d.dynamicsNear == 0) queueStandIn(d);
  }
  p = Pair{};
  freePairs_.push_back(id);
}

// Two boxes have come to overlap.
void Sweep::pairUp(Entry* a, Entry* b) {
  const bool aDynamic = a->mode == Mode::Dynamic, bDynamic = b->mode == Mode::Dynamic;
  if (aDynamic && bDynamic) return;  // Box2D's
  const bool dynamicNear = aDynamic || bDynamic;
  if (dynamicNear && (aDynamic ? b : a)->mode == Mode::Fixed) return;  // Box2D's too
  if (a->mode == Mode::Fixed && b->mode == Mode::Fixed) return;        // never touch
  if (b->order < a->order) std::swap(a, b);
  if (findPair(a, b)) return;

  int32_t id;
  if (freePairs_.empty()) {
    id = static_cast<int32_t>(pairs_.size());
    pairs_.emplace_back();
  } else {
    id = freePairs_.back();
    freePairs_.pop_back();
  }
  Pair& p = pairs_[id];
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
void Sweep::part(const Entry* a, const Entry* b) {
  if (a->pairs == kNone || b->pairs == kNone) return;
  if (Pair* p = findPair(a, b)) drop(static_cast<int32_t>(p - pairs_.data()));
}

Sweep::End Sweep::endOf(float v, int32_t id, int upperEnd) {
  return {placeOf(v) | uint64_t(upperEnd) << 31 | static_cast<uint32_t>(id)};
}

int32_t Sweep::addBounds(Entry& e, const b2AABB& box) {
  int32_t id;
  if (freeBounds_.empty()) {
    id = static_cast<int32_t>(bounds_.size());
    bounds_.emplace_back();
  } else {
    id = freeBounds_.back();
    freeBounds_.pop_back();
  }
  Bounds& b = bounds_[id];
  b.entry = &e;
  b.box = box;
  ++newBounds_;
  // New ends_ go last, as if the box were beyond all others; the next sweep moves them in.
  for (int axis = 0; axis < 2; ++axis) {
    auto& list = ends_[axis];
    for (int end = 0; end < 2; ++end) {
      b.at[axis][end] = static_cast<uint32_t>(list.size());
      list.push_back(endOf(end ? upper(box, axis) : lower(box, axis), id, end));
      movedEnds_[axis].push_back(static_cast<uint32_t>(id) * 2 + end);
    }
  }
  return id;
}

// Its ends stay in the lists, meeting nothing, until enough boxes have gone to clear them out.
void Sweep::dropBounds(int32_t id) {
  bounds_[id].entry = nullptr;
  goneBounds_.push_back(id);
}

void Sweep::compact() {
  for (int axis = 0; axis < 2; ++axis) {
    auto& list = ends_[axis];
    size_t kept = 0;
    for (const End& x : list) {
      Bounds& b = bounds_[x.id()];
      if (!b.entry) continue;
      b.at[axis][x.upperEnd()] = static_cast<uint32_t>(kept);
      list[kept++] = x;
    }
    list.resize(kept);
  }
  freeBounds_.insert(freeBounds_.end(), goneBounds_.begin(), goneBounds_.end());
  goneBounds_.clear();
}

// After many boxes came at once (a scene being set up) walking them in one by one would pass
// every end by every other: sort the lists outright and sweep them once for the overlaps.
void Sweep::sweepAfresh() {
  compact();
  for (int axis = 0; axis < 2; ++axis) {
    auto& list = ends_[axis];
    std::sort(list.begin(), list.end());
    for (size_t i = 0; i < list.size(); ++i)
      bounds_[list[i].id()].at[axis][list[i].upperEnd()] = static_cast<uint32_t>(i);
    movedEnds_[axis].clear();
  }
  open_.clear();
  for (const End& x : ends_[0]) {
    const int32_t id = x.id();
    if (x.upperEnd()) {
      const auto at = std::find(open_.begin(), open_.end(), id);
      *at = open_.back();
      open_.pop_back();
      continue;
    }
    for (int32_t other : open_)
      if (overlap(bounds_[id].box, bounds_[other].box, 1))
        pairUp(bounds_[id].entry, bounds_[other].entry);
    open_.push_back(id);
  }
  for (int32_t id = 0; id < static_cast<int32_t>(pairs_.size()); ++id) {
    const Pair& p = pairs_[id];
    if (!p.a) continue;
    const b2AABB& a = bounds_[p.a->bounds].box;
    const b2AABB& b = bounds_[p.b->bounds].box;
    if (!overlap(a, b, 0) || !overlap(a, b, 1)) drop(id);
  }
}

// x, on its way towards the front of the list, passes y.
inline void Sweep::pass(End x, End y, int axis) {
  const Bounds& bx = bounds_[x.id()];
  const Bounds& by = bounds_[y.id()];
  if (!bx.entry || !by.entry) return;
  if (!x.upperEnd() && y.upperEnd()) {
    // x's lower end passed y's upper end: they overlap along this axis now.
    if (overlap(bx.box, by.box, 1 - axis)) pairUp(bx.entry, by.entry);
  } else if (x.upperEnd() && !y.upperEnd()) {
    part(bx.entry, by.entry);  // x's upper end passed y's lower end: apart
  }
}

inline void Sweep::put(int axis, size_t at, End x) {
  ends_[axis][at] = x;
  bounds_[x.id()].at[axis][x.upperEnd()] = static_cast<uint32_t>(at);
}

// Walks an end to its place among its neighbours, one swap at a time; says whether it moved.
inline bool Sweep::settle(int axis, uint32_t tag) {
  const auto& list = ends_[axis];
  size_t j = bounds_[tag >> 1].at[axis][tag & 1];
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

inline void Sweep::sweep() {
  const size_t added = newBounds_;
  newBounds_ = 0;
  if (added > 16 && added * 8 > ends_[0].size() / 2) {
    sweepAfresh();
    return;
  }
  // Each swap puts two ends_ in order for good, so walking the moved ends_ into place until none
  // moves sorts the lists, and passes each pair of ends_ at most once.
  for (int axis = 0; axis < 2; ++axis) {
    for (bool again = true; again;) {
      again = false;
      for (uint32_t tag : movedEnds_[axis])
        if (bounds_[tag >> 1].entry && settle(axis, tag)) again = true;
    }
    movedEnds_[axis].clear();
  }
  if (goneBounds_.size() > 32 && goneBounds_.size() * 4 > bounds_.size()) compact();
}

// Its contacts start afresh, as Box2D's do when a body is switched off or changes its shape.
void Sweep::forget(Entry& e) {
  while (e.pairs != kNone) drop(e.pairs);
  if (e.bounds != kNone) {
    dropBounds(e.bounds);
    e.bounds = kNone;
  }
}

// Its contacts start afresh while its box stays where it is.
void Sweep::refresh(Entry& e) {
  for (int32_t id = e.pairs; id != kNone; id = nextOf(pairs_[id], &e)) {
    pairs_[id].touching = false;
    pairs_[id].fresh = true;
  }
}

// Finds the boxes that came to overlap or apart, and notes the contacts that began.
void Sweep::updatePairs(uint64_t step, Contacts& contacts) {
  sweep();
  for (Pair& p : pairs_) {
    if (!p.a || p.dynamicNear) continue;
    // Touching only changes when one of the two moved.
    if (p.fresh || p.a->movedAt == step || p.b->movedAt == step) {
      const bool now = touching(*p.a, *p.b);
      if (now && !p.touching) contacts.begin(p.a, p.b, p.a->box.sensor || p.b->box.sensor);
      p.touching = now;
      p.fresh = false;
    }
  }
}

}  // namespace sv::physics
