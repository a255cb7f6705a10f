/*
 * Moves a path follower across a network of joined paths. awake fetches the follower and has to
 * run before onEnable, which subscribes to its node events. Each event reaches OnNode, which picks
 * a way out and has SwitchSpline carry the follower over. update shows or hides the trail object
 * by speed, and that object's enable and disable hooks start and stop its sprites.
 */
#include "enemies/boss_mgr.h"

#include <algorithm>
#include <string>

#include "platform/game.h"

namespace sv {

// ---- Boss_Mgr ----

void Boss_Mgr::awake() { tracer = object().path(); }

void Boss_Mgr::start() {
  thsSlineFollower = object().path();
  if (TrailObj) TrailObj->setActive(false);
}

void Boss_Mgr::onEnable() {
  if (!tracer || subscription_) return;
  subscription_ = tracer->onNode([this](const std::vector<NodePassed>& passed) { OnNode(passed); });
}

void Boss_Mgr::onDisable() {
  if (tracer && subscription_) tracer->offNode(subscription_);
  // Zero means not subscribed, which lets the next onEnable subscribe again.
  subscription_ = 0;
}

void Boss_Mgr::update() {
  if (!thsSlineFollower || !TrailObj) return;
  const bool fast = thsSlineFollower->speed > kTrailAbove;
  if (fast && !TrailObj->activeSelf()) TrailObj->setActive(true);
  if (!fast && TrailObj->activeSelf()) TrailObj->setActive(false);
}

void Boss_Mgr::chgSped() {
  game().log().debug("CHANGE SPEED");
  if (thsSlineFollower) thsSlineFollower->speed = game().random().range(minSped, maxSped);
}

void Boss_Mgr::OnNode(const std::vector<NodePassed>& passed) {
  if (passed.empty() || !passed.front().node || !tracer || !tracer->path()) return;
  const NodePassed& first = passed.front();
  game().log().debug("Reached node " + first.node->name + " connected at point " +
                     std::to_string(first.point));
  const auto& connections = first.node->connections;
  const int n = static_cast<int>(connections.size());
  if (n <= 1) return;
  int current = 0;
  for (int i = 0; i < n; ++i) {
    const NodeConnection& c = connections[static_cast<size_t>(i)];
    // Path and point must both match, since one path can meet the same node at more than one
    // point.
    if (c.path == tracer->path()->name() && c.point == first.point) {
      current = i;
      break;
    }
  }
  // A draw of the current connection moves on to the following one, wrapping at the end: with n =
  // 3 and current = 2, a draw of 2 becomes 0.
  int next = game().random().range(0, n);
  if (next == current) next = (next + 1) % n;
  SwitchSpline(connections[static_cast<size_t>(current)], connections[static_cast<size_t>(next)]);
}

void Boss_Mgr::SwitchSpline(const NodeConnection& from, const NodeConnection& to) {
  PathFollower& f = *tracer;
  const Path* fromPath = f.path();
  const PathNetwork* net = f.network();
  const Path* toPath = net ? net->find(to.path) : nullptr;
  if (!fromPath || !toPath) return;
  // How far it has already run past the node on the old path.
  const float distance =
      fromPath->lengthBetween(fromPath->fractionOfPoint(from.point), f.toWhole(f.fraction()));
  const Vec2 fromTangent = fromPath->tangentAtPoint(from.point);
  // The distance above uses the follower's fraction along the old path, so it is measured before
  // the path changes.
  f.setPath(toPath);
  const float junction = f.toClipped(toPath->fractionOfPoint(to.point));
  // A negative dot product means the paths run opposite ways here: (1, 0) against (-1, 0) gives
  // -1. The reversal comes before travel, which reads the direction.
  if (fromTangent.dot(toPath->tangentAtPoint(to.point)) < 0) f.reverse();
  f.setFraction(f.travel(junction, distance, f.direction));
}

// ---- TrailObj ----

void TrailObj::onEnable() {
  // Paused while hidden: the trail starts again at once when it is shown.
  // An interval of nothing would mean a sprite for every pass of the timer, so at least 0.01 s.
  invokeRepeating("SpnTrail", 0, std::max(SpnIntvl, 0.01f));
}

void TrailObj::onDisable() { cancelInvokes(); }

void TrailObj::SpnTrail() {
  if (Prf_TrailSprt) game().instantiate(Prf_TrailSprt, object().position());
}

}  // namespace sv
