#include "core/autopilot.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/shared_state.h"
#include "core/tags.h"
#include "player/ship_motion.h"

namespace sv {
namespace {

constexpr float kShipStep = ship::kStep;       // the ship's sideways step per frame
constexpr float kBoundMargin = ship::kMargin;  // it stops this far from a side bound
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
constexpr float kScreenTop = 5.25f;  // things above this are not in sight yet
// How far the ship goes out of its way for a saucer, a bonus object or a pickup, and what such
// a shot costs against shooting the formation.
constexpr float kExtraReach = 1.2f;
constexpr float kExtraCost = 0.8f;
// With an alien this far above the ship or lower, the formation comes first.
constexpr float kBusyHeight = 3.5f;
constexpr float kBlockedCost = 3.0f;
constexpr float kKeepTarget = 0.6f;  // the target chosen before is worth this much more
constexpr float kRestSpeed = 0.05f;  // slower than this the boss is taken to be resting

bool isAlien(std::string_view tag) {
  return tag == tags::Alien0 || tag == tags::Alien1 || tag == tags::Alien2;
}

bool isExtra(std::string_view tag) {
  return tag == tags::UFO || tag.starts_with(tags::PtsBns) || tags::isPickup(tag);
}

Vec2 halfSize(const Object& o) {
  if (!o.collider) return {0.3f, 0.3f};
  const Vec3 s = o.worldScale();
  return {std::fabs(o.collider->size.x * s.x) * 0.5f, std::fabs(o.collider->size.y * s.y) * 0.5f};
}

}  // namespace

Autopilot::Autopilot() {
  // Room for a full stage from the start, so even the first frames allocate nothing.
  targets_.reserve(128);
  shots_.reserve(64);
  pieces_.reserve(256);
  tracks_.reserve(32);
  lastTracks_.reserve(32);
}

void Autopilot::look(Game& game) {
  targets_.clear();
  shots_.clear();
  pieces_.clear();
  ship_ = nullptr;
  formationObj_ = nullptr;
  bossPresent_ = false;
  Object* left = nullptr;
  Object* right = nullptr;
  for (const auto& sp : game.objects()) {
    Object& o = *sp;
    if (o.tag.empty() || o.destroyed() || !o.activeInHierarchy()) continue;
    const std::string_view tag = o.tag;
    if (isAlien(tag)) {
      const Vec3 p = o.position();
      // The formation's aliens hang from the formation; the others go their own way.
      Object* parent = o.parent();
      if (parent && !formationObj_) formationObj_ = parent;
      if (p.y < kScreenTop)
        targets_.push_back(
            {&o, p.xy(), {}, halfSize(o), parent ? Kind::Alien : Kind::Loose, false});
    } else if (tag == tags::Boss) {
      bossPresent_ = true;
      const Vec3 p = o.position();
      if (p.y < kScreenTop) targets_.push_back({&o, p.xy(), {}, halfSize(o), Kind::Boss, false});
    } else if (isExtra(tag)) {
      const Vec3 p = o.position();
      if (p.y < kScreenTop)
        targets_.push_back(
            {&o, p.xy(), {}, halfSize(o), Kind::Extra, tag == tags::SW_QF || tag == tags::SW_PB});
    } else if (tag == tags::AlnFre) {
      const float v = o.body ? -o.body->velocity.y : 0.0f;
      shots_.push_back({&o, o.position().xy(), std::max(v, kSlowestShot)});
    } else if (tag == tags::Bse) {
      pieces_.push_back(&o);
    } else if (tag == tags::Player) {
      if (!ship_) ship_ = &o;
    } else if (tag == tags::NormalBllt) {
      if (o.body && o.body->velocity.y > 1.0f) bulletSpeed_ = o.body->velocity.y;
    } else if (tag == tags::L_Bnd) {
      left = &o;
    } else if (tag == tags::R_Bnd) {
      right = &o;
    }
  }
  leftLimit_ = left ? left->position().x + kBoundMargin : -1e9f;
  rightLimit_ = right ? right->position().x - kBoundMargin : 1e9f;
  if (pieces_.size() != piecesSeen_ || ++basesAge_ >= 30) layBases();
}

void Autopilot::measure(float dt) {
  // The formation's sideways speed: its x change over the last frame.
  if (formationObj_) {
    const float x = formationObj_->position().x;
    formationVx_ = formation_.get() == formationObj_ ? (x - formationX_) / dt : 0.0f;
    formation_ = ObjRef(formationObj_);
    formationX_ = x;
  } else {
    formation_.reset();
    formationVx_ = 0;
  }
  // The others: a body the physics moves knows its own velocity; one moved along a path or by
  // a glide has it measured from where it stood last frame.
  tracks_.clear();
  for (Target& t : targets_) {
    if (t.kind == Kind::Alien) {
      t.vel = {formationVx_, 0};
      continue;
    }
    const uint32_t id = t.object->id();
    tracks_.push_back({id, t.pos});
    const RigidBody* body = t.object->body ? &*t.object->body : nullptr;
    if (body && body->type == BodyType::Dynamic) {
      t.vel = body->velocity;
      continue;
    }
    for (const Track& k : lastTracks_)
      if (k.id == id) {
        t.vel = (t.pos - k.pos) * (1.0f / dt);
        break;
      }
  }
  std::swap(tracks_, lastTracks_);
}

void Autopilot::learnRests() {
  for (const Target& t : targets_) {
    if (t.kind != Kind::Boss) continue;
    if (t.object->id() != bossId_) {
      bossId_ = t.object->id();
      restCount_ = 0;
    }
    if (t.vel.length() > kRestSpeed || restCount_ == kMaxRests) return;
    for (size_t i = 0; i < restCount_; ++i)
      if ((rests_[i] - t.pos).length() < 0.3f) return;
    rests_[restCount_++] = t.pos;
    return;
  }
}

Vec2 Autopilot::ahead(const Target& t, float secs) const {
  if (t.kind != Kind::Boss) return t.pos + t.vel * secs;
  // The boss glides straight from one resting place to the next: once it is known where it
  // is heading, it is known where it stops.
  const float speed = t.vel.length();
  if (speed <= kRestSpeed) return t.pos;
  const Vec2 dir = t.vel * (1.0f / speed);
  float stop = 1e9f;
  for (size_t i = 0; i < restCount_; ++i) {
    const Vec2 d = rests_[i] - t.pos;
    const float along = d.dot(dir);
    if (along > 0 && std::fabs(d.x * dir.y - d.y * dir.x) < 0.3f) stop = std::min(stop, along);
  }
  return t.pos + dir * std::min(speed * secs, stop);
}

Vec2 Autopilot::meetPoint(const Target& t, float shipY) const {
  // The formation's aliens are aimed at by their middle, the rest by their lower edge.
  const float reach = t.kind == Kind::Alien ? 0.0f : t.half.y;
  const float muzzle = shipY + kMuzzleHeight;
  Vec2 p = ahead(t, std::max(0.0f, t.pos.y - reach - muzzle) / bulletSpeed_);
  // Once more, for a target that rises or sinks meanwhile.
  if (t.vel.y != 0) p = ahead(t, std::max(0.0f, p.y - reach - muzzle) / bulletSpeed_);
  return p;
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

bool Autopilot::blocked(float x, float shipY) const {
  return baseTop(x, kOwnShotHalfWidth) > shipY;
}

void Autopilot::chooseTarget(float shipX, float shipY) {
  hasTarget_ = false;
  float lowest = 1e9f, formationLowest = 1e9f;
  for (const Target& t : targets_) {
    if (t.kind == Kind::Alien) formationLowest = std::min(formationLowest, t.pos.y);
    if (t.kind == Kind::Alien || t.kind == Kind::Loose) lowest = std::min(lowest, t.pos.y);
  }
  const bool busy = formationLowest < shipY + kBusyHeight;
  float best = 1e9f;
  for (const Target& t : targets_) {
    const Vec2 p = meetPoint(t, shipY);
    float aim = std::clamp(p.x, leftLimit_, rightLimit_);
    float reach = kFireTolerance;  // a shot fired this close to p.x hits
    float cost = 0;
    bool clear = false;
    switch (t.kind) {
      case Kind::Alien:
      case Kind::Loose:
        cost = std::fabs(aim - shipX) + 1.2f * (p.y - lowest) +
               (blocked(aim, shipY) ? kBlockedCost : 0.0f);
        break;
      case Kind::Boss: {
        // Wide enough to be hit from well off its middle: head for the nearest place under it
        // from which a shot goes clear of the bases.
        reach = std::max(kFireTolerance, 0.75f * t.half.x);
        const float lo = std::max(p.x - 0.6f * reach, leftLimit_);
        const float hi = std::min(p.x + 0.6f * reach, rightLimit_);
        if (lo > hi) continue;
        aim = std::clamp(shipX, lo, hi);
        bool open = !blocked(aim, shipY);
        for (float d = kBinWidth; !open && (aim - d >= lo || aim + d <= hi); d += kBinWidth) {
          if (aim - d >= lo && !blocked(aim - d, shipY)) {
            aim -= d;
            open = true;
          } else if (aim + d <= hi && !blocked(aim + d, shipY)) {
            aim += d;
            open = true;
          }
        }
        cost = std::fabs(aim - shipX) + (open ? 0.0f : kBlockedCost);
        clear = true;
        break;
      }
      case Kind::Extra:
        // Only when it is nearly in line, in the open, and the formation leaves time for it;
        // and never a pickup that would keep the ship from hurting the boss.
        if (busy || (t.spoils && bossPresent_) || aim != p.x ||
            std::fabs(aim - shipX) > kExtraReach || blocked(aim, shipY))
          continue;
        reach = std::max(kFireTolerance, 0.5f * t.half.x);
        cost = std::fabs(aim - shipX) + kExtraCost;
        clear = true;
        break;
    }
    if (t.object->id() == targetId_) cost -= kKeepTarget;
    if (cost < best) {
      best = cost;
      hasTarget_ = true;
      targetId_ = t.object->id();
      aimX_ = aim;
      aimLo_ = std::clamp(p.x, leftLimit_, rightLimit_) - reach;
      aimHi_ = std::clamp(p.x, leftLimit_, rightLimit_) + reach;
      needClear_ = clear;
    }
  }
}

void Autopilot::press(Game& game, int dir) {
  game.input().setKey(gameKeys::A, dir < 0, true);
  game.input().setKey(gameKeys::D, dir > 0, true);
}

void Autopilot::drive(Game& game) {
  look(game);
  if (!ship_) {
    press(game, 0);
    hasTarget_ = false;
    return;
  }
  const float dt = game.time().deltaTime > 0 ? game.time().deltaTime : 1.0f / 60;
  measure(dt);
  learnRests();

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

  // Keep clear of the enemy shots: take the wanted move if it is safe, else the move that stays
  // clear the longest.
  int hit[3];
  for (int d = -1; d <= 1; ++d) hit[d + 1] = firstHit(ship.x, ship.y, d, dt);
  int dir = want;
  if (hit[want + 1] <= kHorizon)
    for (int d : {-1, 0, 1})
      if (hit[d + 1] > hit[dir + 1]) dir = d;
  press(game, dir);

  if (fireWait_ > 0) --fireWait_;
  if (hasTarget_ && fireWait_ == 0 && shared(game).Plyer_Contrl.cnFre && ship.x > aimLo_ &&
      ship.x < aimHi_ && !(needClear_ && blocked(ship.x, ship.y))) {
    game.input().tapKey(gameKeys::Space, true);
    fireWait_ = 3;
  }
}

}  // namespace sv
