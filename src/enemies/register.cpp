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
  reg.add<AlnWveMan>("AlnWveMan");        // the alien wave: slides it in, sweeps and steps it down,
                                          // raises the stage clear
  reg.add<AlienAnimate>("AlienAnimate");  // an alien with two animation frames
  reg.add<AliAnim4>("AliAnim4");          // an alien with four animation frames
  reg.add<Aln_Fre>("Aln_Fre");            // an enemy bullet (aliens and the boss)
  reg.add<bseCtrl>("bseCtrl");            // lays the four bases out when a stage begins
  reg.add<FlyingSaucer>("FlyingSaucer");  // the saucer spawner (every 15 s of play)
  reg.add<UFO_Kill>("UFO_Kill");          // on a saucer: its collisions and its end at a side bound
  reg.add<EnmyCtrler>("EnmyCtrler");      // the roaming enemy
  reg.add<setTrigger>("setTrigger");      // turns its collider into a trigger area after 2 s
  reg.add<Pigtron>("Pigtron");            // the boss
  reg.add<Boss_Mgr>("Boss_Mgr");          // the path rider
  reg.add<TrailObj>("TrailObj");          // the path rider's trail emitter
}

}  // namespace sv
