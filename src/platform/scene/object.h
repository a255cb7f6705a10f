#pragma once
// The scene part owns objects, their components and behaviours (and how behaviours and
// components describe their fields), the clock, timed calls, random numbers and picture names.
// It sits on the store part (for the log) only and reaches the game through World (world.h).
//
// A scene object: a name, a tag, shown/hidden, a transform in a hierarchy, optional
// components and any number of behaviours.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/components.h"
#include "platform/scene/math.h"
#include "platform/scene/world.h"

namespace sv {

class Behaviour;
class Game;
class PathFollower;
class Object;
class World;
class Physics;
namespace physics {
// The head of the physics world's entry for an object: the object while it lives. An object
// freed while it still has an entry clears it, so the world's step finds out without asking
// the object's life (a load from elsewhere in memory for every entry, every step).
struct EntryHead {
  Object* live = nullptr;
};
}  // namespace physics

// A reference to an object that knows when the object is gone. get() returns nullptr once the
// object has been removed (an object destroyed during a frame stays readable until the frame ends).
class ObjRef {
 public:
  ObjRef() = default;
  ObjRef(Object* o);  // NOLINT: implicit on purpose, so fields can be assigned from lookups
  // Asked many times a frame (every physics entry, every contact): kept inline.
  Object* get() const { return life_.expired() ? nullptr : ptr_; }
  Object* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    life_.reset();
    ptr_ = nullptr;
  }

 private:
  Object* ptr_ = nullptr;
  std::weak_ptr<bool> life_;
};

// An object's behaviours, in the order they were added (they are never taken away). It notes
// which of them have per-frame and late steps of their own, so that the frame calls those alone
// without looking at the others; the first with a per-frame step makes the object one of those
// whose per-frame steps the world runs.
class Behaviours {
 public:
  using List = std::vector<std::unique_ptr<Behaviour>>;
  explicit Behaviours(Object& owner);
  ~Behaviours();
  Behaviours(const Behaviours&) = delete;
  Behaviours& operator=(const Behaviours&) = delete;
  void push_back(std::unique_ptr<Behaviour> b);
  bool empty() const { return list_.empty(); }
  size_t size() const { return list_.size(); }
  const std::unique_ptr<Behaviour>& operator[](size_t i) const { return list_[i]; }
  List::const_iterator begin() const { return list_.begin(); }
  List::const_iterator end() const { return list_.end(); }
  // Whether the k-th has a per-frame (late) step of its own, and whether any has.
  bool updates(size_t k) const { return updates_ >> bitOf(k) & 1; }
  bool lateUpdates(size_t k) const { return lateUpdates_ >> bitOf(k) & 1; }
  bool anyUpdates() const { return updates_ != 0; }
  bool anyLateUpdates() const { return lateUpdates_ != 0; }

 private:
  // One bit for each of the first 63; the last bit stands for all the others, taken to have both.
  static constexpr size_t kNoted = 63;
  static size_t bitOf(size_t k) { return k < kNoted ? k : kNoted; }
  Object* owner_;
  List list_;
  uint64_t updates_ = 0, lateUpdates_ = 0;
};

class Object {
 public:
  explicit Object(World& world, std::string name = {});
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Game& game() const { return world_->game(); }
  World& world() const { return *world_; }
  uint32_t id() const { return id_; }

  std::string name;
  std::string tag;

  // Shown/hidden. A hidden object (or one under a hidden parent) runs no behaviour, takes part
  // in no physics and is not drawn.
  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const {
    for (const Object* o = this; o; o = o->parent_)
      if (!o->active_) return false;
    return true;
  }
  void setActive(bool on);

  // Transform. Local values are relative to the parent; rotation is Euler degrees.
  Vec3 localPosition;
  Vec3 localEuler;
  Vec3 localScale{1, 1, 1};

  // What the physics step and the frame's loops read of every object, every step, comes right
  // after the transform: two cache lines in all, not one in each corner of the object.
  std::optional<RigidBody> body;
  std::optional<BoxCollider> collider;

 private:
  // What the physics controls below asked of the physics world for its next step, which takes
  // them up and clears them: the force to apply, and which settings changed (bits of
  // PhysicsDirty). Only the object and the physics world write them.
  Vec2 pendingForce;
  uint32_t physicsDirty = 0;
  bool active_ = true;
  bool destroyed_ = false;
  bool keep_ = false;
  bool started_ = false;
  Object* parent_ = nullptr;

