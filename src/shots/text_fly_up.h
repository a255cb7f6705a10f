#pragma once
// A floating text: it drifts away from where it appeared (up and to the left, or straight up or
// down) over 1.5 s and fades out over 2 s. Removing it is left to its template. One that would
// appear on top of another still floating starts a line higher, so a burst of awards stays
// readable instead of piling up.
#include "platform/scene/behaviour.h"

namespace sv {

class TEXT_FlyUp : public Behaviour {
 public:
  bool flyUp = false;
  bool flyDown = false;

  void start() override;

  static constexpr float kApartX = 1.2f;   // closer than this across ...
  static constexpr float kApartY = 0.45f;  // ... and this up or down is on top of it

  static void describe(Describer<TEXT_FlyUp>& d) {
    d.field("flyUp", &TEXT_FlyUp::flyUp).field("flyDown", &TEXT_FlyUp::flyDown);
  }

 private:
  bool placed_ = false;
};

}  // namespace sv
