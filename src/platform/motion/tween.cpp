#include "platform/motion/tween.h"

#include <cmath>

namespace sv {

namespace {

// The curves come in families of three (in, out, in-out) after Linear, in the order of the
// enum; the arithmetic in ease() relies on that order.
enum class Family { Sine, Quad, Cubic, Quart, Quint, Expo, Circ, Back, Elastic, Bounce };
static_assert(static_cast<int>(Ease::InSine) == 1 && static_cast<int>(Ease::InOutSine) == 3);
static_assert(static_cast<int>(Ease::InBack) == 1 + 3 * static_cast<int>(Family::Back));
static_assert(static_cast<int>(Ease::InOutBounce) == 3 + 3 * static_cast<int>(Family::Bounce));

float bounceOut(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// The "in" shape of a family; out and in-out are built from it by mirroring. The in-out
// variants of back and elastic use a bigger overshoot and a longer period, as the classic
// curves do, since squeezing the plain ones into half the time looks too violent.
float easeIn(Family f, float t, bool halfTime) {
  switch (f) {
    case Family::Sine:
      return 1 - std::cos(t * kPi / 2);
    case Family::Quad:
      return t * t;
    case Family::Cubic:
      return t * t * t;
    case Family::Quart:
      return t * t * t * t;
    case Family::Quint:
      return t * t * t * t * t;
    case Family::Expo:
      return std::exp2(10 * t - 10);
    case Family::Circ:
      return 1 - std::sqrt(1 - t * t);
    case Family::Back: {
      const float s = halfTime ? 1.70158f * 1.525f : 1.70158f;
      return ((s + 1) * t - s) * t * t;
    }
    case Family::Elastic: {
      const float period = halfTime ? 4.5f : 3.0f;
      return -std::exp2(10 * t - 10) * std::sin((10 * t - 10 - period / 4) * 2 * kPi / period);
    }
    case Family::Bounce:
      return 1 - bounceOut(1 - t);
  }
  return t;
}

float& at(Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
float at(const Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
const std::optional<float>& at(const Axes& a, int i) { return i == 0 ? a.x : i == 1 ? a.y : a.z; }

// How fast the shake's noise changes its mind: about 30 new values a second.
constexpr float kShakeRate = 30;

uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

// Smooth noise in -1..1, its own sequence per tween and axis.
float shakeNoise(uint32_t seed, int axis, float time) {
  const float s = time * kShakeRate;
  const float whole = std::floor(s);
  const auto k = static_cast<uint32_t>(whole);
  const uint32_t stream = mix(seed + static_cast<uint32_t>(axis) * 0x9e3779b9u);
  auto value = [stream](uint32_t i) {
    return static_cast<float>(mix(stream ^ (i * 0x85ebca6bu)) >> 8) * (2.0f / 16777216.0f) - 1;
  };
  float f = s - whole;
  f = f * f * (3 - 2 * f);
  return std::lerp(value(k), value(k + 1), f);
}

// "By" tweens write the values underneath their change plus the change itself, rather than
// adding a difference each frame: then an undisturbed tween lands exactly on its end value and a
// shake exactly back where it began. Whatever else changed the value since our last write is
// taken into the values underneath, so other movers and other tweens still add up with ours.
void addOn(Vec3& value, Vec3& under, const Vec3& last, Vec3 change, const Axes& named) {
  for (int i = 0; i < 3; ++i) {
    if (!at(named, i)) continue;
    if (at(value, i) != at(last, i)) at(under, i) += at(value, i) - at(last, i);
    at(value, i) = at(under, i) + at(change, i);
  }
}

// The same for factors. A value someone else set while our factor was f is taken to be theirs
// times f; only when our factor has collapsed to 0 can we not tell, and take theirs as it is.
void multiplyOn(Vec3& value, Vec3& under, const Vec3& last, const Vec3& applied, Vec3 factor,
                const Axes& named) {
  for (int i = 0; i < 3; ++i) {
    if (!at(named, i)) continue;
    if (at(value, i) != at(last, i)) {
      at(under, i) = at(applied, i) != 0 ? at(value, i) / at(applied, i) : at(value, i);
    }
    at(value, i) = at(under, i) * at(factor, i);
  }
}

float orZero(float v) { return v > 0 ? v : 0; }

}  // namespace

float ease(Ease e, float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  if (e == Ease::Linear) return t;
  const int index = static_cast<int>(e) - 1;
  const auto family = static_cast<Family>(index / 3);
  switch (index % 3) {
    case 0:
      return easeIn(family, t, false);
    case 1:
      return 1 - easeIn(family, 1 - t, false);
    default:
      return t < 0.5f ? easeIn(family, 2 * t, true) / 2 : 1 - easeIn(family, 2 - 2 * t, true) / 2;
  }
}

void TweenSet::moveTo(Object& o, Axes target, TweenParams p) { add(o, Kind::MoveTo, target, p); }
void TweenSet::moveBy(Object& o, Axes offset, TweenParams p) { add(o, Kind::MoveBy, offset, p); }
void TweenSet::scaleTo(Object& o, Axes target, TweenParams p) { add(o, Kind::ScaleTo, target, p); }
void TweenSet::scaleBy(Object& o, Axes factor, TweenParams p) { add(o, Kind::ScaleBy, factor, p); }
void TweenSet::rotateBy(Object& o, Axes turns, TweenParams p) { add(o, Kind::RotateBy, turns, p); }
void TweenSet::shakePosition(Object& o, Axes amount, TweenParams p) {
  if (calm_) return;
  add(o, Kind::Shake, amount, p);
}
void TweenSet::fadeTo(Object& o, float opacity, TweenParams p) {
  add(o, Kind::Fade, {.x = opacity}, p);
}

void TweenSet::stopAll(Object& o) {
  std::erase_if(tweens_, [&o](const Tween& t) { return t.target.get() == &o; });
}

void TweenSet::add(Object& o, Kind k, Axes axes, TweenParams p) {
  // Enough for a busy screen, so that starting tweens during play does not allocate.
  if (tweens_.capacity() == 0) tweens_.reserve(128);
  p.duration = orZero(p.duration);
  p.delay = orZero(p.delay);
  Tween& t = tweens_.emplace_back();
  t.target = &o;
  t.kind = k;
  t.p = p;
  t.axes = axes;
  t.delayLeft = p.delay;
  t.seed = mix(++seq_);
}

void TweenSet::advance(float dt) {
  // Paused: nothing moves, and tweens started meanwhile wait for time to run again.
  if (!(dt > 0)) return;
  size_t kept = 0;
  for (size_t i = 0; i < tweens_.size(); ++i) {
    if (!step(tweens_[i], dt)) continue;
    if (kept != i) tweens_[kept] = std::move(tweens_[i]);
    ++kept;
  }
  tweens_.erase(tweens_.begin() + static_cast<std::ptrdiff_t>(kept), tweens_.end());
}

void TweenSet::settleFresh() {
  size_t kept = 0;
  for (size_t i = 0; i < tweens_.size(); ++i) {
    if (tweens_[i].fresh && !step(tweens_[i], 0)) continue;
    if (kept != i) tweens_[kept] = std::move(tweens_[i]);
    ++kept;
  }
  tweens_.erase(tweens_.begin() + static_cast<std::ptrdiff_t>(kept), tweens_.end());
}

bool TweenSet::step(Tween& t, float dt) {
  Object* o = t.target.get();
  if (!o || o->destroyed()) return false;  // gone, or going at the end of this frame
  if (t.fresh) {
    // Started during this frame: its clock starts now, but it shows its first values at once.
    t.fresh = false;
    dt = 0;
  }
  if (!t.begun) {
    t.delayLeft -= dt;
    if (t.delayLeft > 0) return true;
    dt = -t.delayLeft;  // the part of this frame after the delay counts
    t.delayLeft = 0;
    t.begun = true;
    switch (t.kind) {
      case Kind::MoveTo:
      case Kind::MoveBy:
      case Kind::Shake:
        t.from = o->position();
        break;
      case Kind::ScaleTo:
      case Kind::ScaleBy:
        t.from = o->localScale;
        break;
      case Kind::RotateBy:
        t.from = o->localEuler;
        break;
      case Kind::Fade:
        t.from = {o->opacity(), 0, 0};
        break;
    }
    t.last = t.from;
    t.applied = t.kind == Kind::ScaleBy ? Vec3{1, 1, 1} : Vec3{};
  }

  const float d = t.p.duration;
  float progress = 1;
  bool done = t.p.loop == Loop::None;
  if (d > 0) {
    t.elapsed += dt;
    switch (t.p.loop) {
      case Loop::None:
        if (t.elapsed < d) {
          progress = t.elapsed / d;
          done = false;
        }
        break;
      case Loop::Restart:
        t.elapsed = std::fmod(t.elapsed, d);
        progress = t.elapsed / d;
        break;
      case Loop::PingPong:
        t.elapsed = std::fmod(t.elapsed, 2 * d);
        progress = t.elapsed <= d ? t.elapsed / d : (2 * d - t.elapsed) / d;
        break;
    }
  }
  apply(t, *o, progress);
  return !done;
}

void TweenSet::apply(Tween& t, Object& o, float progress) {
  const float e = ease(t.p.ease, progress);
  Vec3 change;
  switch (t.kind) {
    case Kind::MoveTo: {
      Vec3 pos = o.position();
      for (int i = 0; i < 3; ++i)
        if (auto& v = at(t.axes, i)) at(pos, i) = std::lerp(at(t.from, i), *v, e);
      o.setPosition(pos);
      return;
    }
    case Kind::ScaleTo:
      for (int i = 0; i < 3; ++i)
        if (auto& v = at(t.axes, i)) at(o.localScale, i) = std::lerp(at(t.from, i), *v, e);
      return;
    case Kind::Fade:
      o.setOpacity(std::lerp(t.from.x, *t.axes.x, e));
      return;
    case Kind::MoveBy:
    case Kind::Shake: {
      for (int i = 0; i < 3; ++i) {
        const float amount = at(t.axes, i).value_or(0);
        at(change, i) = t.kind == Kind::MoveBy
                            ? amount * e
                            : amount * (1 - progress) * shakeNoise(t.seed, i, t.elapsed);
      }
      Vec3 pos = o.position();
      addOn(pos, t.from, t.last, change, t.axes);
      o.setPosition(pos);
      t.last = o.position();
      break;
    }
    case Kind::RotateBy:
      for (int i = 0; i < 3; ++i) at(change, i) = at(t.axes, i).value_or(0) * 360 * e;
      addOn(o.localEuler, t.from, t.last, change, t.axes);
      t.last = o.localEuler;
      break;
    case Kind::ScaleBy:
      for (int i = 0; i < 3; ++i) at(change, i) = std::lerp(1.0f, at(t.axes, i).value_or(1), e);
      multiplyOn(o.localScale, t.from, t.last, t.applied, change, t.axes);
      t.last = o.localScale;
      break;
  }
  t.applied = change;
}

}  // namespace sv
