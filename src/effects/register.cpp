#include "core/register_all.h"
#include "effects/helpers.h"
#include "effects/motion_effects.h"

namespace sv {

void registerEffects(Registry& reg) {
  reg.add<MyAutoMoveScript>("MyAutoMoveScript");    // moves by a vector, once
  reg.add<My_AutoMve>("My_AutoMve");                // moves by an amount, once or back and forth
  reg.add<MyAutoShakeScript>("MyAutoShakeScript");  // shakes sideways
  reg.add<My_GenRot>("My_GenRot");                  // swings slowly to and fro
  reg.add<PingPongScale>("PingPongScale");          // grows and shrinks for ever
  reg.add<Effect_Throb>("Effect_Throb");            // throbs
  reg.add<TitleTxtMve>("TitleTxtMve");              // a title text sliding into place
  reg.add<BGmve>("BGmve");                          // a drifting background
  reg.add<BrdrRot>("BrdrRot");                      // a spinning border
  reg.add<MyFaScript>("MyFaScript");                // fades out (and back in on the splash)
  reg.add<AutoDelete>("AutoDelete");                // removes its object after a time
  reg.add<MyDelete>("MyDelete");    // removes its object after a time, or when called
  reg.add<ColorLp>("ColorLp");      // pulses its colour between two
  reg.add<BG_Resize>("BG_Resize");  // fits a background between four markers
  reg.add<MM_Alien>("MM_Alien");    // a menu picture blinking between two images
  reg.add<My_AtoMve>("My_AtoMve");  // does nothing
}

}  // namespace sv
