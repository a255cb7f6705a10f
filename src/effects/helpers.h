#pragma once
// Housekeeping and decoration: timed removal, colour pulse, background fitting, menu blink.
#include "platform/scene/behaviour.h"

namespace sv {

// Removes its object deleteTime seconds after it appears.
class AutoDelete : public Behaviour {
 public:
  float deleteTime = 0;
  void start() override;
  static void describe(Describer<AutoDelete>& d) { d.field("deleteTime", &AutoDelete::deleteTime); }
};

// Removes its object destroyTime seconds after it appears, or after a bound call of
// destroyObject.
class MyDelete : public Behaviour {
 public:
  float destroyTime = 0;
  void start() override { destroyObject(); }
  void destroyObject();
  static void describe(Describer<MyDelete>& d) {
    d.field("destroyTime", &MyDelete::destroyTime).op("destroyObject", &MyDelete::destroyObject);
  }
};

// Pulses the object's colour between two colours on the game clock (all pulsing objects in step).
class ColorLp : public Behaviour {
 public:
  Color lerpedColor;
  Color col0, col1;
  bool isNotUI = false;
  void update() override;
  static void describe(Describer<ColorLp>& d) {
    d.field("col0", &ColorLp::col0)
        .field("col1", &ColorLp::col1)
        .field("isNotUI", &ColorLp::isNotUI);
  }
};

// Fits a background picture (22.5 x 10.5 world units at scale 1) to the area between four markers.
class BG_Resize : public Behaviour {
 public:
  ObjRef LH_Measure, RH_Measure, Tp_Measure, Btm_Measure;
  float xSiz = 0, ySiz = 0;
  ObjRef centrPosit;
  void start() override;
  static void describe(Describer<BG_Resize>& d) {
    d.field("LH_Measure", &BG_Resize::LH_Measure)
        .field("RH_Measure", &BG_Resize::RH_Measure)
        .field("Tp_Measure", &BG_Resize::Tp_Measure)
        .field("Btm_Measure", &BG_Resize::Btm_Measure)
        .field("centrPosit", &BG_Resize::centrPosit);
  }
};

// A menu picture that blinks between two images once a second.
class MM_Alien : public Behaviour {
 public:
  Picture spr0, spr1;
  float sprtmr = 0;
  Picture curspr;
  void start() override;
  void update() override;
  static void describe(Describer<MM_Alien>& d) {
    d.field("spr0", &MM_Alien::spr0).field("spr1", &MM_Alien::spr1);
  }
};

// Named in the content and does nothing.
class My_AtoMve : public Behaviour {
 public:
  static void describe(Describer<My_AtoMve>&) {}
};

}  // namespace sv
