#include "frontend/ship_unlocks.h"

#include <array>
#include <string>
#include <string_view>

#include "core/format.h"
#include "core/prefs.h"
#include "core/shared_state.h"
#include "platform/game.h"

namespace sv {

namespace {

struct Row {
  int threshold;
  ObjRef ShpUnlckManager::*button;
  ObjRef ShpUnlckManager::*cover;
  std::string_view marker;
};

constexpr std::array<Row, 4> kRows{{
    {500, &ShpUnlckManager::btn0, &ShpUnlckManager::cvr0, keys::Shp1Unlck},
    {1000, &ShpUnlckManager::btn1, &ShpUnlckManager::cvr1, keys::Shp2Unlck},
    {2500, &ShpUnlckManager::btn2, &ShpUnlckManager::cvr2, keys::Shp3Unlck},
    {5000, &ShpUnlckManager::btn3, &ShpUnlckManager::cvr3, keys::Shp4Unlck},
}};

void setInteractable(const ObjRef& o, bool on) {
  if (o && o->button) o->button->interactable = on;
}

}  // namespace

std::optional<int> shipUnlockScore(int ship) {
  if (ship == 0) return 0;
  if (ship < 0 || ship > static_cast<int>(kRows.size())) return std::nullopt;
  return kRows[static_cast<size_t>(ship - 1)].threshold;
}

void ShpUnlckManager::start() {
  keepOne();
  shared(game()).ShpUnlckManager.chkShipUnlcked = false;
  if (!isShpSlecScrn) return;
  for (const Row& r : kRows) setInteractable(this->*r.button, false);
  SetActve();
}

// The watcher has to outlive its scene so that a run's score is checked in every stage. One
// kept watcher does that job; keeping one more per scene load would pile up objects for as long
// as the game runs, so a later one lives only as long as its own scene.
void ShpUnlckManager::keepOne() {
  for (const auto& o : game().objects()) {
    if (o.get() == &object() || o->destroyed() || !o->keptAcrossLoads()) continue;
    if (o->get<ShpUnlckManager>()) return;
  }
  game().keepAcrossLoads(object());
}

void ShpUnlckManager::update() {
  auto& flag = shared(game()).ShpUnlckManager.chkShipUnlcked;
  if (!flag) return;
  flag = false;
  ChkShpUnlck();
}

void ShpUnlckManager::SetActve() {
  for (const Row& r : kRows) {
    if (prefs(game()).topScore() < r.threshold) continue;
    setInteractable(this->*r.button, true);
    if (const ObjRef& c = this->*r.cover) c->setActive(false);
  }
}

void ShpUnlckManager::ChkShpUnlck() {
  auto& st = shared(game());
  // A demo unlocks nothing, so it must not say so.
  if (st.demo) return;
  const int32_t score = st.UI_TextManager.presScre;
  for (const Row& r : kRows) {
    if (score < r.threshold || prefs(game()).get(r.marker) != 0) continue;
    if (Txt_NewShpUnlcked) game().instantiate(Txt_NewShpUnlcked, {0, 0, 605});
    prefs(game()).set(r.marker, 1);
  }
}

void ShpUnlckManager::SelClass() { prefs(game()).set(keys::ShipSlec, 0); }
void ShpUnlckManager::LockedTapped() {
  for (size_t i = 0; i < kRows.size(); ++i) {
    Object* lock = (this->*kRows[i].cover).get();
    if (!lock || !lock->button || !lock->button->held) continue;
    game().tweens().stopAll(*lock);
    lock->localPosition = restOf(i, *lock);
    game().tweens().shakePosition(*lock, {.x = 0.25f}, {.duration = 0.4f});
    std::string ship = "This ship";
    if (Object* n = game().findByName("ShipName" + std::to_string(i + 1)); n && n->text)
      ship = n->text->text;
    if (Object* hint = game().findByName("PickHint"); hint && hint->text)
      hint->text->text =
          ship + " opens when your best score reaches " + std::to_string(kRows[i].threshold) + ".";
    return;
  }
}

Vec3 ShpUnlckManager::restOf(size_t i, const Object& lock) {
  // A shake started over a shake would drift: every shake starts from where the lock was first.
  if (!rests_[i]) rests_[i] = lock.localPosition;
  return *rests_[i];
}

void ShpUnlckManager::SelGalax() { prefs(game()).set(keys::ShipSlec, 1); }
void ShpUnlckManager::SelFight() { prefs(game()).set(keys::ShipSlec, 2); }
void ShpUnlckManager::SelGreenDea() { prefs(game()).set(keys::ShipSlec, 3); }
void ShpUnlckManager::SelSpaceTa() { prefs(game()).set(keys::ShipSlec, 4); }

void TitleTopScoreText::start() {
  if (object().text) object().text->text = std::to_string(prefs(game()).topScore());
}

void TiteScr_BstTxt::start() {
  if (object().text) object().text->text = "Best : " + padded(prefs(game()).topScore(), 6);
}

void ShipPickMarker::update() {
  const int chosen = prefs(game()).shipSlec();
  if (chosen < 0 || chosen >= static_cast<int>(ships.size())) return;
  Object* ship = ships[static_cast<size_t>(chosen)].get();
  if (!ship) return;
  if (!marker) return;
  Vec3 at = marker->position();
  at.x = ship->position().x;
  marker->setPosition(at);
}

}  // namespace sv
