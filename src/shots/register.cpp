/*
 * Registers the behaviours of this folder under the type names that scene text uses to attach
 * them, so a name changed here must be changed in that text as well.
 */
#include "core/register_all.h"
#include "shots/bllet_fre.h"
#include "shots/bonus_points.h"
#include "shots/life_refill_mgr.h"
#include "shots/multi_score_manager.h"
#include "shots/special_weapon_manager.h"
#include "shots/text_fly_up.h"

namespace sv {

void registerShots(Registry& reg) {
  reg.add<BlletFre>("BlletFre");
  reg.add<SpecialWeaponManager>("SpecialWeaponManager");
  reg.add<BnsPtsMang>("BnsPtsMang");
  reg.add<BnsPtsMagr>("BnsPtsMagr");
  reg.add<BnsPtSelec>("BnsPtSelec");
  reg.add<PntBnsControler>("PntBnsControler");
  reg.add<MultiScoreManager>("MultiScoreManager");
  reg.add<LifeRefillMgr>("LifeRefillMgr");
  reg.add<TEXT_FlyUp>("TEXT_FlyUp");
}

}  // namespace sv
