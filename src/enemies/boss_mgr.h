#pragma once
// The path rider: it follows its object's path, and at every node where paths meet it moves
// onto another of them at random, keeping the distance it has run past the node and turning
// round when the new path runs the other way there. Marks along the paths change its speed;
// it shows its trail only while it is fast.
#include <vector>

#include "platform/motion/path.h"
#include "platform/scene/behaviour.h"

namespace sv {

class Boss_Mgr : public Behaviour {
 public:
  PathFollower* tracer = nullptr;            // the object's follower: path, place, nodes
  PathFollower* thsSlineFollower = nullptr;  // the same follower: its speed
  float maxSped = 0;
  float minSped = 0;
  ObjRef TrailObj;

  static constexpr float kTrailAbove = 6;  // the trail shows above this speed

  void awake() override;
  void start() override;
  void update() override;
  void onEnable() override;
  void onDisable() override;
  void chgSped();
  void OnNode(const std::vector<NodePassed>& passed);
  void SwitchSpline(const NodeConnection& from, const NodeConnection& to);

  static void describe(Describer<Boss_Mgr>& d) {
    d.field("maxSped", &Boss_Mgr::maxSped)
        .field("minSped", &Boss_Mgr::minSped)
        .field("TrailObj", &Boss_Mgr::TrailObj)
        .op("chgSped", &Boss_Mgr::chgSped);
  }

 private:
  int subscription_ = 0;
};

// The trail emitter: while shown it leaves a trail sprite where it stands every SpnIntvl
// seconds, starting at once; hidden, it pauses.
class TrailObj : public Behaviour {
 public:
  float SpnIntvl = 0;
  TemplateRef Prf_TrailSprt;

  void onEnable() override;
  void onDisable() override;
  void SpnTrail();

  static void describe(Describer<TrailObj>& d) {
    d.field("SpnIntvl", &TrailObj::SpnIntvl)
        .field("Prf_TrailSprt", &TrailObj::Prf_TrailSprt)
        .op("SpnTrail", &TrailObj::SpnTrail);
  }
};

}  // namespace sv
