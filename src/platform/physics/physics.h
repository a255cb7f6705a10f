#pragma once
// The physics part owns the 2D world: Box2D for what is dynamic (bodies.h), our own
// sort-and-sweep for the bodies the game drives (sweep.h), and the contacts of each step
// (contacts.h); physics.cpp ties them into steps. On scene; the only part that sees Box2D.
//
// The 2D physics world, on Box2D. Objects with a rigid body or a box collider take part.
// Contacts are recorded during a step and handed out after it; the world is never changed
// inside Box2D's callbacks.
#include <functional>
#include <memory>
#include <vector>

#include "platform/scene/object.h"

namespace sv {

struct ContactBegin {
  ObjRef a, b;
  bool trigger;  // one of the two colliders is a trigger area
};

class Physics {
 public:
  Physics();
  ~Physics();
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  Vec2 gravity{0, -9.81f};
  float fixedStep = 0.01f;  // seconds of scaled time per step
  int maxStepsPerFrame = 8;

  void add(Object& o);     // when an object with a body or collider is created
  void remove(Object& o);  // when it is removed at the end of a frame

  // Runs the steps due on scaled time; after each step calls onStep with that step's contact
  // begins. Returns the number of steps run.
  int advance(float scaledDt, const std::function<void(const std::vector<ContactBegin>&)>& onStep);
  void step(const std::function<void(const std::vector<ContactBegin>&)>& onStep);  // one step
  void clear();  // forget everything (a new world)
  size_t bodyCount() const;
  // Scaled time not yet stepped: part of what a replay must start from.
  float pendingTime() const { return accumulator_; }
  void setPendingTime(float t) { accumulator_ = t; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  float accumulator_ = 0;
};

}  // namespace sv
