#pragma once
// The camera and the drawing order, free of SDL so the tests can check them: the playfield is a
// fixed world rectangle fitted into any output size with black bars, never stretched.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/scene/components.h"
#include "platform/scene/math.h"
#include "platform/scene/object.h"

namespace sv::sdl {

inline constexpr float kViewWidth = 22.5f;   // world units shown across
inline constexpr float kViewHeight = 10.5f;  // world units shown top to bottom
inline constexpr float kArtPixelsPerUnit = 16.0f;

// Where the playfield lands in an output of outW x outH pixels.
struct Letterbox {
  float x = 0, y = 0, w = 0, h = 0;  // the playfield in output pixels
  float scale = 1;                   // output pixels per world unit

  static Letterbox fit(int outW, int outH) {
    Letterbox b;
    float ow = static_cast<float>(std::max(outW, 1)), oh = static_cast<float>(std::max(outH, 1));
    b.scale = std::min(ow / kViewWidth, oh / kViewHeight);
    b.w = kViewWidth * b.scale;
    b.h = kViewHeight * b.scale;
    b.x = (ow - b.w) * 0.5f;
    b.y = (oh - b.h) * 0.5f;
    return b;
  }
  // World (x right, y up, origin at the centre) to output pixels (y down).
  Vec2 toScreen(Vec2 p) const {
    return {x + (p.x + kViewWidth * 0.5f) * scale, y + (kViewHeight * 0.5f - p.y) * scale};
  }
  Vec2 toWorld(Vec2 s) const {
    return {(s.x - x) / scale - kViewWidth * 0.5f, kViewHeight * 0.5f - (s.y - y) / scale};
  }
  bool inside(Vec2 s) const { return s.x >= x && s.y >= y && s.x < x + w && s.y < y + h; }
};

// The scene is drawn at the art's own pixels times a whole number, the largest whose playfield
// fits the output (at least 1), and that picture is copied to the output once, nearest pixel.
inline constexpr int kArtWidth = 360;   // kViewWidth * kArtPixelsPerUnit
inline constexpr int kArtHeight = 168;  // kViewHeight * kArtPixelsPerUnit

inline int targetMultiple(int outW, int outH) {
  const float perArtPixel = Letterbox::fit(outW, outH).scale / kArtPixelsPerUnit;
  return std::max(1, static_cast<int>(std::floor(perArtPixel + 1e-3f)));
}

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The playfield in whole output pixels.
inline PixelRect letterboxPixels(int outW, int outH) {
  Letterbox b = Letterbox::fit(outW, outH);
  const int x0 = static_cast<int>(std::lround(b.x)), y0 = static_cast<int>(std::lround(b.y));
  return {x0, y0, static_cast<int>(std::lround(b.x + b.w)) - x0,
          static_cast<int>(std::lround(b.y + b.h)) - y0};
}

// The black bars around the playfield: the parts of the output outside it (none, two or four).
inline std::vector<PixelRect> barRects(int outW, int outH) {
  const PixelRect p = letterboxPixels(outW, outH);
  std::vector<PixelRect> bars;
  auto add = [&](PixelRect r) {
    if (r.w > 0 && r.h > 0) bars.push_back(r);
  };
  add({0, 0, outW, p.y});
  add({0, p.y + p.h, outW, outH - p.y - p.h});
  add({0, p.y, p.x, p.h});
  add({p.x + p.w, p.y, outW - p.x - p.w, p.h});
  return bars;
}

// Nearest-pixel scaling: output pixel i (of dstLen) shows source pixel map[i] (of srcLen).
inline std::vector<int> nearestMap(int srcLen, int dstLen) {
  std::vector<int> map(static_cast<size_t>(std::max(dstLen, 0)));
  for (int i = 0; i < dstLen; ++i)
    map[static_cast<size_t>(i)] = static_cast<int>(
        std::min<int64_t>(srcLen - 1, (int64_t{2} * i + 1) * srcLen / (int64_t{2} * dstLen)));
  return map;
}

// The output pixels [first, last) that show source pixels [from, to), by a nearestMap.
inline std::pair<int, int> mappedSpan(const std::vector<int>& map, int from, int to) {
  auto a = std::lower_bound(map.begin(), map.end(), from);
  auto b = std::lower_bound(a, map.end(), to);
  return {static_cast<int>(a - map.begin()), static_cast<int>(b - map.begin())};
}

// One drawing step as far as change goes: what it draws (a hash of picture, place, colour...)
// and the pixels it may touch.
struct DrawnBox {
  uint64_t what = 0;
  PixelRect box;
};

// The boxes of what one frame draws and the other does not; every pixel that can differ between
// the two frames lies in one of them. Steps both draw stay out, unless their order changed,
// which sets reordered (then anything may differ).
inline std::vector<PixelRect> changedBoxes(const std::vector<DrawnBox>& before,
                                           const std::vector<DrawnBox>& now, bool& reordered) {
  reordered = false;
  auto sorted = [](const std::vector<DrawnBox>& v) {
    std::vector<std::pair<uint64_t, size_t>> s(v.size());
    for (size_t i = 0; i < v.size(); ++i) s[i] = {v[i].what, i};
    std::sort(s.begin(), s.end());
    return s;
  };
  const auto a = sorted(before), b = sorted(now);
  std::vector<PixelRect> out;
  std::vector<size_t> matchOf(now.size(), SIZE_MAX);  // index in before of each matched step
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
      out.push_back(before[a[i++].second].box);
    } else if (i == a.size() || b[j].first < a[i].first) {
      out.push_back(now[b[j++].second].box);
    } else {
      matchOf[b[j++].second] = a[i++].second;
    }
  }
  size_t last = 0;
  bool any = false;
  for (size_t k : matchOf) {
    if (k == SIZE_MAX) continue;
    if (any && k < last) reordered = true;
    last = k;
    any = true;
  }
  return out;
}

