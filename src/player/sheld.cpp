/*
 * Schedules a shield's whole life up front in awake, with timed fades and delayed calls by name.
 */
#include "player/sheld.h"

#include "platform/game.h"

namespace sv {

void Sheld::awake() {
  Object& o = object();
  TweenSet& tw = game().tweens();
  if (!isSWsheld) {
    tw.fadeTo(o, 0, {.duration = 1, .delay = 2, .ease = Ease::Linear});
    game().destroy(o, 3);
    invoke("SFX", 2);
    return;
  }
  tw.fadeTo(o, 1, {.duration = 0, .ease = Ease::Linear});
  invoke("SFX", 10);
  // The dimming ends at 10 + 1 = 11 s, so the switch-off comes just after it.
  invoke("SetInactive", 11.1f);
  tw.fadeTo(o, 0.8f, {.duration = 1, .delay = 10, .ease = Ease::Linear});
}

void Sheld::SFX() {
  if (SFX_SheldDown) game().instantiate(SFX_SheldDown, SFX_SheldDown->root.position);
}

void Sheld::SetInactive() { object().setActive(false); }

}  // namespace sv
