#pragma once
// A floating text: it drifts away from where it appeared (up and to the left, or straight up or
// down) over 1.5 s and fades out over 2 s. Removing it is left to its template.
#include "platform/scene/behaviour.h"

namespace sv {

class TEXT_FlyUp : public Behaviour {
 public:
  bool flyUp = false;
  bool flyDown = false;

  void start() override;

  static void describe(Describer<TEXT_FlyUp>& d) {
    d.field("flyUp", &TEXT_FlyUp::flyUp).field("flyDown", &TEXT_FlyUp::flyDown);
  }
};

}  // namespace sv
