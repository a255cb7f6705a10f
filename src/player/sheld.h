#pragma once
// A shield area that goes by itself: the short kind fades from 2 s and is gone at 3 s; the long
// kind stands for 10 s, dims with its closing sound and is switched off at 11.1 s.
#include "platform/scene/behaviour.h"

namespace sv {

class Sheld : public Behaviour {
 public:
  bool isSWsheld = false;  // the long timing
  TemplateRef SFX_SheldDown;

  void awake() override;  // starts at the very moment the shield is created
  void SFX();
  void SetInactive();

  static void describe(Describer<Sheld>& d) {
    d.field("isSWsheld", &Sheld::isSWsheld)
        .field("SFX_SheldDown", &Sheld::SFX_SheldDown)
        .op("SFX", &Sheld::SFX)
        .op("SetInactive", &Sheld::SetInactive);
  }
};

}  // namespace sv
