#pragma once
// Nearest-pixel widening of pixel rows, as the final copy of the drawn picture into the output
// does it: free of SDL so the tests can hold it against the plain per-pixel gather.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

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
  enum class Kind { Same, Spans, Gather };
  std::vector<int> map_, first_;
  std::vector<uint8_t> step_;  // output pixels of each source pixel
  Kind kind_ = Kind::Gather;
};

}  // namespace sv::sdl
