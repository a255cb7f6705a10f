/*
 * Runs the shield bubble on two shared flags: SW_Shd requests a shield, and Shld_IsAct, set by
 * RunShield and cleared by the delayed TnOfShld, makes update hold further requests back.
 */
#include "player/sw_shield.h"

#include "core/shared_state.h"
#include "platform/game.h"

namespace sv {

void SW_Shield::start() {
  if (!isRspnChpr) {
    if (object().sprite) object().sprite->enabled = false;
    return;
  }
  RunShield(kShortShrinkAfter, kShortEnd);
}

void SW_Shield::update() {
  auto& app = shared(game()).AppManager;
  auto& ship = shared(game()).Plyer_Contrl;
  // A shield pickup asks for the long shield; like any request it waits while a shield runs.
  if (ship.SW_SH_Trigger && !app.Shld_IsAct) {
    ship.SW_SH_Trigger = false;
    app.SW_Shd = true;
  }
  // Tested after the pickup step, so a pickup accepted above starts its shield in the same frame.
  if (app.SW_Shd && !app.Shld_IsAct) RunShield(kLongShrinkAfter, kLongEnd);
}

void SW_Shield::RunShield(float shrinkAfter, float endAfter) {
  Object& o = object();
  TweenSet& tw = game().tweens();
  tw.scaleTo(o, {0.2f, 0.3f, {}}, {.duration = 0, .ease = Ease::Linear});
  // The shrink lasts 2 s, so it finishes as endAfter falls due: 1 + 2 = 3, 4 + 2 = 6.
  tw.scaleTo(o, {0.0f, 0.0f, {}}, {.duration = 2, .delay = shrinkAfter, .ease = Ease::Linear});
  auto& app = shared(game()).AppManager;
  app.SW_Shd = false;
  app.Shld_IsAct = true;
  if (o.sprite) o.sprite->enabled = true;
  if (SFX_ShldAve) game().instantiate(SFX_ShldAve, SFX_ShldAve->root.position);
  invoke("TnOfShld", endAfter);
}

void SW_Shield::TnOfShld() {
  game().tweens().stopAll(object());
  if (object().sprite) object().sprite->enabled = false;
  shared(game()).AppManager.Shld_IsAct = false;
}

}  // namespace sv
