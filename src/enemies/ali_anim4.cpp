#include "enemies/ali_anim4.h"

namespace sv {

void AliAnim4::start() { setUpCommon(); }

void AliAnim4::chgSprit() {
  if (!sptren) return;
  Picture& p = sptren->picture;
  // A picture that is none of the four (set from outside) is left alone.
  if (p == Img_0)
    p = Img_1;
  else if (p == Img_1)
    p = Img_2;
  else if (p == Img_2)
    p = Img_3;
  else if (p == Img_3)
    p = Img_0;
}

}  // namespace sv
