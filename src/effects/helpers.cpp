/*
 * Times an object's removal, pulses a colour, fits a background to its markers and alternates two
 * pictures. Removal and fitting are ordered from start(), while the pulse and the blink work in
 * update() on every frame.
 */
#include "effects/helpers.h"

#include <cmath>

#include "platform/game.h"

namespace sv {

void AutoDelete::start() { game().destroy(object(), deleteTime); }

void MyDelete::destroyObject() { game().destroy(object(), destroyTime); }

void ColorLp::update() {
  double t = game().time().time;
  // Folds time into a 2 s triangle wave: at t = 3.5, m is 1.5 and p is 0.5, halfway back to col0.
  double m = std::fmod(t, 2.0);
  float p = static_cast<float>(m <= 1.0 ? m : 2.0 - m);
  lerpedColor = {col0.r + (col1.r - col0.r) * p, col0.g + (col1.g - col0.g) * p,
                 col0.b + (col1.b - col0.b) * p, col0.a + (col1.a - col0.a) * p};
  Object& o = object();
  if (!isNotUI) {
    if (o.image) o.image->color = lerpedColor;
  } else if (o.sprite) {
    o.sprite->color = lerpedColor;
  }
}

void BG_Resize::start() {
  Object* l = LH_Measure.get();
  Object* r = RH_Measure.get();
  Object* t = Tp_Measure.get();
  Object* b = Btm_Measure.get();
  Object* c = centrPosit.get();
  if (!l || !r || !t || !b || !c) return;
  xSiz = r->position().x - l->position().x;
  ySiz = t->position().y - b->position().y;
  game().tweens().scaleTo(object(), {.x = xSiz / 22.5f, .y = ySiz / 10.5f},
                          {.duration = 0, .ease = Ease::Linear});
  Vec3 p = c->position();
  game().tweens().moveTo(object(), {.x = p.x, .y = p.y}, {.duration = 0, .ease = Ease::Linear});
}

void MM_Alien::start() {
  if (object().image) curspr = object().image->picture;
}

void MM_Alien::update() {
  sprtmr += game().time().deltaTime;
  if (sprtmr < 1) return;
  sprtmr = 0;
  // Anything but spr0 turns into spr0, so a starting picture that is neither frame still enters
  // the cycle.
  curspr = curspr == spr0 ? spr1 : spr0;
  if (object().image) object().image->picture = curspr;
}

}  // namespace sv
