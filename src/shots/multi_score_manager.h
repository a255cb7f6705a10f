#pragma once
// The score multiplier. Each scoring hit charges its meter by 0.15 while the meter drains by
// 0.1 a second; a full meter starts the multiplier (the bullet then awards five times the
// points), which runs until the meter has drained empty. Hits scored meanwhile wait and charge
// once it has ended.
#include "platform/scene/behaviour.h"

namespace sv {

class MultiScoreManager : public Behaviour {
 public:
  ObjRef sldeObject;  // the meter, 0 to 1
  ObjRef TEXT_X3isAtive;
  TemplateRef SFX_MultiIs;
  ObjRef thisTextX3Bon;
  TemplateRef TEXT_X3Bon;

  static constexpr float kDrainPerSecond = 0.1f;
  static constexpr float kCharge = 0.15f;

  void start() override;
  void update() override;

  static void describe(Describer<MultiScoreManager>& d) {
    d.field("sldeObject", &MultiScoreManager::sldeObject)
        .field("TEXT_X3isAtive", &MultiScoreManager::TEXT_X3isAtive)
        .field("SFX_MultiIs", &MultiScoreManager::SFX_MultiIs)
        .field("TEXT_X3Bon", &MultiScoreManager::TEXT_X3Bon);
  }

 private:
  float Meter() const;
  void SetMeter(float v);
};

}  // namespace sv
