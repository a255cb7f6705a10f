/*
 * Finds a free height for a floating text, then hands its fade and drift to tweens, all within
 * start().
 */
#include "shots/text_fly_up.h"

#include <cmath>

#include "platform/game.h"

namespace sv {

void TEXT_FlyUp::start() {
  Object& o = object();
  Vec3 at = o.position();
  // Each rise needs a fresh scan: with a text at 0.2, starting at 0 moves to 0.45, still too
  // close, then to 0.9. Eight rises, 3.6 units, are the limit.
  for (int line = 0; line < 8; ++line) {
    bool onTop = false;
    for (const auto& sp : game().objects()) {
      const Object& q = *sp;
      if (&q == &o || q.destroyed() || !q.activeInHierarchy()) continue;
      const TEXT_FlyUp* other = q.get<TEXT_FlyUp>();
      if (!other || !other->placed_) continue;
      const Vec3 p = q.position();
      if (std::fabs(p.x - at.x) < kApartX && std::fabs(p.y - at.y) < kApartY) {
        onTop = true;
        break;
      }
    }
    if (!onTop) break;
    at.y += kApartY;
  }
  o.setPosition(at);
  placed_ = true;
  TweenSet& tw = game().tweens();
  tw.fadeTo(o, 0, {.duration = 2, .ease = Ease::Linear});
  const TweenParams move{.duration = 1.5f, .ease = Ease::Linear};
  if (!flyUp && !flyDown) tw.moveBy(o, {-1.5f, 1.5f, {}}, move);
  if (flyUp) tw.moveBy(o, {{}, 2.0f, {}}, move);
  if (flyDown) tw.moveBy(o, {{}, -2.0f, {}}, move);
}

}  // namespace sv
