#include "platform/scene/random.h"

namespace sv {
namespace {
uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::seed_(uint64_t s) {
  for (auto& v : s_) v = splitmix(s);
}

// xoshiro256**: small, fast and the same everywhere, so a seeded run repeats exactly.
uint64_t Random::next() {
  uint64_t result = rotl(s_[1] * 5, 7) * 9;
  uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

int Random::range(int lo, int hiExclusive) {
  if (hiExclusive <= lo) return lo;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hiExclusive) - lo);
  // Rejection keeps every value equally likely.
  uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t x = next();
  while (x >= limit) x = next();
  uint64_t r = x % span;
  return static_cast<int>(lo + static_cast<int64_t>(r));
}

float Random::range(float lo, float hi) {
  // 24 random bits over [0, 2^24] inclusive, so both ends can come up.
  uint64_t r = next() >> 40;                       // 0 .. 2^24-1
  double u = static_cast<double>(r) / 16777215.0;  // 0 .. 1 inclusive
  return static_cast<float>(lo + (static_cast<double>(hi) - lo) * u);
}

}  // namespace sv
