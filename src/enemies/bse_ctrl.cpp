#include "enemies/bse_ctrl.h"

#include <optional>

#include "core/tags.h"
#include "platform/game.h"

namespace sv {

void bseCtrl::start() {
  L_Bnd = game().findWithTag(tags::L_Bnd);
  R_Bnd = game().findWithTag(tags::R_Bnd);
  // Without both bounds or the height marker there is no row to lay out: the bases stay
  // where they were authored.
  if (!L_Bnd || !R_Bnd || !posit0) return;

  bndDiff = (R_Bnd->position().x - L_Bnd->position().x) * 0.25f;
  const float height = posit0->position().y + yOffst;

  // Every target is worked out before any base moves (the moves land after this step), so
  // each base goes one spacing to the right of where its left-hand neighbour was authored.
  const ObjRef bases[] = {bse0, bse1, bse2, bse3};
  std::optional<float> from = L_Bnd->position().x;
  for (const ObjRef& b : bases) {
    if (b && from)
      game().tweens().moveTo(*b.get(), {.x = *from + bndDiff, .y = height},
                             {.duration = 0, .ease = Ease::Linear});
    // A base missing from the scene gives its right-hand neighbour nothing to go by.
    from = b ? std::optional<float>(b->position().x) : std::nullopt;
  }
}

}  // namespace sv
