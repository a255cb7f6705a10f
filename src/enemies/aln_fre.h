#pragma once
// An enemy bullet (fired by aliens and the boss). What it touches decides its end: the ship
// loses a life, a base loses a piece, the floor and shields stop it with a small explosion,
// blank areas swallow it. Whatever happens, it is gone 10 s after it was fired.
#include "platform/scene/behaviour.h"

namespace sv {

class Aln_Fre : public Behaviour {
 public:
  TemplateRef explo_AlnFreHitGrd;  // floor, base piece or shield
  TemplateRef explo_PlyrHit;       // the ship

  void start() override;
  void onTrigger(Object& other) override;

  static void describe(Describer<Aln_Fre>& d) {
    d.field("explo_AlnFreHitGrd", &Aln_Fre::explo_AlnFreHitGrd)
        .field("explo_PlyrHit", &Aln_Fre::explo_PlyrHit);
  }
};

}  // namespace sv