 public:
  Object* parent() const { return parent_; }
  const std::vector<Object*>& children() const { return children_; }
  void setParent(Object* p);  // keeps the local transform
  // World position (at the top of a tree, the local one: inlined, as the frame asks it often).
  Vec3 position() const { return parent_ ? positionInParent() : localPosition; }
  void setPosition(Vec3 world);
  float worldRotationZ() const {  // degrees
    float r = 0;
    for (const Object* o = this; o; o = o->parent_) r += o->localEuler.z;
    return r;
  }
  Vec3 worldScale() const {
    Vec3 s{1, 1, 1};
    for (const Object* o = this; o; o = o->parent_) {
      s.x *= o->localScale.x;
      s.y *= o->localScale.y;
      s.z *= o->localScale.z;
    }
    return s;
  }
  Vec2 up() const;     // unit vector of the object's own y axis in the world
  Vec2 right() const;  // unit vector of its own x axis
  Vec2 left() const { return right() * -1.0f; }
  void translate(Vec3 delta);                           // along the object's own axes
  Object* findChild(std::string_view childName) const;  // searches the whole subtree

  // Where the object is, for drawing: the world position, the turn about z and the scale. The
  // window has the game keep each shown object's pose before every frame, and drawing blends it
  // into the pose now (Game::drawPose); markJump() says the object was put where it is, so it
  // is drawn there, not on its way.
  struct Pose {
    Vec3 position;
    float rotationZ = 0;  // degrees
    Vec3 scale{1, 1, 1};
  };
  Pose pose() const;
  void markJump() { poseMark_ = 0; }
  // The pose last kept, and the game's mark for that keeping (0: none kept).
  const Pose& keptPose() const { return keptPose_; }
  uint64_t keptPoseMark() const { return poseMark_; }
  void keepPose(uint64_t mark) {
    keptPose_ = pose();
    poseMark_ = mark;
  }

  // Components.
  std::optional<Sprite> sprite;
  // Behaviours (declared here, right after the sprite and its animation: the frame's late steps
  // look at both of every object).
  Behaviours behaviours{*this};
  std::optional<Text> text;
  std::optional<Image> image;
  std::optional<Slider> slider;
  std::optional<Button> button;
  std::optional<Sound> sound;
  // (body and collider: with the transform, above)

 private:
  // Held shared so that the scene part can drop an object without knowing the motion part's
  // follower type: the deleter is the one given where the follower was made.
  std::shared_ptr<PathFollower> path_;

 public:
  // The path it rides, if any (the motion part's; the world moves its riders every frame).
  PathFollower* path() const { return path_.get(); }
  void setPath(std::shared_ptr<PathFollower> p);

  // The drawing opacity: of the sprite, else the text, else the image (1 when none).
  float opacity() const;
  void setOpacity(float a);

  // Physics controls (the physics world picks the changes up before its next step).
  void setVelocity(Vec2 v);
  void addForce(Vec2 f);                             // acts during the next physics step only
  Vec2 queuedForce() const { return pendingForce; }  // what addForce() left for that step
  void setGravityScale(float g);
  void setColliderEnabled(bool on);
  void setTrigger(bool trigger);

  // Slider value, clamped to its range and rounded when whole; fires onValueChanged on change.
  void setSliderValue(float v);

  // Behaviours (above).
  template <class T>
  T* get() const {
    for (auto& b : behaviours)
      if (auto* t = dynamic_cast<T*>(b.get())) return t;
    return nullptr;
  }
  Behaviour* behaviourWithOp(std::string_view op) const;

  // The object's bytes from its transform to its parent link: all that the physics world reads
  // of the object itself. While they are the same to the bit, so is what the world makes of them.
  const unsigned char* physicsBytes() const {
    return reinterpret_cast<const unsigned char*>(&localPosition);
  }
  static constexpr size_t physicsByteCount();

  // Engine bookkeeping.
  bool destroyed() const { return destroyed_; }
  bool keptAcrossLoads() const { return keep_; }
  // Whether the physics world holds an entry for the object (its own, set by it alone).
  bool inPhysics() const { return physicsEntry_ != nullptr; }
  uint64_t order = 0;  // creation order, for stable drawing and deterministic iteration

 private:
  friend class Game;
  friend class ObjRef;
  friend class Physics;  // the entry, the force and the changes it takes up
  Vec3 positionInParent() const;
  physics::EntryHead* physicsEntry_ = nullptr;
  World* world_;
  uint32_t id_ = 0;
  std::vector<Object*> children_;
  Pose keptPose_;
  uint64_t poseMark_ = 0;
  std::shared_ptr<bool> life_;
};

// (offsetof on a class with private members: both compilers the game is built with give it.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t Object::physicsByteCount() {
  return offsetof(Object, parent_) + sizeof(Object*) - offsetof(Object, localPosition);
}
#pragma GCC diagnostic pop

enum PhysicsDirty : uint32_t {
  kDirtyVelocity = 1,
  kDirtyGravity = 2,
  kDirtyCollider = 4,
  kDirtyForce = 8,
};

}  // namespace sv
