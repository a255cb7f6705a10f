/*
 * Implements what a scene object does to itself: tree links, transform conversion, component
 * values and requests to physics. World positions are built by going up through the parents, and
 * setPosition() undoes the same steps to find local values. The physics setters write the
 * component at once and leave a bit in physicsDirty for the next step to take up. The world is
 * told when an object gains its first per-frame work or may have been shown or hidden.
 */
#include "platform/scene/object.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/behaviour.h"

namespace sv {

ObjRef::ObjRef(Object* o) {
  if (o) {
    ptr_ = o;
    life_ = o->life_;
  }
}

Behaviours::Behaviours(Object& owner) : owner_(&owner) {}

Behaviours::~Behaviours() = default;

// The bit index is the list size before the push. The 64th behaviour (k = 63) and those after it
// share bit 63, which is set whatever their type says.
void Behaviours::push_back(std::unique_ptr<Behaviour> b) {
  // One made without the registry has no type to tell: both are taken to be its own.
  const TypeInfo* t = b->type_;
  const size_t k = list_.size();
  const bool updated = updates_ != 0;
  if (k >= kNoted || !t || t->updates) updates_ |= uint64_t{1} << bitOf(k);
  if (k >= kNoted || !t || t->lateUpdates) lateUpdates_ |= uint64_t{1} << bitOf(k);
  list_.push_back(std::move(b));
  // Told once, when the mask leaves zero, and only after the list holds the behaviour.
  if (!updated && updates_ != 0) owner_->world().startsUpdating(*owner_);
}

Object::Object(World& world, std::string n)
    : name(std::move(n)), world_(&world), life_(std::make_shared<bool>(true)) {}

// life_ is declared last, so it goes first among the members: an ObjRef already reads null while
// the behaviours are being destroyed.
Object::~Object() {
  if (physicsEntry_) physicsEntry_->live = nullptr;
}

void Object::setPath(std::shared_ptr<PathFollower> p) {
  const bool rode = path_ != nullptr;
  path_ = std::move(p);
  if (path_ && !rode) world_->startsRiding(*this);
}

void Object::setActive(bool on) {
  if (on == active_) return;
  // Read before active_ changes. Under a hidden parent both readings are false, so no hooks run.
  bool wasActive = activeInHierarchy();
  active_ = on;
  world_->noteShownChange();
  bool isActive = activeInHierarchy();
  if (wasActive != isActive) world_->enableHooks(*this, isActive);
}

void Object::setParent(Object* p) {
  if (p == parent_ || p == this) return;
  if (parent_) std::erase(parent_->children_, this);
  parent_ = p;
  if (p) p->children_.push_back(this);
  world_->noteShownChange();
}

namespace {
Vec2 rotate(Vec2 v, float deg) {
  float r = degToRad(deg), c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}
}  // namespace

// Needs a parent. Scale comes before rotation: local (3, 0) under a parent at (10, 0), scaled by 2
// and turned 90 degrees, becomes (6, 0), then (0, 6), then (10, 6).
Vec3 Object::positionInParent() const {
  Vec3 pp = parent_->position();
  Vec3 ps = parent_->worldScale();
  Vec2 v = rotate({localPosition.x * ps.x, localPosition.y * ps.y}, parent_->worldRotationZ());
  return {pp.x + v.x, pp.y + v.y, pp.z + localPosition.z * ps.z};
}

void Object::setPosition(Vec3 world) {
  if (!parent_) {
    localPosition = world;
    return;
  }
  Vec3 pp = parent_->position();
  Vec3 ps = parent_->worldScale();
  Vec2 v = rotate({world.x - pp.x, world.y - pp.y}, -parent_->worldRotationZ());
  // A parent axis scaled to zero gives local 0 instead of infinity or NaN.
  auto safeDiv = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
  localPosition = {safeDiv(v.x, ps.x), safeDiv(v.y, ps.y), safeDiv(world.z - pp.z, ps.z)};
}

Vec2 Object::up() const { return rotate({0, 1}, worldRotationZ()); }
Vec2 Object::right() const { return rotate({1, 0}, worldRotationZ()); }

void Object::translate(Vec3 delta) {
  // Along the object's own axes: rotate the step by the object's world rotation, then move.
  Vec2 d = rotate({delta.x, delta.y}, worldRotationZ());
  Vec3 p = position();
  setPosition({p.x + d.x, p.y + d.y, p.z + delta.z});
}

Object::Pose Object::pose() const { return {position(), worldRotationZ(), worldScale()}; }

// Depth first: a match deep under the first child wins over a direct second child.
Object* Object::findChild(std::string_view childName) const {
  for (Object* c : children_) {
    if (c->name == childName) return c;
    if (Object* deeper = c->findChild(childName)) return deeper;
  }
  return nullptr;
}

float Object::opacity() const {
  if (sprite) return sprite->color.a;
  if (text) return text->color.a;
  if (image) return image->color.a;
  return 1;
}

// Writes all three, though opacity() reads only the first present.
void Object::setOpacity(float a) {
  if (sprite) sprite->color.a = a;
  if (text) text->color.a = a;
  if (image) image->color.a = a;
}

void Object::setVelocity(Vec2 v) {
  if (!body) return;
  body->velocity = v;
  physicsDirty |= kDirtyVelocity;
}

void Object::addForce(Vec2 f) {
  if (!body) return;
  pendingForce = pendingForce + f;
  physicsDirty |= kDirtyForce;
}

void Object::setGravityScale(float g) {
  if (!body) return;
  body->gravityScale = g;
  physicsDirty |= kDirtyGravity;
}

void Object::setColliderEnabled(bool on) {
  if (!collider) return;
  collider->enabled = on;
  physicsDirty |= kDirtyCollider;
}

void Object::setTrigger(bool trigger) {
  if (!collider) return;
  collider->trigger = trigger;
  physicsDirty |= kDirtyCollider;
}

void Object::setSliderValue(float v) {
  if (!slider) return;
  float lo = std::min(slider->min, slider->max), hi = std::max(slider->min, slider->max);
  // Rounded before clamping, so the range wins: with bounds 0 and 2.5, 2.7 becomes 3, then 2.5.
  if (slider->wholeNumbers) v = std::round(v);
  v = std::clamp(v, lo, hi);
  if (v == slider->value) return;
  // Stored before the bindings fire, so they read the new value, and setting it again from there
  // stops at the check above.
  slider->value = v;
  if (!slider->onValueChanged.empty()) world_->fireBindings(*this, slider->onValueChanged);
}

Behaviour* Object::behaviourWithOp(std::string_view op) const {
  for (auto& b : behaviours)
    if (b->type().op(op)) return b.get();
  return nullptr;
}

}  // namespace sv
