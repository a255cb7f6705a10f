/*
 * Switches the collider off at start and on again through a delayed call; touching either side
 * bound destroys the object.
 */
#include "enemies/ufo_kill.h"

#include "core/tags.h"
#include "platform/game.h"

namespace sv {

void UFO_Kill::start() {
  object().setColliderEnabled(false);
  invoke("TnOnColl", kCollisionAfter);
}

void UFO_Kill::TnOnColl() { object().setColliderEnabled(true); }

void UFO_Kill::onTrigger(Object& other) {
  if (other.tag == tags::R_Bnd || other.tag == tags::L_Bnd) game().destroy(object());
}

}  // namespace sv
