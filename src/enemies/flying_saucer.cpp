/*
 * Time counts only while the shared inPly flag is set; each full count picks a side at random and
 * spawns there. The timer is reset before the spawn, so a missing marker or template costs that
 * whole turn.
 */
#include "enemies/flying_saucer.h"

#include "core/shared_state.h"
#include "platform/game.h"

namespace sv {

void FlyingSaucer::update() {
  if (!shared(game()).AppManager.inPly) return;
  tmr += game().time().deltaTime;
  if (tmr < kEvery) return;
  tmr = 0;
  rndomSpn = game().random().range(0, 2);
  SpnFlyingSaucer();
}

void FlyingSaucer::SpnFlyingSaucer() {
  const ObjRef& from = rndomSpn == 0 ? spn_L : spn_R;
  if (!from || !prf_FlyingSaucer) return;
  const Vec3 at = from->position();
  thisFlyingSaucer = game().instantiate(prf_FlyingSaucer, {at.x, at.y, kDepth});
  rb = thisFlyingSaucer;
  if (!rb) return;
  const Vec2 push = object().right() * (rndomSpn == 0 ? sped : -sped);
  rb->addForce(push);
}

}  // namespace sv
