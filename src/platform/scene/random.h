#pragma once
// The game's random source: seedable and the same on every machine.
#include <cstdint>

namespace sv {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { seed_(seed); }
  void seed(uint64_t s) { seed_(s); }
  // An integer from lo to hiExclusive - 1; lo when the range is empty.
  int range(int lo, int hiExclusive);
  // A real number from lo to hi, both ends included.
  float range(float lo, float hi);
  uint64_t next();

 private:
  void seed_(uint64_t s);
  uint64_t s_[4]{};
};

}  // namespace sv
