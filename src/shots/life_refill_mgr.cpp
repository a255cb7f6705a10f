/*
 * Turns the shared point sum into extra lives. update() waits for the ChkLifeRefillVal flag and
 * clears it before checking; a full sum is zeroed and AddExLfe raised as the signal to grant the
 * life.
 */
#include "shots/life_refill_mgr.h"

#include "core/shared_state.h"
#include "core/tags.h"
#include "platform/game.h"

namespace sv {

void LifeRefillMgr::start() {
  auto& st = shared(game()).LifeRefillMgr;
  st.AddExLfe = false;
  st.ChkLifeRefillVal = false;
  if (isFstStg) st.LfeRefillVal = 0;
  ChkRefillVal();
}

void LifeRefillMgr::update() {
  auto& st = shared(game()).LifeRefillMgr;
  if (!st.ChkLifeRefillVal) return;
  st.ChkLifeRefillVal = false;
  ChkRefillVal();
}

void LifeRefillMgr::ChkRefillVal() {
  auto& s = shared(game());
  // With 4 or more lives the sum stays as it is, neither shown nor spent.
  if (s.AppManager.STA_lfeCnt > kMaxLivesCounting) return;
  auto& st = s.LifeRefillMgr;
  Object* meter = thisSlder.get();
  if (meter) meter->setSliderValue(static_cast<float>(st.LfeRefillVal));
  // Without a meter the sum itself decides, so a stage without one still grants its lives.
  const float shown =
      meter && meter->slider ? meter->slider->value : static_cast<float>(st.LfeRefillVal);
  if (shown < kLifeAt) return;
  // Points beyond the threshold are dropped: 320 restarts at 0, not 20.
  st.LfeRefillVal = 0;
  if (meter) meter->setSliderValue(0);
  st.AddExLfe = true;
  Object* ship = game().findWithTag(tags::Player);
  if (ship && Prf_Txt_ExLfe) game().instantiate(Prf_Txt_ExLfe, ship->position());
}

}  // namespace sv
