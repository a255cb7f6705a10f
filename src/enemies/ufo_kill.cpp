/*
 * Either side bound removes the saucer, so one check serves flights from the left and from the
 * right.
 */
#include "enemies/ufo_kill.h"

#include "platform/game.h"

namespace sv {

void UFO_Kill::start() {
  object().setColliderEnabled(false);
  invoke("TnOnColl", kCollisionAfter);
}

void UFO_Kill::TnOnColl() { object().setColliderEnabled(true); }

void UFO_Kill::onTrigger(Object& other) {
  if (other.tag == "R_Bnd" || other.tag == "L_Bnd") game().destroy(object());
}

}  // namespace sv
