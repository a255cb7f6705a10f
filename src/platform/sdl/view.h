#pragma once
// The camera and the drawing order, free of SDL so the tests can check them: the playfield is a
// fixed world rectangle fitted into any output size with black bars, never stretched.
#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The frame rate to pace to: the requested cap, else the game's target; never above the
// display refresh when presenting in step with it (refresh 0: unknown, taken as 60).
inline int pacedFrameRate(int gameTarget, int maxFps, bool vsync, int refreshHz) {
  int fps = maxFps > 0 ? maxFps : gameTarget;
  if (fps <= 0) fps = 60;
  if (vsync) fps = std::min(fps, refreshHz > 0 ? refreshHz : 60);
  return fps;
}

}  // namespace sv::sdl
