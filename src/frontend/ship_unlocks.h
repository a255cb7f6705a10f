#pragma once
// Ship unlocks and selection. Ship 0 is always open; ships 1 to 4 open on the selection screen
// once the best score has reached 500, 1000, 2500 and 5000, and the first run to reach each of
// those scores is told once that a new ship is unlocked. The chosen ship is stored for the
// stages under "ShipSlec".
#include <array>
#include <optional>

#include "platform/scene/behaviour.h"

namespace sv {

// The best score that opens a ship: 0 for ship 0, nothing for a ship the game does not have.
std::optional<int> shipUnlockScore(int ship);

class ShpUnlckManager : public Behaviour {
 public:
  ObjRef btn0, btn1, btn2, btn3;  // the lockable ship buttons, ships 1 to 4
  ObjRef cvr0, cvr1, cvr2, cvr3;  // their locks
  bool isShpSlecScrn = false;
  TemplateRef Txt_NewShpUnlcked;

  void start() override;
  void update() override;

  void SetActve();
  void ChkShpUnlck();
  void SelClass();
  void SelGalax();
  void SelFight();
  void SelGreenDea();
  void SelSpaceTa();
  void LockedTapped();  // a lock's button: the lock shakes and the hint says what opens it

  static void describe(Describer<ShpUnlckManager>& d) {
    d.field("btn0", &ShpUnlckManager::btn0)
        .field("btn1", &ShpUnlckManager::btn1)
        .field("btn2", &ShpUnlckManager::btn2)
        .field("btn3", &ShpUnlckManager::btn3)
        .field("cvr0", &ShpUnlckManager::cvr0)
        .field("cvr1", &ShpUnlckManager::cvr1)
        .field("cvr2", &ShpUnlckManager::cvr2)
        .field("cvr3", &ShpUnlckManager::cvr3)
        .field("isShpSlecScrn", &ShpUnlckManager::isShpSlecScrn)
        .field("Txt_NewShpUnlcked", &ShpUnlckManager::Txt_NewShpUnlcked)
        .op("SetActve", &ShpUnlckManager::SetActve)
        .op("ChkShpUnlck", &ShpUnlckManager::ChkShpUnlck)
        .op("SelClass", &ShpUnlckManager::SelClass)
        .op("SelGalax", &ShpUnlckManager::SelGalax)
        .op("SelFight", &ShpUnlckManager::SelFight)
        .op("SelGreenDea", &ShpUnlckManager::SelGreenDea)
        .op("SelSpaceTa", &ShpUnlckManager::SelSpaceTa)
        .op("LockedTapped", &ShpUnlckManager::LockedTapped);
  }

 private:
  void keepOne();
  Vec3 restOf(size_t lock, const Object& o);
  std::array<std::optional<Vec3>, 4> rests_{};
};

// The best score on the title screen, as a plain number.
class TitleTopScoreText : public Behaviour {
 public:
  void start() override;
  static void describe(Describer<TitleTopScoreText>&) {}
};

// The best score on the title screen as "Best : " and six digits.
class TiteScr_BstTxt : public Behaviour {
 public:
  void start() override;
  static void describe(Describer<TiteScr_BstTxt>&) {}
};

// Our own: marks the ship that "ShipSlec" names on the selection screen, so the player sees
// which one will fly.
class ShipPickMarker : public Behaviour {
 public:
  ObjList ships;  // the five ship buttons, ship 0 first
  ObjRef marker;  // follows the chosen ship
  void update() override;
  static void describe(Describer<ShipPickMarker>& d) {
    d.field("ships", &ShipPickMarker::ships).field("marker", &ShipPickMarker::marker);
  }
};

}  // namespace sv
