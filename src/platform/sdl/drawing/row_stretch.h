#pragma once
// Nearest-pixel widening of pixel rows, as the final copy of the drawn picture into the output
// does it: free of SDL so the tests can hold it against the plain per-pixel gather.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SV_ROW_STRETCH_AVX2 1
#endif

#include "platform/sdl/drawing/view.h"

namespace sv::sdl {

class RowStretch {
 public:
  RowStretch() = default;
  RowStretch(int srcLen, int dstLen) : map_(nearestMap(srcLen, dstLen)) {
    const int n = std::max(srcLen, 0);
    first_.resize(static_cast<size_t>(n) + 1);
    for (int s = 0; s <= n; ++s)
      first_[static_cast<size_t>(s)] =
          static_cast<int>(std::lower_bound(map_.begin(), map_.end(), s) - map_.begin());
    step_.resize(static_cast<size_t>(n));
    bool ones = true, spans = n > 0;
    for (int s = 0; s < n; ++s) {
      const int k = first_[static_cast<size_t>(s) + 1] - first_[static_cast<size_t>(s)];
      step_[static_cast<size_t>(s)] = static_cast<uint8_t>(std::clamp(k, 0, 255));
      ones = ones && k == 1;
      spans = spans && (k == 1 || k == 2);
    }
    kind_ = ones ? Kind::Same : spans ? Kind::Spans : Kind::Gather;
#ifdef SV_ROW_STRETCH_AVX2
    wide_ = kind_ == Kind::Spans && __builtin_cpu_supports("avx2");
#endif
  }

  bool scales(int srcLen, int dstLen) const {
    return first_.size() == static_cast<size_t>(std::max(srcLen, 0)) + 1 &&
           map_.size() == static_cast<size_t>(std::max(dstLen, 0));
  }
  // Output pixel i shows source pixel map()[i].
  const std::vector<int>& map() const { return map_; }
  // The first output pixel that shows source pixel s or one right of it (s up to srcLen).
  int first(int s) const { return first_[static_cast<size_t>(s)]; }

  // Source pixels [s0, s1) of `from` into output pixels [first(s0), first(s1)) of `to`; no other
  // output pixel is written.
  void copy(const uint32_t* from, uint32_t* to, int s0, int s1) const {
    if (s0 >= s1) return;
    const int x0 = first(s0), x1 = first(s1);
    switch (kind_) {
      case Kind::Same:
        std::memcpy(to + x0, from + s0, static_cast<size_t>(s1 - s0) * sizeof(uint32_t));
        return;
      case Kind::Spans: {
#ifdef SV_ROW_STRETCH_AVX2
        if (wide_) {
          spansWide(from, to, s1, x0, x1);
          return;
        }
#endif
        // Every source pixel shows once or twice: write it twice and step on by its count (a
        // second write that belongs to the next pixel is overwritten by it); the last one with
        // care, so nothing past the end is touched.
        uint32_t* o = to + x0;
        const uint8_t* step = step_.data();
        for (int s = s0; s < s1 - 1; ++s) {
          const uint32_t px = from[s];
          o[0] = px;
          o[1] = px;
          o += step[s];
        }
        for (uint32_t* end = to + x1; o < end; ++o) *o = from[s1 - 1];
        return;
      }
      case Kind::Gather:
        for (int x = x0; x < x1; ++x) to[x] = from[map_[static_cast<size_t>(x)]];
        return;
    }
  }

 private:
#ifdef SV_ROW_STRETCH_AVX2
  // Spans eight output pixels at a time: they show at most eight neighbouring source pixels,
  // loaded at once and put in place by one permutation. Reads no source pixel from s1 on.
  __attribute__((target("avx2"))) void spansWide(const uint32_t* from, uint32_t* to, int s1, int x0,
                                                 int x1) const {
    const int* map = map_.data();
    int x = x0;
    for (; x + 8 <= x1; x += 8) {
      const int base = map[x];
      if (base + 8 > s1) break;
      const __m256i idx = _mm256_sub_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(map + x)), _mm256_set1_epi32(base));
      const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + base));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), _mm256_permutevar8x32_epi32(px, idx));
    }
    for (; x < x1; ++x) to[x] = from[map[x]];
  }
  bool wide_ = false;
#endif
  enum class Kind { Same, Spans, Gather };
  std::vector<int> map_, first_;
  std::vector<uint8_t> step_;  // output pixels of each source pixel
  Kind kind_ = Kind::Gather;
};

}  // namespace sv::sdl