// The parts of a w x h picture to send again, from the boxes that changed: the picture is cut
// into tiles of tile x tile pixels, each row of tiles gives its runs of touched tiles (runs less
// than four tiles apart joined), and runs one under the other with the same columns are joined.
// Rows of tiles are taken in bands where the same boxes are touched, so a tall box costs no more
// than a short one, and small tiles no more than large ones.
inline std::vector<PixelRect> dirtyRects(const std::vector<PixelRect>& boxes, int w, int h,
                                         int tile) {
  struct Span {
    int ty0, ty1, tx0, tx1;  // the tiles [tx0, tx1) of the rows of tiles [ty0, ty1]
  };
  std::vector<Span> spans;
  spans.reserve(boxes.size());
  for (const PixelRect& b : boxes) {
    const int x0 = std::max(0, b.x), y0 = std::max(0, b.y);
    const int x1 = std::min(w, b.x + b.w), y1 = std::min(h, b.y + b.h);
    if (x0 >= x1 || y0 >= y1) continue;
    spans.push_back({y0 / tile, (y1 - 1) / tile, x0 / tile, (x1 - 1) / tile + 1});
  }
  // Left to right, so that a band's spans, kept in this order, give its runs from the left.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.tx0 < b.tx0; });
  std::vector<int> cuts, byTop(spans.size());  // rows where a span starts or has ended
  cuts.reserve(spans.size() * 2);
  for (size_t i = 0; i < spans.size(); ++i) {
    cuts.push_back(spans[i].ty0);
    cuts.push_back(spans[i].ty1 + 1);
    byTop[i] = static_cast<int>(i);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::stable_sort(byTop.begin(), byTop.end(), [&](int a, int b) {
    return spans[static_cast<size_t>(a)].ty0 < spans[static_cast<size_t>(b)].ty0;
  });
  std::vector<PixelRect> out;
  std::vector<int> active, merged;  // the spans touching the band (in left order)
  std::vector<size_t> open, next;   // the rects that reach down to this band, the next's
  size_t top = 0;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const int r0 = cuts[k], r1 = cuts[k + 1];  // the band: rows of tiles [r0, r1)
    std::erase_if(active, [&](int i) { return spans[static_cast<size_t>(i)].ty1 < r0; });
    const size_t had = active.size();
    while (top < byTop.size() && spans[static_cast<size_t>(byTop[top])].ty0 == r0)
      active.push_back(byTop[top++]);
    if (active.size() > had) {
      std::sort(active.begin() + static_cast<std::ptrdiff_t>(had), active.end());
      merged.resize(active.size());
      std::merge(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(had),
                 active.begin() + static_cast<std::ptrdiff_t>(had), active.end(), merged.begin());
      active.swap(merged);
    }
    if (active.empty()) {  // a row of tiles with nothing between
      open.clear();
      continue;
    }
    size_t o = 0;  // runs come left to right, and so do the open rects
    next.clear();
    const int y0 = r0 * tile, y1 = std::min(h, r1 * tile);
    for (size_t i = 0; i < active.size();) {
      const Span& s = spans[static_cast<size_t>(active[i++])];
      int end = s.tx1;
      while (i < active.size() && spans[static_cast<size_t>(active[i])].tx0 - end < 4)
        end = std::max(end, spans[static_cast<size_t>(active[i++])].tx1);
      const int x0 = s.tx0 * tile, x1 = std::min(w, end * tile);
      while (o < open.size() && out[open[o]].x < x0) ++o;
      if (o < open.size() && out[open[o]].x == x0 && out[open[o]].w == x1 - x0) {
        out[open[o]].h = y1 - out[open[o]].y;
        next.push_back(open[o++]);
      } else {
        next.push_back(out.size());
        out.push_back({x0, y0, x1 - x0, y1 - y0});
      }
    }
    open.swap(next);
  }
  return out;
}

