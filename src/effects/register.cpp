/*
 * Ties each effect type to the string it is known by in the registry, with one add call per type.
 */
#include "core/register_all.h"
#include "effects/helpers.h"
#include "effects/motion_effects.h"

namespace sv {

// My_AutoMve and My_AtoMve are separate types whose names differ by one letter: the first moves
// its object, the second starts nothing.
void registerEffects(Registry& reg) {
  reg.add<MyAutoMoveScript>("MyAutoMoveScript");
  reg.add<My_AutoMve>("My_AutoMve");
  reg.add<MyAutoShakeScript>("MyAutoShakeScript");
  reg.add<My_GenRot>("My_GenRot");
  reg.add<PingPongScale>("PingPongScale");
  reg.add<Effect_Throb>("Effect_Throb");
  reg.add<TitleTxtMve>("TitleTxtMve");
  reg.add<BGmve>("BGmve");
  reg.add<BrdrRot>("BrdrRot");
  reg.add<MyFaScript>("MyFaScript");
  reg.add<AutoDelete>("AutoDelete");
  reg.add<MyDelete>("MyDelete");
  reg.add<ColorLp>("ColorLp");
  reg.add<BG_Resize>("BG_Resize");
  reg.add<MM_Alien>("MM_Alien");
  reg.add<My_AtoMve>("My_AtoMve");
}

}  // namespace sv
