/*
 * Runs the multiplier as a two-state machine whose only measure of progress is the slider's own
 * value. Other code asks for a charge through plsMulti and can read multiIsAlve from the shared
 * state.
 */
#include "shots/multi_score_manager.h"

#include "core/shared_state.h"
#include "platform/game.h"

namespace sv {

float MultiScoreManager::Meter() const {
  // Without a slider this reads 0, so the multiplier cannot start.
  return sldeObject && sldeObject->slider ? sldeObject->slider->value : 0;
}

void MultiScoreManager::SetMeter(float v) {
  if (sldeObject) sldeObject->setSliderValue(v);
}

void MultiScoreManager::start() {
  if (TEXT_X3isAtive) TEXT_X3isAtive->setActive(false);
  // A charge request left from before stays: it charges on the first frame.
  shared(game()).MultiScoreManager.multiIsAlve = false;
  SetMeter(0);
}

void MultiScoreManager::update() {
  auto& st = shared(game()).MultiScoreManager;
  // Draining comes before charging, so a new charge is not reduced until the next frame.
  SetMeter(Meter() - game().time().deltaTime * kDrainPerSecond);
  if (st.plsMulti && !st.multiIsAlve) {
    st.plsMulti = false;
    SetMeter(Meter() + kCharge);
  }
  if (Meter() >= 1 && !st.multiIsAlve) {
    if (SFX_MultiIs) game().instantiate(SFX_MultiIs, SFX_MultiIs->root.position);
    if (TEXT_X3isAtive) TEXT_X3isAtive->setActive(true);
    st.multiIsAlve = true;
    thisTextX3Bon = TEXT_X3Bon ? game().instantiate(TEXT_X3Bon, {0, 1, 600}) : nullptr;
  }
  if (Meter() <= 0 && st.multiIsAlve) {
    st.multiIsAlve = false;
    if (TEXT_X3isAtive) TEXT_X3isAtive->setActive(false);
  }
}

}  // namespace sv
