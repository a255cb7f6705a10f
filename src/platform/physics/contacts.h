#pragma once
// The contacts that begin in one step, Box2D's and ours: written down while the step runs and
// handed out after it, in the objects' creation order, however they were found. Inside the
// physics part only.
#include <functional>
#include <vector>

#include "platform/physics/entry.h"
#include "platform/physics/physics.h"

namespace sv::physics {

class Contacts : public b2ContactListener {
 public:
  Contacts();

  void clear();  // forgets the step's begins (a new step, a new world)
  // One of our own pairs began to touch.
  void begin(const Entry* a, const Entry* b, bool trigger) { begun_.push_back({a, b, trigger}); }
  // Box2D calls this inside its step: only write down what happened.
  void BeginContact(b2Contact* c) override;
  // Sorts the begins, hands them to onStep and forgets them. The handlers may add and remove
  // objects, even start a new world: they read a list of their own.
  void handOut(const std::function<void(const std::vector<ContactBegin>&)>& onStep);

 private:
  struct Begin {
    const Entry* a;
    const Entry* b;
    bool trigger;
  };
  std::vector<Begin> begun_;  // this step's contact begins, ours and Box2D's
  std::vector<ContactBegin> contacts_, handedOut_;
};

}  // namespace sv::physics
