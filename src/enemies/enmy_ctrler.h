#pragma once
// The roaming enemy: it wanders inside a zone fenced by four walls, picks a new direction every
// 2 to 7 s, turns away from a wall it hits, and faces the way it is going.
#include "platform/scene/behaviour.h"

namespace sv {

class EnmyCtrler : public Behaviour {
 public:
  ObjRef rb;
  Picture Enemy_L, Enemy_R;
  int rndMvement = 0;
  Vec2 curVect;
  float spd = 0;
  float cgeDircTmr = 0;
  float nxtCgeDirc = 0;

  void start() override;
  void update() override;
  void lateUpdate() override;
  void onCollision(Object& other) override;
  void Mvement();

  static void describe(Describer<EnmyCtrler>& d) {
    d.field("Enemy_L", &EnmyCtrler::Enemy_L)
        .field("Enemy_R", &EnmyCtrler::Enemy_R)
        .field("spd", &EnmyCtrler::spd)
        .op("Mvement", &EnmyCtrler::Mvement);
  }
};

}  // namespace sv
