/*
 * Collects contact begins as entry pairs during a step, then sorts them and passes them to the
 * callback as object references.
 */
#include "platform/physics/contacts.h"

#include <algorithm>

namespace sv::physics {

Contacts::Contacts() {
  begun_.reserve(256);
  contacts_.reserve(256);
  handedOut_.reserve(256);
}

void Contacts::clear() {
  begun_.clear();
  contacts_.clear();
}

void Contacts::BeginContact(b2Contact* c) {
  const Entry* a = entryOf(c->GetFixtureA());
  const Entry* b = entryOf(c->GetFixtureB());
  if (!a || !b || a == b) return;
  // Lower order first, so a pair reported either way round matches the same record: 7 and 3 become
  // 3 and 7.
  if (b->order < a->order) std::swap(a, b);
  for (const Begin& x : begun_)
    if (x.a == a && x.b == b) return;
  begun_.push_back({a, b, c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()});
}

void Contacts::handOut(const std::function<void(const std::vector<ContactBegin>&)>& onStep) {
  std::sort(begun_.begin(), begun_.end(), [](const Begin& x, const Begin& y) {
    return x.a->order != y.a->order ? x.a->order < y.a->order : x.b->order < y.b->order;
  });
  contacts_.clear();
  for (const Begin& b : begun_) contacts_.push_back({b.a->ref, b.b->ref, b.trigger});
  // Emptied before the callback runs, since a handler that removes an object frees the entry these
  // pointers lead to.
  begun_.clear();

  handedOut_.swap(contacts_);
  if (onStep) onStep(handedOut_);
  handedOut_.clear();
}

}  // namespace sv::physics
