#include "core/autopilot.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/shared_state.h"

namespace sv {
namespace {

constexpr float kShipStep = 1.0f / 9.5f;  // the ship's sideways step per frame
constexpr float kBoundMargin = 0.6f;      // it stops this far from a side bound
constexpr float kShipHalfWidth = 0.45f;
constexpr float kShipHalfHeight = 0.35f;
constexpr float kShotHalfWidth = 0.09f;
constexpr float kShotHalfHeight = 0.17f;
constexpr float kSafety = 0.14f;         // extra room left between the ship and a shot
constexpr float kSlowestShot = 2.5f;     // a shot not yet pushed is taken to fall this fast
constexpr float kMuzzleHeight = 0.5f;    // where our shots start above the ship
constexpr float kFireTolerance = 0.22f;  // how far off the aim a shot still hits
constexpr float kPieceHalfWidth = 0.1875f;
constexpr float kOwnShotHalfWidth = 0.08f;
constexpr float kScreenTop = 5.25f;  // aliens above this are not in sight yet

bool isAlien(std::string_view tag) {
  return tag.size() == 6 && tag.starts_with("Alien") && tag[5] >= '0' && tag[5] <= '2';
}

}  // namespace

Autopilot::Autopilot() {
  // Room for a full stage from the start, so even the first frames allocate nothing.
  aliens_.reserve(128);
  shots_.reserve(64);
  pieces_.reserve(256);
}

void Autopilot::look(Game& game) {
  aliens_.clear();
  shots_.clear();
  pieces_.clear();
  ship_ = nullptr;
  Object* left = nullptr;
  Object* right = nullptr;
  for (const auto& sp : game.objects()) {
    Object& o = *sp;
    if (o.tag.empty() || o.destroyed() || !o.activeInHierarchy()) continue;
    const std::string_view tag = o.tag;
    if (isAlien(tag)) {
      const Vec3 p = o.position();
      if (p.y < kScreenTop) aliens_.push_back({&o, p.xy(), 0});
    } else if (tag == "AlnFre") {
      const float v = o.body ? -o.body->velocity.y : 0.0f;
      shots_.push_back({&o, o.position().xy(), std::max(v, kSlowestShot)});
    } else if (tag == "Bse") {
      pieces_.push_back(&o);
    } else if (tag == "Player") {
      if (!ship_) ship_ = &o;
    } else if (tag == "NormalBllt") {
      if (o.body && o.body->velocity.y > 1.0f) bulletSpeed_ = o.body->velocity.y;
    } else if (tag == "L_Bnd") {
      left = &o;
    } else if (tag == "R_Bnd") {
      right = &o;
    }
  }
  leftLimit_ = left ? left->position().x + kBoundMargin : -1e9f;
  rightLimit_ = right ? right->position().x - kBoundMargin : 1e9f;
  if (pieces_.size() != piecesSeen_ || ++basesAge_ >= 30) layBases();
}

void Autopilot::layBases() {
  piecesSeen_ = pieces_.size();
  basesAge_ = 0;
  baseTop_.fill(kNone);
  for (Object* o : pieces_) {
    const Vec3 p = o->position();
    const int b0 = static_cast<int>((p.x - kPieceHalfWidth - kBinLeft) / kBinWidth);
    const int b1 = static_cast<int>((p.x + kPieceHalfWidth - kBinLeft) / kBinWidth);
    for (int b = std::max(b0, 0); b <= std::min(b1, kBins - 1); ++b)
      baseTop_[static_cast<size_t>(b)] = std::max(baseTop_[static_cast<size_t>(b)], p.y);
  }
}

float Autopilot::baseTop(float x, float halfWidth) const {
  const int b0 = static_cast<int>((x - halfWidth - kBinLeft) / kBinWidth);
  const int b1 = static_cast<int>((x + halfWidth - kBinLeft) / kBinWidth);
  float top = kNone;
  for (int b = std::max(b0, 0); b <= std::min(b1, kBins - 1); ++b)
    top = std::max(top, baseTop_[static_cast<size_t>(b)]);
  return top;
}

int Autopilot::firstHit(float shipX, float shipY, int dir, float dt) const {
  int first = kHorizon + 1;
  const float reach = kShipHalfWidth + kShotHalfWidth + kSafety;
  const float top = shipY + kShipHalfHeight + kSafety;
  const float bottom = shipY - kShipHalfHeight;
  for (const Seen& s : shots_) {
    const Vec2 p = s.pos;
    if (p.y - kShotHalfHeight < bottom) continue;  // already past the ship
    // A shot still above a base piece in its path ends on the base.
    const float base = baseTop(p.x, kShotHalfWidth * 0.5f);
    if (base > shipY && p.y > base) continue;
    const float perFrame = s.fall * dt;
    // Frames during which the shot overlaps the ship's height band.
    const int k0 =
        std::max(1, static_cast<int>(std::floor((p.y - kShotHalfHeight - top) / perFrame)));
    const int k1 = std::min(
        first - 1, static_cast<int>(std::ceil((p.y + kShotHalfHeight - bottom) / perFrame)));
    for (int k = k0; k <= k1; ++k) {
      float x = shipX + static_cast<float>(dir * k) * kShipStep;
      x = std::clamp(x, leftLimit_ - kShipStep, rightLimit_ + kShipStep);
      if (std::fabs(x - p.x) < reach) {
        first = k;
        break;
      }
    }
  }
  return first;
}

void Autopilot::chooseTarget(float shipX, float shipY) {
  hasTarget_ = false;
  if (aliens_.empty()) return;
  float lowest = 1e9f;
  for (const Seen& a : aliens_) lowest = std::min(lowest, a.pos.y);
  float best = 1e9f;
  for (const Seen& a : aliens_) {
    const Vec2 p = a.pos;
    const float flight = std::max(0.0f, p.y - shipY - kMuzzleHeight) / bulletSpeed_;
    float aim = p.x + formationVx_ * flight;
    aim = std::clamp(aim, leftLimit_, rightLimit_);
    const bool blocked = baseTop(aim, kOwnShotHalfWidth) > shipY;
    float cost = std::fabs(aim - shipX) + 1.2f * (p.y - lowest) + (blocked ? 3.0f : 0.0f);
    if (a.object->id() == targetId_) cost -= 0.6f;  // keep to the target chosen before
    if (cost < best) {
      best = cost;
      hasTarget_ = true;
      aimX_ = aim;
      targetId_ = a.object->id();
    }
  }
}

void Autopilot::press(Game& game, int dir) {
  game.input().setKey("a", dir < 0, true);
  game.input().setKey("d", dir > 0, true);
}

void Autopilot::drive(Game& game) {
  look(game);
  if (!ship_) {
    press(game, 0);
    hasTarget_ = false;
    return;
  }
  const float dt = game.time().deltaTime > 0 ? game.time().deltaTime : 1.0f / 60;

  // How fast the formation sweeps: its x change over the last frame.
  Object* formation = aliens_.empty() ? nullptr : aliens_.front().object->parent();
  if (formation) {
    const float x = formation->position().x;
    if (formation_.get() == formation)
      formationVx_ = (x - formationX_) / dt;
    else
      formationVx_ = 0;
    formation_ = ObjRef(formation);
    formationX_ = x;
  }

  const Vec3 ship = ship_->position();
  chooseTarget(ship.x, ship.y);

  int want = 0;
  if (hasTarget_) {
    const float dx = aimX_ - ship.x;
    if (dx > kShipStep * 0.5f)
      want = 1;
    else if (dx < -kShipStep * 0.5f)
      want = -1;
  } else {
    // Nothing to shoot: wait in the middle.
    if (ship.x > 0.5f)
      want = -1;
    else if (ship.x < -0.5f)
      want = 1;
  }

  // Keep clear of the alien shots: take the wanted move if it is safe, else the move that stays
  // clear the longest.
  int hit[3];
  for (int d = -1; d <= 1; ++d) hit[d + 1] = firstHit(ship.x, ship.y, d, dt);
  int dir = want;
  if (hit[want + 1] <= kHorizon)
    for (int d : {-1, 0, 1})
      if (hit[d + 1] > hit[dir + 1]) dir = d;
  press(game, dir);

  if (fireWait_ > 0) --fireWait_;
  if (hasTarget_ && fireWait_ == 0 && shared(game).Plyer_Contrl.cnFre &&
      std::fabs(aimX_ - ship.x) < kFireTolerance) {
    game.input().tapKey("space", true);
    fireWait_ = 3;
  }
}

}  // namespace sv
