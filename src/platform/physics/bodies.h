#pragma once
// The Box2D world and the bodies in it: dynamic bodies with their settings, static ones for
// fixed colliders, and the stand-ins of driven bodies that a dynamic one comes close to.
// Inside the physics part only.
#include <memory>
#include <vector>

#include "platform/physics/entry.h"

namespace sv::physics {

class Bodies : public b2ContactFilter {
 public:
  // A new, empty world; Box2D's contact begins go to `listener`.
  void reset(Vec2 gravity, b2ContactListener* listener);
  void setGravity(Vec2 g);
  Vec2 gravity() const { return gravity_; }
  int standIns() const { return standIns_; }

  void makeBody(Entry& e, b2BodyType type);
  void dropBody(Entry& e);
  void rebuildFixture(Entry& e);
  // The dynamic body's settings, as the object has them now.
  void fitDynamic(Entry& e, const Object& o, bool fresh, bool reshaped);
  // A stand-in that does not move on its own sleeps: then it costs Box2D no island of its own.
  // The dynamic body next to it is awake, so their contact is still looked at every step, and a
  // solid one touching it wakes it into its island.
  static void rest(Entry& e);
  // Makes or drops the stand-ins of the queued driven entries, as they need them now.
  void updateStandIns(std::vector<Entry*>& queue);

  // A force acts during the next step only.
  void applyForce(Entry& e, Vec2 f);
  void step(float dt);
  // Copies the step's outcome back into the objects.
  static void writeBack(Entry& e, float h);

  // Box2D pairs up fixtures when one of the two is dynamic; of those it keeps the ones with a
  // real dynamic body. A stand-in meeting a fixed collider or another stand-in is ours.
  bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override;

 private:
  void setMass(Entry& e, float mass, bool fixedRotation);
  void makeStandIn(Entry& e);

  std::unique_ptr<b2World> world_;
  Vec2 gravity_;
  int standIns_ = 0;
  bool forced_ = false;  // a force was applied since the last step
};

}  // namespace sv::physics
