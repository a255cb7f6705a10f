#include "player/ctrl_buttons.h"

#include "core/shared_state.h"

namespace sv {

// One direction at a time: pressing a button cancels the other, and letting go of either
// stops the ship, even if the other is still held down.
void CtrlButtons::LftDwn() {
  auto& c = shared(game()).CtrlButtons;
  c.MveLft = true;
  c.MveRght = false;
}

void CtrlButtons::LftUp() {
  auto& c = shared(game()).CtrlButtons;
  c.MveLft = false;
  c.MveRght = false;
}

void CtrlButtons::RgtDwn() {
  auto& c = shared(game()).CtrlButtons;
  c.MveLft = false;
  c.MveRght = true;
}

void CtrlButtons::RgtUp() {
  auto& c = shared(game()).CtrlButtons;
  c.MveLft = false;
  c.MveRght = false;
}

// The press waits until the ship is able to fire; the ship clears it when it does.
void CtrlButtons::Fyre() { shared(game()).CtrlButtons.Fre = true; }

}  // namespace sv
