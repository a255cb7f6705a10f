// Laying a row of pixels over another by their alpha, eight at a time where the processor can,
// must give what the per-pixel arithmetic gives: opaque ones copied, clear ones left out, the rest
// mixed.
#include "platform/sdl/drawing/pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace sv::sdl::pixels {
namespace {

TEST(BlendRow, MatchesThePerPixelArithmeticForEveryMixOfAlphas) {
  uint32_t seed = 99;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  // Runs of pixel art: mostly opaque or clear, some of each kind of eight together, a few mixed.
  auto alpha = [&](int kind) -> uint32_t {
    switch (kind) {
      case 0:
        return 0;
      case 1:
        return 255;
      case 2:
        return next() % 2 ? 0 : 255;
      default:
        return next() >> 24;
    }
  };
  for (uint32_t own : {0u, 0xFF000000u})
    for (int n = 0; n <= 41; ++n)
      for (int kind = 0; kind < 4; ++kind) {
        std::vector<uint32_t> from(static_cast<size_t>(n)), to(static_cast<size_t>(n) + 1);
        for (auto& p : from) p = (alpha(kind) << 24) | (next() & 0xFFFFFF);
        for (auto& p : to) p = 0xFF000000u | (next() & 0xFFFFFF);
        std::vector<uint32_t> want = to;
        for (int i = 0; i < n; ++i) {
          const uint32_t px = from[static_cast<size_t>(i)] | own, a = px >> 24;
          uint32_t& d = want[static_cast<size_t>(i)];
          d = a == 255 ? px : a == 0 ? d : over(d, px, a);
        }
        blendRow(from.data(), to.data(), n, own);
        ASSERT_EQ(to, want) << n << " pixels, kind " << kind << ", own alpha " << own;
      }
}

}  // namespace
}  // namespace sv::sdl::pixels
