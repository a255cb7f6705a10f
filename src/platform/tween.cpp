#include "platform/tween.h"

#include <algorithm>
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

// "By" tweens write the values underneath their change (from) plus the change itself, rather
// than adding a difference each frame: then an undisturbed tween lands exactly on its end value,
// a shake exactly back where it began. Whatever else moved the object since our last write is
// taken into the values underneath, so other movers and other tweens still add up with ours.
void addOn(Vec3& value, Tween& t, Vec3 change, const Axes& named) = delete;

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

}  // namespace sv
