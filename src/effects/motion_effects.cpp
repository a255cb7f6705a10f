/*
 * Turns each behaviour's fields into tweens on its own object, issued from start() or, for
 * PingPongScale, from a timed call that start() sets up. No handle to a tween is kept, so these
 * classes cannot stop or retune one that is running.
 */
#include "effects/motion_effects.h"

#include "platform/game.h"

namespace sv {

void MyAutoMoveScript::start() {
  game().tweens().moveBy(object(), {.x = mveToVect.x, .y = mveToVect.y},
                         {.duration = tme, .delay = dely, .ease = Ease::Linear});
}

void My_AutoMve::start() {
  game().tweens().moveBy(object(), {.x = XmveAmnt, .y = YmveAmnt},
                         {.duration = tme,
                          .delay = dly,
                          .ease = Ease::Linear,
                          .loop = Loope ? Loop::PingPong : Loop::None});
}

void MyAutoShakeScript::start() {
  game().tweens().shakePosition(object(), {.x = Amnt},
                                {.duration = tme,
                                 .delay = dely,
                                 .ease = Ease::Linear,
                                 .loop = loop ? Loop::Restart : Loop::None});
}

void My_GenRot::start() {
  Random& r = game().random();
  rotAmnt = r.range(0.1f, 1.0f);
  tme = static_cast<float>(r.range(20, 30));
  // An integer range leaves out its upper bound, so this is 0 or 1 and picks the sign of the turn;
  // the duration above is likewise a whole 20 to 29 s.
  rndDire = r.range(0, 2);
  float turns = rndDire == 0 ? rotAmnt : -rotAmnt;
  game().tweens().rotateBy(object(), {.z = turns},
                           {.duration = tme, .ease = Ease::Linear, .loop = Loop::PingPong});
}

// The string must match the op name given in describe(). The wait is spent here, so the tween
// itself has no delay.
void PingPongScale::start() { invoke("scalePingPong", delay); }
void PingPongScale::scalePingPong() { startScaling(); }
void PingPongScale::startScaling() {
  game().tweens().scaleBy(object(), {.x = xScale, .y = yScale},
                          {.duration = speed, .ease = Ease::Linear, .loop = Loop::PingPong});
}

void Effect_Throb::start() {
  TweenParams p{
      .duration = throbTime, .delay = delay, .ease = Ease::Linear, .loop = Loop::PingPong};
  // The flags are independent: scaleAll together with scaleX starts two tweens that both work on
  // x.
  if (scaleX) game().tweens().scaleBy(object(), {.x = throbAmou}, p);
  if (scaleY) game().tweens().scaleBy(object(), {.y = throbAmou}, p);
  if (scaleAll) game().tweens().scaleBy(object(), {.x = throbAmou, .y = throbAmou}, p);
}

void TitleTxtMve::start() {
  if (Object* target = mveToPosit.get()) {
    Vec3 p = target->position();
    game().tweens().moveTo(object(), {.x = p.x, .y = p.y, .z = p.z},
                           {.duration = tme, .delay = dly, .ease = Ease::OutQuad});
  }
  if (shdRote)
    game().tweens().rotateBy(object(), {.y = 1.0f},
                             {.duration = 2 * tme, .delay = dly, .ease = Ease::OutQuad});
  // The 3 s are fixed, whatever dly and tme are: with dly 0 and tme 1 the slide ends at 1 s and
  // the shake runs from 3 to 3.4 s.
  if (!dontShk)
    game().tweens().shakePosition(object(), {.x = 0.2f}, {.duration = 0.4f, .delay = 3});
}

void BGmve::start() {
  game().tweens().moveBy(object(), {.x = -100.0f}, {.duration = 40, .ease = Ease::Linear});
}

void BrdrRot::start() {
  game().tweens().rotateBy(object(), {.y = 15.0f}, {.duration = 5, .ease = Ease::OutCirc});
}

void MyFaScript::start() {
  game().tweens().fadeTo(object(), 0,
                         {.duration = disappearTime, .delay = dly, .ease = Ease::Linear});
  // This delay also counts from start(), not from the end of the fade-out: with dly 0 and
  // disappearTime 1 the object is gone at 1 s, begins to return at 5 s and is back at 6 s.
  if (isSplsh)
    game().tweens().fadeTo(object(), 1,
                           {.duration = disappearTime, .delay = 5, .ease = Ease::Linear});
}

}  // namespace sv
