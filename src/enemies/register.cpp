#include "core/register_all.h"
#include "enemies/ali_anim4.h"
#include "enemies/alien_animate.h"
#include "enemies/aln_fre.h"
#include "enemies/aln_wve_man.h"
#include "enemies/bse_ctrl.h"

namespace sv {

void registerEnemies(Registry& reg) {
  reg.add<AlnWveMan>("AlnWveMan");
  reg.add<AlienAnimate>("AlienAnimate");
  reg.add<AliAnim4>("AliAnim4");
  reg.add<Aln_Fre>("Aln_Fre");
  reg.add<bseCtrl>("bseCtrl");
}

}  // namespace sv
