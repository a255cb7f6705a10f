#include "core/register_all.h"
#include "shots/bllet_fre.h"
#include "shots/bonus_points.h"
#include "shots/life_refill_mgr.h"
#include "shots/multi_score_manager.h"
#include "shots/special_weapon_manager.h"
#include "shots/text_fly_up.h"

namespace sv {

void registerShots(Registry& reg) {
  // the player's bullet: where a hit becomes points, weapons and explosions
  reg.add<BlletFre>("BlletFre");
  // the special-weapon pickups and their icons
  reg.add<SpecialWeaponManager>("SpecialWeaponManager");
  reg.add<BnsPtsMang>("BnsPtsMang");            // the stage's timed bonus spawner
  reg.add<BnsPtsMagr>("BnsPtsMagr");            // lays bonus objects out once when a stage begins
  reg.add<BnsPtSelec>("BnsPtSelec");            // puts one bonus object of a random value in place
  reg.add<PntBnsControler>("PntBnsControler");  // on a bonus object: its end at the floor or a base
  reg.add<MultiScoreManager>("MultiScoreManager");  // the score multiplier and its meter
  reg.add<LifeRefillMgr>("LifeRefillMgr");          // the extra-life meter
  reg.add<TEXT_FlyUp>("TEXT_FlyUp");                // a floating score text
}

}  // namespace sv
