#pragma once
// The extra-life meter: the points scored while the player has 3 lives or fewer add up, and at
// 300 the sum starts again from 0 and the stage manager adds a life. The sum carries over from
// stage to stage; the first stage empties it.
#include "platform/scene/behaviour.h"

namespace sv {

class LifeRefillMgr : public Behaviour {
 public:
  ObjRef thisSlder;  // the meter, 0 to 300
  bool isFstStg = false;
  TemplateRef Prf_Txt_ExLfe;

  static constexpr int kLifeAt = 300;
  static constexpr int kMaxLivesCounting = 3;

  void start() override;
  void update() override;
  void ChkRefillVal();

  static void describe(Describer<LifeRefillMgr>& d) {
    d.field("thisSlder", &LifeRefillMgr::thisSlder)
        .field("isFstStg", &LifeRefillMgr::isFstStg)
        .field("Prf_Txt_ExLfe", &LifeRefillMgr::Prf_Txt_ExLfe)
        .op("ChkRefillVal", &LifeRefillMgr::ChkRefillVal);
  }
};

}  // namespace sv
