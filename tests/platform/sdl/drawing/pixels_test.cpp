// Laying a row of pixels over another by their alpha (faded or not), eight at a time where the
// processor can, must give what the per-pixel arithmetic gives: opaque ones copied, clear ones
// left out, the rest mixed.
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

// A fading picture (a score that fades out, a background fading in): each pixel's alpha times
// the fade, rounded to the nearest step, then laid over as above; eight at a time the same.
TEST(FadeRow, MatchesThePerPixelArithmeticForEveryFadeAndAlpha) {
  uint32_t seed = 7;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  for (uint32_t own : {0u, 0xFF000000u})
    for (uint32_t ma : {0u, 1u, 2u, 62u, 127u, 128u, 200u, 254u, 255u})
      for (int n : {0, 1, 7, 8, 9, 16, 23, 64}) {
        std::vector<uint32_t> from(static_cast<size_t>(n)), to(static_cast<size_t>(n) + 1);
        for (auto& p : from) p = next();
        for (size_t i = 0; i < from.size(); i += 3) from[i] |= 0xFF000000u;  // some opaque
        for (size_t i = 1; i < from.size(); i += 5) from[i] &= 0x00FFFFFFu;  // some clear
        for (auto& p : to) p = next();  // the alpha byte of what is there is kept where clear
        std::vector<uint32_t> want = to;
        for (int i = 0; i < n; ++i) {
          const uint32_t px = from[static_cast<size_t>(i)] | own;
          const uint32_t a = ((px >> 24) * ma + 127) / 255;
          uint32_t& d = want[static_cast<size_t>(i)];
          if (a != 0) d = a == 255 ? px | 0xFF000000u : over(d, px, a);
        }
        fadeRow(from.data(), to.data(), n, own, ma);
        ASSERT_EQ(to, want) << n << " pixels, fade " << ma << ", own alpha " << own;
      }
}

}  // namespace
}  // namespace sv::sdl::pixels
