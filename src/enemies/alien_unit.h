#pragma once
// What every alien of the formation does, whichever animation it has: it flips its picture at
// the wave's pace, fires downward after random waits bounded by the wave's fire setting, and
// reports what it touches (a side bound, a base piece, the ship) through the shared flags. A
// title-screen alien only animates, once a second.
#include "platform/scene/behaviour.h"

namespace sv {

class AlienUnit : public Behaviour {
 public:
  Sprite* sptren = nullptr;  // the object's own sprite (not owned)
  float sptCge_Tmr = 0;
  ObjRef thisAlnFre;  // the bullet fired last
  TemplateRef prf_AlnFre;
  float tmr_AlnFre = 0;
  float nxtFreTme = 0;
  bool isTitAln = false;

  void update() override;
  void onTrigger(Object& other) override;
  void onCollision(Object& other) override;

  void FstFreSetup();
  virtual void chgSprit() = 0;
  void FreNow();

 protected:
  // The set-up both kinds share: the sprite, the first-delay draw 3.5 s later, the shot timer.
  void setUpCommon();
  // How far in front of the alien (in depth) its bullet is created.
  virtual float bulletDepthOffset() const = 0;

  // The fields and operations both kinds offer to scenes and timed calls.
  template <class T>
  static void describeCommon(Describer<T>& d) {
    d.template field<TemplateRef>("prf_AlnFre", &T::prf_AlnFre)
        .template field<bool>("isTitAln", &T::isTitAln)
        .op("FstFreSetup", &T::FstFreSetup)
        .op("chgSprit", &T::chgSprit)
        .op("FreNow", &T::FreNow);
  }
};

}  // namespace sv
