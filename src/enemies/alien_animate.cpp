#include "enemies/alien_animate.h"

#include "core/shared_state.h"
#include "platform/game.h"

namespace sv {

void AlienAnimate::start() {
  setUpCommon();
  // The art is drawn white; stage aliens of this kind are shown yellow. Title aliens keep
  // their authored colour.
  if (!isTitAln && sptren) sptren->color = {1, 0.92156863f, 0.015686275f, 1};
  nxtFreTme = game().random().range(0.f, shared(game()).AlnWveMan.St_FreSped);
}

void AlienAnimate::chgSprit() {
  if (!sptren) return;
  sptren->picture = sptren->picture == Al_Img ? st_Img : Al_Img;
}

}  // namespace sv
