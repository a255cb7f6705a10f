/*
 * Adds the enemy behaviours to the given registry, each under a string spelled exactly like its
 * class. The string is separate from the type, so renaming a class leaves its registered name as
 * it was.
 */
#include "core/register_all.h"
#include "enemies/ali_anim4.h"
#include "enemies/alien_animate.h"
#include "enemies/aln_fre.h"
#include "enemies/aln_wve_man.h"
#include "enemies/boss_mgr.h"
#include "enemies/bse_ctrl.h"
#include "enemies/enmy_ctrler.h"
#include "enemies/flying_saucer.h"
#include "enemies/pigtron.h"
#include "enemies/set_trigger.h"
#include "enemies/ufo_kill.h"

namespace sv {

void registerEnemies(Registry& reg) {
  reg.add<AlnWveMan>("AlnWveMan");
  reg.add<AlienAnimate>("AlienAnimate");
  reg.add<AliAnim4>("AliAnim4");
  reg.add<Aln_Fre>("Aln_Fre");
  reg.add<bseCtrl>("bseCtrl");
  reg.add<FlyingSaucer>("FlyingSaucer");
  reg.add<UFO_Kill>("UFO_Kill");
  reg.add<EnmyCtrler>("EnmyCtrler");
  reg.add<setTrigger>("setTrigger");
  reg.add<Pigtron>("Pigtron");
  reg.add<Boss_Mgr>("Boss_Mgr");
  // No header here bears this name; the class comes in with one of the others.
  reg.add<TrailObj>("TrailObj");
}

}  // namespace sv