// The frame of a sprite animation to show, or -1 when there is none.
inline int animFrame(const SpriteAnim& a) {
  int n = static_cast<int>(a.frames.size());
  if (n == 0) return -1;
  if (a.fps <= 0 || a.clock <= 0) return 0;
  double f = std::floor(static_cast<double>(a.clock) * static_cast<double>(a.fps));
  if (a.loop) return static_cast<int>(std::fmod(f, static_cast<double>(n)));
  return f >= n - 1 ? n - 1 : static_cast<int>(f);
}

// Drawing order: farther (lower z) first; at equal depth the sprite's own order, then the
// order of creation, so the result never depends on how the sort shuffles equal keys.
struct DrawKey {
  float z = 0;
  int spriteOrder = 0;
  uint64_t order = 0;
  friend bool operator<(const DrawKey& a, const DrawKey& b) {
    if (a.z != b.z) return a.z < b.z;
    if (a.spriteOrder != b.spriteOrder) return a.spriteOrder < b.spriteOrder;
    return a.order < b.order;
  }
};

inline DrawKey drawKey(const Object& o) {
  return {o.position().z, o.sprite ? o.sprite->order : 0, o.order};
}

// Whether a world point is on an object's button (its touch area scaled, centred on it).
inline bool onButton(const Object& o, Vec2 world) {
  if (!o.button) return false;
  Vec3 s = o.worldScale(), p = o.position();
  float hw = o.button->size.x * std::fabs(s.x) * 0.5f,
        hh = o.button->size.y * std::fabs(s.y) * 0.5f;
  return std::fabs(world.x - p.x) <= hw && std::fabs(world.y - p.y) <= hh;
}

// The topmost shown, interactable button under a world point, or nullptr.
inline Object* buttonAt(const std::vector<std::shared_ptr<Object>>& objects, Vec2 world) {
  Object* best = nullptr;
  DrawKey bestKey;
  for (const auto& sp : objects) {
    Object& o = *sp;
    if (!o.button || !o.button->interactable || o.destroyed() || !o.activeInHierarchy()) continue;
    if (!onButton(o, world)) continue;
    DrawKey k = drawKey(o);
    if (!best || bestKey < k) {
      best = &o;
      bestKey = k;
    }
  }
  return best;
}

// The drawn frames a second to pace to: the requested cap, else the display's rate; never above
// the display's rate when presenting in step with it (refresh 0: unknown, taken as 60). The
// game's own frames do not depend on it: they run at a fixed 60 a second.
inline int pacedFrameRate(int maxFps, bool vsync, int refreshHz) {
  const int display = refreshHz > 0 ? refreshHz : 60;
  int fps = maxFps > 0 ? maxFps : display;
  if (vsync) fps = std::min(fps, display);
  return fps;
}

}  // namespace sv::sdl
