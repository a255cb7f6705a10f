// The fast row widening must write exactly what the plain nearest-pixel gather writes, for any
// run of source pixels, and nothing outside the run's output pixels.
#include "platform/sdl/drawing/row_stretch.h"

#include <gtest/gtest.h>

#include <string>

namespace sv::sdl {
namespace {

TEST(RowStretch, MatchesThePerPixelGatherOnEveryRunAndWritesNothingAround) {
  struct Case {
    int src, dst;
  } cases[] = {
      {1080, 1280},  // 1280x600: target 3x, a factor of 32/27
      {1800, 1920},  // 1920x1080: 5x
      {720, 800},    // 800x600: 2x
      {1080, 2160},  // an exact double
      {1440, 1440},  // the same size
      {360, 719},    // just under double
      {360, 200},    // a window smaller than the art: pixels drop out
      {7, 13},
  };
  constexpr uint32_t kUntouched = 0xDEADBEEF;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.src) + " -> " + std::to_string(c.dst));
    const RowStretch st(c.src, c.dst);
    ASSERT_EQ(st.map(), nearestMap(c.src, c.dst));
    std::vector<uint32_t> from(static_cast<size_t>(c.src));
    for (int i = 0; i < c.src; ++i) from[static_cast<size_t>(i)] = 0xFF000000u + i * 2654435761u;
    // Whole rows, single pixels at both ends, runs of every small length and some longer ones
    // (eight output pixels go at once where the processor can) at odd places, and up to the
    // row's end.
    std::vector<std::pair<int, int>> runs{{0, c.src}, {0, 1}, {c.src - 1, c.src}};
    for (int len : {17, 33, 70})
      if (len <= c.src) runs.push_back({c.src - len, c.src});
    for (int len : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 33, 70})
      for (int s = 0; s + len <= c.src; s += 1 + c.src / 11) runs.push_back({s, s + len});
    for (auto [s0, s1] : runs) {
      std::vector<uint32_t> got(static_cast<size_t>(c.dst) + 2, kUntouched);
      st.copy(from.data(), got.data() + 1, s0, s1);
      const auto [x0, x1] = mappedSpan(st.map(), s0, s1);
      ASSERT_EQ(st.first(s0), x0);
      ASSERT_EQ(st.first(s1), x1);
      for (int x = -1; x <= c.dst; ++x) {
        const uint32_t want = x >= x0 && x < x1
                                  ? from[static_cast<size_t>(st.map()[static_cast<size_t>(x)])]
                                  : kUntouched;
        ASSERT_EQ(got[static_cast<size_t>(x + 1)], want)
            << "run " << s0 << ".." << s1 << ", output pixel " << x;
      }
    }
  }
}

}  // namespace
}  // namespace sv::sdl
