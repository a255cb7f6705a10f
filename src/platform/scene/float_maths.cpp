// The float sine, cosine and power of two the game's rules and its physics use, one
// implementation for every build. The C library's differ in their last bit for some inputs
// (the desktop's and the browser's are not the same library, and the desktop's picks a variant
// by the processor), and a run recorded on one must replay to the same bits on the other.
//
// These definitions take the place of the C library's for the whole program: our own calls
// (std::sin of a float is sinf) and Box2D's, also where Box2D is a shared library, since the
// program's own definition of a function comes first when a library's call is resolved. Each
// works in double with plain arithmetic only (it calls no library function), so every build
// computes the same bits, and rounds once to float at the end: within a hair of correctly
// rounded.
//
// No header: <cmath> declares them already.
#include <cstdint>
#include <limits>

namespace {

// pi/2 in two parts: the first has its low 20 bits clear, so n times it is exact for the
// quadrant counts we meet (|n| < 2^20); beyond that the angle is first brought into one turn.
constexpr double kHalfPiHigh = 0x1.921fb544p+0;
constexpr double kHalfPiLow = 0x1.0b4611a626331p-34;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kTwoPi = 0x1.921fb54442d18p+2;
constexpr double kLn2 = 0x1.62e42fefa39efp-1;

double floorOf(double v) {
  // Exact, and the same everywhere; written out so this file calls nothing it might replace.
  if (!(v > -0x1p52 && v < 0x1p52)) return v;
  const double t = static_cast<double>(static_cast<int64_t>(v));
  return t > v ? t - 1.0 : t;
}

// sin and cos of |y| <= pi/4 by their series, to well below a float's last bit.
double sinSmall(double y) {
  const double z = y * y;
  return y + y * z *
                 (-1.0 / 6 +
                  z * (1.0 / 120 +
                       z * (-1.0 / 5040 + z * (1.0 / 362880 +
                                               z * (-1.0 / 39916800 + z * (1.0 / 6227020800.0))))));
}

double cosSmall(double y) {
  const double z = y * y;
  return 1.0 + z * (-0.5 + z * (1.0 / 24 +
                                z * (-1.0 / 720 +
                                     z * (1.0 / 40320 + z * (-1.0 / 3628800 +
                                                             z * (1.0 / 479001600.0 +
                                                                  z * (-1.0 / 87178291200.0)))))));
}

// x = n pi/2 + y with |y| <= pi/4 (a little over, at worst); returns n mod 4.
int reduce(double x, double& y) {
  if (x > 0x1p20 || x < -0x1p20) {
    x -= kTwoPi * floorOf(x / kTwoPi);  // far out: any turn will do, as long as it is the same
  }
  const double n = floorOf(x * kTwoOverPi + 0.5);
  y = (x - n * kHalfPiHigh) - n * kHalfPiLow;
  return static_cast<int>(static_cast<int64_t>(n) & 3);
}

void sinCos(float xf, double& s, double& c) {
  double y = 0;
  const int q = reduce(xf, y);
  const double a = sinSmall(y), b = cosSmall(y);
  switch (q) {
    case 0:
      s = a, c = b;
      break;
    case 1:
      s = b, c = -a;
      break;
    case 2:
      s = -a, c = -b;
      break;
    default:
      s = -b, c = a;
      break;
  }
}

bool finite(float x) { return x - x == 0.0f; }

}  // namespace

extern "C" {

float sinf(float x) {
  if (x == 0.0f || !finite(x)) return x == 0.0f ? x : x - x;  // keeps -0; NaN for inf and NaN
  double s, c;
  sinCos(x, s, c);
  return static_cast<float>(s);
}

float cosf(float x) {
  if (!finite(x)) return x - x;
  double s, c;
  sinCos(x, s, c);
  return static_cast<float>(c);
}

// From sinCos directly: written as sinf(x) and cosf(x), clang turns the pair back into a call
// of sincosf, this function, which then never returns.
void sincosf(float x, float* s, float* c) {
  if (x == 0.0f || !finite(x)) {
    *s = x == 0.0f ? x : x - x;
    *c = x == 0.0f ? 1.0f : x - x;
    return;
  }
  double ds, dc;
  sinCos(x, ds, dc);
  *s = static_cast<float>(ds);
  *c = static_cast<float>(dc);
}

float exp2f(float x) {
  if (x != x) return x + x;
  if (x >= 128.0f) return std::numeric_limits<float>::infinity();
  if (x < -151.0f) return 0.0f;
  // 2^x = 2^n e^(f ln 2), |f| <= 1/2: the series for e^u, |u| < 0.35, then an exact scale.
  const double n = floorOf(static_cast<double>(x) + 0.5);
  const double u = (static_cast<double>(x) - n) * kLn2;
  double p = 1.0, term = 1.0;
  for (int k = 1; k <= 14; ++k) {
    term *= u / k;
    p += term;
  }
  // p * 2^n, built from the bits (n is within a double's range here).
  const int e = static_cast<int>(n);
  double scale = 1.0;
  for (int i = 0; i < (e < 0 ? -e : e); ++i) scale *= 2.0;
  return static_cast<float>(e < 0 ? p / scale : p * scale);
}

}  // extern "C"
