/*
 * Puts bonus objects into the scene by instantiating templates at the positions of other objects,
 * and removes them on contact with the floor or a base. One path runs on a timer from update()
 * into SpnBns(); two others run once from start(). An empty template or position reference skips
 * that spawn.
 */
#include "shots/bonus_points.h"

#include <vector>

#include "core/shared_state.h"
#include "core/tags.h"
#include "platform/game.h"

namespace sv {

// ---- BnsPtsMang ----

void BnsPtsMang::start() { nxtSpn = static_cast<float>(game().random().range(25, 28)); }

void BnsPtsMang::update() {
  auto& s = shared(game());
  // The timer stands still while this returns, so a halt in play delays the next spawn instead of
  // restarting the wait.
  if (!s.AppManager.inPly || s.AlnWveMan.AlnCnt <= kMinAliens) return;
  tmr += game().time().deltaTime;
  if (tmr < nxtSpn) return;
  tmr = 0;
  // The upper bound is left out, so this gives 20.
  nxtSpn = static_cast<float>(game().random().range(20, 21));
  SpnBns();
}

void BnsPtsMang::SpnBns() {
  rndomSpn = game().random().range(0, 5);
  rndomBns = game().random().range(0, 2);
  thsBns = rndomBns == 1 ? Prf_Bns1 : Prf_Bns0;
  const ObjRef* points[] = {&SpnPs0, &SpnPs1, &SpnPs2, &SpnPs3, &SpnPs4};
  thsSpnPs = *points[rndomSpn];
  if (thsSpnPs && thsBns) game().instantiate(thsBns, thsSpnPs->position());
}

// ---- BnsPtsMagr ----

void BnsPtsMagr::start() {
  std::vector<Object*> found;
  game().findAllWithTag(tags::BnsPtPosi, found);
  BnsPtPosi.clear();
  for (Object* m : found) {
    BnsPtPosi.emplace_back(m);
    BnsPtPosiList.emplace_back(m);
  }
  // Taken before the loop shrinks the list: 7 markers give 3 rounds, 0 or 1 give none.
  BnsObjecAmont = static_cast<int>(BnsPtPosiList.size()) / 2;
  const TemplateRef* kinds[] = {&Prf_BnsPtObjec_5, &Prf_BnsPtObjec_10, &Prf_BnsPtObjec_20,
                                &Prf_BnsPtObjec_30};
  while (BnsObjecCntr < BnsObjecAmont) {
    rndSelec = game().random().range(0, 4);
    thsBnsPtObjec = *kinds[rndSelec];
    rndSelec = game().random().range(0, static_cast<int>(BnsPtPosiList.size()));
    thsBnsObjPosi = BnsPtPosiList[static_cast<size_t>(rndSelec)];
    if (thsBnsObjPosi) {
      if (thsBnsPtObjec) game().instantiate(thsBnsPtObjec, thsBnsObjPosi->position());
      game().destroy(*thsBnsObjPosi.get());
    }
    // rndSelec now holds the marker's index, not the kind. Erasing outside the check keeps a
    // marker from being drawn twice and lets an empty reference use up its round.
    BnsPtPosiList.erase(BnsPtPosiList.begin() + rndSelec);
    ++BnsObjecCntr;
  }
}

// ---- BnsPtSelec ----

void BnsPtSelec::start() {
  const TemplateRef* kinds[] = {&Prf_BnsPtObjec_5, &Prf_BnsPtObjec_10, &Prf_BnsPtObjec_20,
                                &Prf_BnsPtObjec_30};
  rndSelec = game().random().range(0, 4);
  thsBnsPtObjec = *kinds[rndSelec];
  if (thsBnsPtObjec) game().instantiate(thsBnsPtObjec, object().position());
}

// ---- PntBnsControler ----

void PntBnsControler::onTrigger(Object& other) {
  if (other.tag != tags::Floor && other.tag != tags::Bse) return;
  if (explo_PtBnsDis) game().instantiate(explo_PtBnsDis, object().position());
  game().destroy(object());
}

}  // namespace sv
