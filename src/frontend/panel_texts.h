#pragma once
// Texts of the title's cards that depend on this machine: the how-to-play card names the keys
// the player has bound, and the privacy statement names the data folder in use.
#include "platform/scene/behaviour.h"

namespace sv {

class Bindings;

// On the how-to-play card: writes the bound keys into its move, fire and pause lines.
class HowToPlayKeys : public Behaviour {
 public:
  ObjRef moveText, fireText, pauseText;

  void start() override;

  static void describe(Describer<HowToPlayKeys>& d) {
    d.field("moveText", &HowToPlayKeys::moveText)
        .field("fireText", &HowToPlayKeys::fireText)
        .field("pauseText", &HowToPlayKeys::pauseText);
  }
};

// The card's three lines for these bindings (move, fire, pause), as the card shows them.
struct HowToPlayLines {
  std::string move, fire, pause;
};
HowToPlayLines howToPlayLines(const Bindings& b);

// On the privacy statement: writes where this game keeps its files into folderText.
class PrivacyFolder : public Behaviour {
 public:
  ObjRef folderText;

  void start() override;

  static void describe(Describer<PrivacyFolder>& d) {
    d.field("folderText", &PrivacyFolder::folderText);
  }
};

}  // namespace sv
