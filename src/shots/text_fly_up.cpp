#include "shots/text_fly_up.h"

#include "platform/game.h"

namespace sv {

void TEXT_FlyUp::start() {
  Object& o = object();
  TweenSet& tw = game().tweens();
  tw.fadeTo(o, 0, {.duration = 2, .ease = Ease::Linear});
  const TweenParams move{.duration = 1.5f, .ease = Ease::Linear};
  if (!flyUp && !flyDown) tw.moveBy(o, {-1.5f, 1.5f, {}}, move);
  if (flyUp) tw.moveBy(o, {{}, 2.0f, {}}, move);
  if (flyDown) tw.moveBy(o, {{}, -2.0f, {}}, move);
}

}  // namespace sv
