#pragma once
// The on-screen movement and fire buttons. They only turn presses into shared flags; the ship
// reads those flags every frame.
#include "platform/scene/behaviour.h"

namespace sv {

class CtrlButtons : public Behaviour {
 public:
  void LftDwn();
  void LftUp();
  void RgtDwn();
  void RgtUp();
  void Fyre();

  static void describe(Describer<CtrlButtons>& d) {
    d.op("LftDwn", &CtrlButtons::LftDwn)
        .op("LftUp", &CtrlButtons::LftUp)
        .op("RgtDwn", &CtrlButtons::RgtDwn)
        .op("RgtUp", &CtrlButtons::RgtUp)
        .op("Fyre", &CtrlButtons::Fyre);
  }
};

}  // namespace sv
