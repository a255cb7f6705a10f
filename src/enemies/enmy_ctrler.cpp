/*
 * Steers a body by a direction vector that is redrawn at random. The timer in update and the wall
 * hits in onCollision just replace curVect; lateUpdate turns it into a velocity, so a new
 * direction takes effect there.
 */
#include "enemies/enmy_ctrler.h"

#include <span>

#include "core/tags.h"
#include "platform/game.h"

namespace sv {
namespace {

// The eight directions, in pairs of opposites.
constexpr Vec2 kDirections[] = {{-2, 0},  {2, 0}, {0, 2},  {0, -2},
                                {-2, -1}, {2, 1}, {-2, 1}, {2, -1}};
// Away from (or along) each wall.
constexpr Vec2 kOffLeft[] = {{2, 1}, {2, 0}, {2, -1}};
constexpr Vec2 kOffRight[] = {{-2, 1}, {-2, 0}, {-2, -1}};
constexpr Vec2 kOffTop[] = {{2, -1}, {-2, -1}, {-2, 0}, {2, 0}};
constexpr Vec2 kOffBottom[] = {{2, 1}, {-2, 1}, {-2, 0}, {2, 0}};

}  // namespace

void EnmyCtrler::start() {
  if (object().body) rb = &object();
  Mvement();
  nxtCgeDirc = static_cast<float>(game().random().range(2, 8));
}

void EnmyCtrler::Mvement() {
  rndMvement = game().random().range(0, 8);
  curVect = kDirections[rndMvement];
}

void EnmyCtrler::update() {
  if (rb && object().sprite) {
    Sprite& s = *object().sprite;
    const float vx = rb->body->velocity.x;
    // Moving straight up or down gives vx = 0 and keeps the last picture.
    if (vx < 0 && s.picture != Enemy_L) s.picture = Enemy_L;
    if (vx > 0 && s.picture != Enemy_R) s.picture = Enemy_R;
  }
  cgeDircTmr += game().time().deltaTime;
  if (cgeDircTmr > nxtCgeDirc) {
    cgeDircTmr = 0;
    nxtCgeDirc = static_cast<float>(game().random().range(2, 8));
    Mvement();
  }
}

void EnmyCtrler::lateUpdate() {
  // spd is a multiplier, not the final speed: with spd 3, direction (-2, 1) gives velocity (-6,
  // 3).
  if (rb) rb->setVelocity({spd * curVect.x, spd * curVect.y});
}

void EnmyCtrler::onCollision(Object& other) {
  auto turn = [&](std::span<const Vec2> options) {
    rndMvement = game().random().range(0, static_cast<int>(options.size()));
    curVect = options[static_cast<size_t>(rndMvement)];
  };
  // A wall turn leaves cgeDircTmr running, so the next timed change may follow soon after.
  if (other.tag == tags::EnemyZone_Left) turn(kOffLeft);
  if (other.tag == tags::EnemyZone_Right) turn(kOffRight);
  if (other.tag == tags::EnemyZone_Top) turn(kOffTop);
  if (other.tag == tags::EnemyZone_Bottom) turn(kOffBottom);
}

}  // namespace sv
