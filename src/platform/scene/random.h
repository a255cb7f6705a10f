#pragma once
// The game's random source: seedable and the same on every machine.
#include <array>
#include <cstddef>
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
  // The whole state, to carry a run's random sequence into a replay.
  std::array<uint64_t, 4> state() const { return {s_[0], s_[1], s_[2], s_[3]}; }
  void setState(const std::array<uint64_t, 4>& s) {
    for (size_t i = 0; i < 4; ++i) s_[i] = s[i];
  }

 private:
  void seed_(uint64_t s);
  uint64_t s_[4]{};
};

}  // namespace sv
