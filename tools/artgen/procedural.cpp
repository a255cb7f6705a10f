/*
 * Draws pictures by formula and adds them to the same map that holds the hand-drawn ones. Each
 * drawing function takes colours from the palette by name, computes a brightness or distance for
 * each pixel, turns it into a colour through a ramp and stores the result under a fixed name.
 * Random detail comes from generators with fixed seeds, so the order of the draws is part of the
 * picture: one extra call changes everything drawn after it from the same generator. The boss
 * damage, the crossed-out music icon and the logo build on hand-drawn pictures and throw when
 * these are absent.
 */
#include "artgen/procedural.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace svtools {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Small deterministic generator so every build draws the very same pixels.
class Rng {
 public:
  // Xorshift never leaves the state 0, so the 1 is added to keep seed 0 usable: it starts at state
  // 1.
  explicit Rng(std::uint32_t seed) : s_(seed * 2654435761u + 1u) {}
  std::uint32_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  // Uses the upper 24 of the 32 bits and divides by 2^24, so the result is in [0,1) and never
  // reaches 1.
  double uniform() { return (next() >> 8) / 16777216.0; }
  double range(double a, double b) { return a + (b - a) * uniform(); }
  // Gives 0 to n - 1; n must be positive, because it is the divisor.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

 private:
  std::uint32_t s_;
};

// Smooth value noise on a lattice of `cell` pixels, in [0,1].
class Noise {
 public:
  Noise(std::uint32_t seed, double cell) : cell_(cell) {
    Rng r(seed);
    for (double& v : lattice_) v = r.uniform();
  }
  // Blends the four lattice values around the point, first along x and then along y. The smoothed
  // weights have zero slope at the lattice points, which hides the grid lines that plain linear
  // blending would show.
  double at(double x, double y) const {
    const double fx = x / cell_, fy = y / cell_;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const double tx = smooth(fx - ix), ty = smooth(fy - iy);
    const double a = val(ix, iy), b = val(ix + 1, iy), c = val(ix, iy + 1), d = val(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
  }
  // A few octaves layered, still in [0,1].
  double fractal(double x, double y) const {
    // The weights 4, 2 and 1 add up to 7, hence the division. The added offsets move the finer
    // layers away from the coarse one, so their lattice points do not all meet at the origin.
    return (at(x, y) * 4 + at(x * 2.03 + 17, y * 2.03 + 5) * 2 + at(x * 4.1 + 3, y * 4.1 + 11)) /
           7.0;
  }

 private:
  static double smooth(double t) { return t * t * (3 - 2 * t); }
  double val(int x, int y) const {
    // The mask wraps the lattice every 64 cells and also works for negative coordinates: -1 & 63
    // is 63, so the index stays inside the array.
    return lattice_[static_cast<std::size_t>((x & 63) + 64 * (y & 63))];
  }
  double cell_;
  std::array<double, 64 * 64> lattice_{};
};

using Ramp = std::vector<Rgba>;

// The order of the names gives t its meaning: the explosions list the hottest colour first, the
// shaded bodies the darkest. At least one name is needed, since the pick functions compute size()
// - 1.
Ramp ramp(const Palette& pal, std::initializer_list<const char*> names) {
  Ramp r;
  for (const char* n : names) r.push_back(pal[n]);
  return r;
}

// Picks a ramp colour for t in [0,1], dithering between neighbours so shading stays in palette.
Rgba pick(const Ramp& r, double t, int x, int y) {
  // With four colours t = 0.5 becomes 1.5: pixels whose threshold lies below 0.5 take colour 2,
  // the others colour 1.
  t = std::clamp(t, 0.0, 1.0) * static_cast<double>(r.size() - 1);
  const int i = static_cast<int>(std::floor(t));
  // At t = 1 there is no next colour to dither with, so the last one is returned before i + 1
  // could run past the end.
  if (i >= static_cast<int>(r.size()) - 1) return r.back();
  return (t - i) > bayer4(x, y) ? r[static_cast<std::size_t>(i + 1)]
                                : r[static_cast<std::size_t>(i)];
}

// The nearest ramp colour, without dithering.
Rgba pick_flat(const Ramp& r, double t) {
  t = std::clamp(t, 0.0, 1.0) * static_cast<double>(r.size() - 1);
  return r[static_cast<std::size_t>(std::lround(t))];
}

// Lambert light from the upper left on a sphere; (dx, dy) are in units of the radius.
double sphere_light(double dx, double dy) {
  // Height of the unit sphere above this point; the max keeps the root real for points outside the
  // disc.
  const double dz = std::sqrt(std::max(0.0, 1 - dx * dx - dy * dy));
  // The y axis points down, so negative x and y mean upper left. The middle of the disc gets about
  // 0.58, and points turned away from the light get 0.
  const double lx = -0.55, ly = -0.6, lz = 0.58;
  const double len = std::sqrt(lx * lx + ly * ly + lz * lz);
  return std::max(0.0, (dx * lx + dy * ly + dz * lz) / len);
}

// ---------------------------------------------------------------- boss flash and damage

void boss_extras(const Palette& pal, std::map<std::string, Image>& pics) {
  const auto it = pics.find("boss");
  if (it == pics.end()) throw std::runtime_error("boss must be drawn before its damage");
  // This reference stays valid while pictures are added below, because inserting into a std::map
  // does not move its other elements.
  const Image& boss = it->second;
  pics["boss_white"] = boss.silhouette(pal["white"]);

  Image dmg(boss.w(), boss.h());
  Rng rng(77);
  auto on_hull = [&](int x, int y) { return boss.at(x, y).a != 0; };
  // Draws points over the whole rectangle until one hits a visible pixel, so the hull is covered
  // evenly whatever its shape. The picture needs at least one visible pixel for the search to end.
  auto random_hull_point = [&](int& x, int& y) {
    do {
      x = rng.below(boss.w());
      y = rng.below(boss.h());
    } while (!on_hull(x, y));
  };
  const Rgba crack = pal["void"], ember = pal["orange"], hot = pal["cream"], flame = pal["red"];
  for (int level = 0; level < 5; ++level) {
    // Each level keeps the previous damage and adds more: cracks first, then fires.
    const int cracks = level == 0 ? 2 : 3;
    for (int c = 0; c < cracks; ++c) {
      int x, y;
      random_hull_point(x, y);
      // Cracks may grow with the level: 4 to 7 steps at level 0, 4 to 15 at level 4. They stop
      // early where they leave the hull.
      const int len = 4 + rng.below(4 + level * 2);
      int dx = rng.below(2) ? 1 : -1, dy = rng.below(3) - 1;
      for (int s = 0; s < len && on_hull(x, y); ++s) {
        dmg.set(x, y, crack);
        // The ember goes only on a pixel without damage, so it does not erase a crack drawn
        // earlier. The draw comes first in the test and is thus made whatever the pixels hold.
        if (rng.below(4) == 0 && on_hull(x, y + 1) && dmg.at(x, y + 1).a == 0)
          dmg.set(x, y + 1, faded(ember, 0.9));
        if (rng.below(3) == 0) dy = rng.below(3) - 1;
        if (rng.below(5) == 0) dx = -dx;
        x += dx;
        y += dy;
      }
    }
    if (level >= 2) {
      // One, two and three new fires at levels 2, 3 and 4; with the ones kept from before that
      // makes 1, 3 and 6.
      const int fires = level - 1;
      for (int f = 0; f < fires; ++f) {
        int x, y;
        random_hull_point(x, y);
        for (int j = -2; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) {
            if (!on_hull(x + i, y + j)) continue;
            // Distance in steps from the flame's core, which sits one pixel above the chosen
            // point. The colours run from hot through ember to flame, and the corners further than
            // two steps away are left out.
            const int d = std::abs(i) + std::abs(j + 1);
            if (d > 2) continue;
            dmg.set(x + i, y + j, d == 0 ? hot : (d == 1 ? ember : flame));
          }
        // Soot around the fire.
        for (int k = 0; k < 6; ++k) {
          const int sx = x + rng.below(5) - 2, sy = y + rng.below(4) - 1;
          if (on_hull(sx, sy) && dmg.at(sx, sy).a == 0) dmg.set(sx, sy, pal["shade"]);
        }
      }
    }
    // Stores a copy, so the next level can go on drawing on dmg without changing this one.
    pics["boss_damage" + std::to_string(level)] = dmg;
  }
}

// ---------------------------------------------------------------- explosions

enum class Burst { kFire, kSpark, kSparkle };

// Makes four frames, name_0 to name_3, of one burst. The noise and the flying bits are set up once
// and shared by the frames, so the same fragments seem to move instead of new ones appearing each
// time. The ramp must hold at least two colours, as heat[1] is used directly.
void explosion(std::map<std::string, Image>& pics, const std::string& name, int size,
               const Ramp& heat, const Rgba& spark, Burst kind, std::uint32_t seed) {
  const double half = size / 2.0;
  const Noise noise(seed, std::max(2.0, size / 5.0));
  Rng rng(seed + 1);
  struct Bit {
    double angle, speed, life;
  };
  std::vector<Bit> bits(static_cast<std::size_t>(kind == Burst::kFire ? size / 2 + 4 : 10));
  // Values in braces are evaluated from left to right, which fixes which draw becomes the angle,
  // the speed and the life.
  for (Bit& b : bits) b = {rng.range(0, 2 * kPi), rng.range(0.55, 1.0), rng.range(0.5, 1.0)};

  for (int f = 0; f < 4; ++f) {
    Image img(size, size);
    // The time in the middle of each frame: 0.125, 0.375, 0.625 and 0.875.
    const double t = (f + 0.5) / 4.0;
    if (kind == Burst::kFire) {
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const double r = std::hypot(x + 0.5 - half, y + 0.5 - half) / half;
          // The sample point moves by 3 and 2 pixels per frame, so the flames change shape between
          // frames. Taking off 0.5 lets the noise both add to the fire and eat into it.
          const double n = noise.fractal(x + f * 3.0, y + f * 2.0) - 0.5;
          double v = 0;
          // v is the strength of the fire at this distance. Frames 0 and 1 are solid discs that
          // end near 0.46 and 0.71 of the half size when n is 0; frames 2 and 3 are rings around
          // 0.55 and 0.75. The noise weight rises from 0.4 to 1.2, so the shape gets more ragged
          // as it spreads.
          switch (f) {
            case 0:
              v = 1.15 - r / 0.42 + n * 0.4;
              break;
            case 1:
              v = 1.0 - r / 0.75 + n * 0.7;
              break;
            case 2:
              v = 0.75 - std::abs(r - 0.55) / 0.3 + n * 1.0;
              break;
            default:
              v = 0.45 - std::abs(r - 0.75) / 0.22 + n * 1.2;
              break;
          }
          if (v <= 0.05) continue;
          // Later frames burn cooler: shift toward the dark end of the ramp.
          const double heat_t = std::clamp(1.0 - v * (1.1 - f * 0.22), 0.0, 1.0);
          const Rgba c = pick(heat, heat_t, x, y);
          img.set(x, y, f == 3 ? faded(c, 0.85) : c);
        }
    }
    if (kind == Burst::kSparkle) {
      // Little four-point stars flying out on a ring.
      const double rad = half * (0.2 + 0.7 * t);
      for (std::size_t i = 0; i < 8; ++i) {
        const double a = i * kPi / 4 + f * 0.2;
        // half - 0.5 is the middle counted in pixel indices, 7.5 for a 16 pixel picture, so the
        // ring of stars sits evenly around it.
        const int cx = static_cast<int>(std::lround(half - 0.5 + std::cos(a) * rad));
        const int cy = static_cast<int>(std::lround(half - 0.5 + std::sin(a) * rad));
        const int arm = f < 2 ? 2 : 1;
        const Rgba c = pick(heat, t * 0.9, cx, cy);
        for (int k = -arm; k <= arm; ++k) {
          img.set(cx + k, cy, c);
          img.set(cx, cy + k, c);
        }
        // Set after the arms, which both pass through this pixel and would cover the bright core.
        img.set(cx, cy, heat.front());
      }
      if (f == 0) img.fill_circle(half, half, half * 0.3, heat.front());
      if (f == 1) img.ring(half, half, half * 0.25, half * 0.42, heat[1]);
    }
    // Sparks and debris flying outward; streaks for the spark burst.
    for (const Bit& b : bits) {
      // Lives run from 0.5 to 1, so a bit is present in the first three frames, and those with a
      // life below 0.675 are gone in the last, at t = 0.875.
      if (t > b.life + 0.2) continue;
      // At most about 0.89 of the half size, reached by the fastest bits in the last frame, so
      // they stay inside the picture.
      const double dist = half * (0.15 + 0.85 * t * b.speed);
      const double px = half + std::cos(b.angle) * dist, py = half + std::sin(b.angle) * dist;
      if (kind == Burst::kSpark) {
        // The streak gets shorter as it flies: for a 16 pixel picture about 1.9 pixels in frame 0
        // and 0.6 in frame 3.
        const double tail = half * 0.22 * (1.2 - t);
        const int x0 = static_cast<int>(std::floor(px)), y0 = static_cast<int>(std::floor(py));
        const int x1 = static_cast<int>(std::floor(px - std::cos(b.angle) * tail));
        const int y1 = static_cast<int>(std::floor(py - std::sin(b.angle) * tail));
        img.line(x1, y1, x0, y0, pick(heat, t, x0, y0));
        // Drawn after the line so that the head stays brighter than its tail.
        img.set(x0, y0, f < 2 ? heat.front() : heat[1]);
      } else if (kind == Burst::kFire && f >= 1) {
        img.set(static_cast<int>(px), static_cast<int>(py), f == 3 ? faded(spark, 0.7) : spark);
      }
    }
    if (kind == Burst::kSpark && f == 0) img.fill_circle(half, half, half * 0.22, heat.front());
    pics[name + "_" + std::to_string(f)] = img;
  }
}

// ---------------------------------------------------------------- shields

void shields(const Palette& pal, std::map<std::string, Image>& pics) {
  const Rgba fill = pal["shield"], edge = pal["shield_edge"], white = pal["white"];
  {
    // A dome over a base: open at the bottom, brighter at the rim, faint scan lines.
    Image img(20, 10);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) {
        // The centre lies on the bottom edge of the picture, at y = 10, so only the upper half of
        // the circle is visible.
        const double dx = (x + 0.5 - 10) / 10.0, dy = (y + 0.5 - 10) / 10.0;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d > 1.0) continue;
        Rgba c = faded(fill, 0.6 + 0.6 * d * d);
        if (y % 3 == 1) c = faded(edge, 0.35);
        // The rim is chosen last, so the scan lines in rows 1, 4 and 7 do not cut through it.
        if (d > 0.86) c = edge;
        img.set(x, y, c);
      }
    img.set(5, 3, faded(white, 0.7));
    img.set(6, 2, faded(white, 0.7));
    img.set(4, 4, faded(white, 0.5));
    pics["shield"] = img;
  }
  {
    // The bubble around the ship: thin bright rim, clear middle, a glint at the upper left.
    Image img(24, 20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 24; ++x) {
        // Separate radii for x and y, 12 and 10, turn the circle into an ellipse that fills the
        // picture.
        const double dx = (x + 0.5 - 12) / 12.0, dy = (y + 0.5 - 10) / 10.0;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d > 1.0) continue;
        // The cube keeps the middle faint: the strength is 0.25 at the centre and rises to about
        // 0.97 just inside the rim.
        img.set(x, y, d > 0.87 ? edge : faded(fill, 0.25 + 1.1 * d * d * d));
      }
    for (int k = 0; k < 3; ++k) img.set(5 + k, 4 - (k > 0 ? 1 : 0), faded(white, 0.8));
    img.set(4, 5, faded(white, 0.6));
    img.set(4, 6, faded(white, 0.4));
    pics["shield_ring"] = img;
  }
}

// ---------------------------------------------------------------- backgrounds

void planet(Image& img, double cx, double cy, double r, const Ramp& body, const Rgba& rim,
            double band_freq, std::uint32_t seed) {
  // The noise cell follows the radius, so small and large planets show a similar amount of detail.
  const Noise noise(seed, r / 2.5);
  for (int y = 0; y < img.h(); ++y)
    for (int x = 0; x < img.w(); ++x) {
      const double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - cy) / r;
      const double d2 = dx * dx + dy * dy;
      if (d2 > 1.0) {
        // A thin lit atmosphere on the sunny side.
        const double d = std::sqrt(d2);
        // Dividing by r makes the glow reach 1.6 pixels beyond the edge for every planet size. It
        // is blended, so the sky behind it still shows.
        if (d < 1.0 + 1.6 / r && (dx + dy) < -0.35) img.blend(x, y, faded(rim, 0.55));
        continue;
      }
      const double light = sphere_light(dx, dy);
      // The noise shifts each band by up to a fifth of the radius, which makes the stripes wavy;
      // 0.06 keeps them weaker than the light.
      const double bands = std::sin((dy + noise.at(x, y) * 0.2) * band_freq) * 0.06;
      img.set(x, y, pick(body, 0.05 + light * 0.95 + bands, x, y));
    }
}

// count is an upper limit, since a star that falls on a refused pixel is dropped and not drawn
// again elsewhere.
void stars(Image& img, const Palette& pal, int count, std::uint32_t seed) {
  Rng rng(seed);
  const Rgba dim = pal["dusk"], mid = pal["steel"], bright = pal["silver"], ice = pal["ice"],
             white = pal["white"];
  for (int i = 0; i < count; ++i) {
    const int x = rng.below(img.w()), y = rng.below(img.h());
    // The named colours are sky. Other opaque colours are refused, which includes slate, the last
    // colour of the nebula, so its densest spots get no star centres.
    if (img.at(x, y).a == 255 && img.at(x, y) != pal["void"] && img.at(x, y) != pal["night"] &&
        img.at(x, y) != pal["navy"] && img.at(x, y) != pal["plum"])
      continue;  // not in front of a planet
    // Out of 100 rolls 62 give a dim star, 24 a medium one, 10 a bright or icy one and 4 a white
    // one with a small cross around it.
    const int roll = rng.below(100);
    if (roll < 62) {
      img.set(x, y, dim);
    } else if (roll < 86) {
      img.set(x, y, mid);
    } else if (roll < 96) {
      img.set(x, y, roll % 2 ? bright : ice);
    } else {
      img.set(x, y, white);
      for (auto [ox, oy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        img.set(x + ox, y + oy, mid);
    }
  }
}

// Deep space: a dark gradient, a faint nebula, stars.
Image space(const Palette& pal, int w, int h, std::uint32_t seed, double nebula) {
  Image img(w, h);
  // Mostly flat colour: solid void at the top, solid night at the bottom, a dithered band
  // between. Dither everywhere reads as a screen door.
  const Ramp sky = ramp(pal, {"void", "night"});
  const Noise cloud(seed, 38);
  const Ramp haze = ramp(pal, {"night", "plum", "slate"});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // For a height of 168 the rows down to 58 are pure void, and from about row 126 on it is
      // pure night.
      const double base = std::clamp((static_cast<double>(y) / h - 0.35) / 0.4, 0.0, 1.0);
      // Stretching y by 1.4 makes the clouds wider than they are tall.
      const double n = cloud.fractal(x, y * 1.4);
      const double glow = std::clamp((n - 0.56) * 3.0, 0.0, 1.0) * nebula;
      Rgba c = pick(sky, base, x, y);
      // The shifted threshold keeps this choice apart from the one in pick. With the same
      // threshold, a glow below 0.5 that passes here would also pass there, because the
      // three-colour ramp doubles it, and night would never be mixed in.
      if (glow > bayer4(x + 1, y + 2)) c = pick(haze, glow, x, y);
      img.set(x, y, c);
    }
  return img;
}

void backgrounds(const Palette& pal, std::map<std::string, Image>& pics) {
  const int w = 360, h = 168;  // 22.5 x 10.5 world units at 16 px per unit
  {
    Image img = space(pal, w, h, 11, 0.4);
    // The stars come before the planets, so a planet simply covers those behind it.
    stars(img, pal, 260, 21);
    planet(img, 302, 36, 17, ramp(pal, {"night", "navy", "teal", "aqua", "ice"}), pal["ice"], 9, 3);
    planet(img, 58, 22, 5, ramp(pal, {"night", "slate", "steel", "silver"}), pal["silver"], 3, 4);
    pics["bg_stage"] = img;
  }
  {
    Image img = space(pal, w, h, 12, 0.75);
    stars(img, pal, 300, 22);
    // A great planet low on the right, with a tilted ring: the far side of the ring is
    // hidden behind the planet, the near side crosses in front of it.
    const double cx = 282, cy = 124, r = 54;
    const Ramp ring_ramp = ramp(pal, {"slate", "steel", "silver"});
    auto draw_ring = [&](bool near_side) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const double rx = x + 0.5 - cx, ry = y + 0.5 - cy;
          // Rotate into the ring's frame, then squash it into an ellipse.
          const double u = rx * 0.98 - ry * 0.2, v = rx * 0.2 + ry * 0.98;
          // The ring lies between 0.8 and 1 of an ellipse with half axes 98 and 17. Along its
          // length that is 78 to 98 pixels, well outside the planet's radius of 54; across it is
          // at most 17, so it passes over the disc.
          const double d = std::hypot(u / 98.0, v / 17.0);
          if (d < 0.8 || d > 1.0 || (v > 0) != near_side) continue;
          if (d > 0.88 && d < 0.91) continue;  // a gap between two bands
          // The shade rises to 0.6 at the outer edge, and the left half gets 0.35 more, as if lit
          // from that side.
          img.set(x, y, pick(ring_ramp, (d - 0.8) / 0.2 * 0.6 + (u < 0 ? 0.35 : 0.0), x, y));
        }
    };
    draw_ring(false);
    planet(img, cx, cy, r, ramp(pal, {"night", "plum", "violet", "lilac"}), pal["pink"], 12, 8);
    draw_ring(true);
    planet(img, 46, 40, 9, ramp(pal, {"night", "rust", "orange", "cream"}), pal["cream"], 5, 9);
    pics["bg_title"] = img;
  }
}

// ---------------------------------------------------------------- interface

void panels_and_buttons(const Palette& pal, std::map<std::string, Image>& pics) {
  {
    Image img(160, 80);
    img.fill_round_rect(0, 0, 160, 80, 6, pal["steel"]);
    img.fill_round_rect(1, 1, 158, 78, 5, pal["slate"]);
    // Built apart, so its rounded corners are transparent and the copy below leaves the slate
    // frame visible there.
    Image inner(156, 76);
    inner.fill_round_rect(0, 0, 156, 76, 4, faded(pal["night"], 0.93));
    inner.fill_rect(4, 1, 148, 1, faded(pal["navy"], 0.93));
    // Replace (not blend) the inside so the panel stays see-through in the middle.
    for (int y = 0; y < 76; ++y)
      for (int x = 0; x < 156; ++x)
        if (inner.at(x, y).a) img.set(x + 2, y + 2, inner.at(x, y));
    pics["panel"] = img;
  }
  auto button = [&](const char* border, const char* top, const char* bottom, const char* shine,
                    const char* shade, bool pressed) {
    // A pressed button starts one pixel lower and is one pixel shorter, so its top sinks while its
    // bottom edge stays at the same height.
    const int off = pressed ? 1 : 0;
    const Ramp face = ramp(pal, {bottom, top});
    // Dark edge, coloured border, shaded face with a shine line on top and shade below.
    Image b(64, 20);
    b.fill_round_rect(0, off, 64, 20 - off, 5, pal["void"]);
    b.fill_round_rect(1, 1 + off, 62, 18 - off, 4, pal[border]);
    Image f(60, 16 - off);
    f.fill_round_rect(0, 0, 60, 16 - off, 3, pal[top]);
    // The rounded rectangle serves as a mask: only its filled pixels get the gradient, with the
    // top colour in row 0.
    for (int y = 0; y < f.h(); ++y)
      for (int x = 0; x < 60; ++x)
        if (f.at(x, y).a) f.set(x, y, pick(face, 1.0 - static_cast<double>(y) / f.h(), x, y));
    if (!pressed) {
      f.fill_rect(3, 1, 54, 1, pal[shine]);
      f.fill_rect(3, f.h() - 1, 54, 1, pal[shade]);
    }
    for (int y = 0; y < f.h(); ++y)
      for (int x = 0; x < 60; ++x)
        if (f.at(x, y).a) b.set(x + 2, y + 2 + off, f.at(x, y));
    return b;
  };
  pics["button"] = button("ice", "sky", "blue", "ice", "navy", false);
  pics["button_down"] = button("sky", "blue", "navy", "sky", "navy", true);
  pics["button_off"] = button("dusk", "slate", "night", "dusk", "night", false);

  // Round touch buttons.
  auto round_button = [&]() {
    Image img(24, 24);
    img.fill_circle(12, 12, 11.6, faded(pal["night"], 0.6));
    img.ring(12, 12, 10.2, 11.6, faded(pal["silver"], 0.85));
    return img;
  };
  {
    Image l = round_button();
    const Rgba c = pal["white"];
    // Arrow pointing left: a triangle head and a short shaft.
    for (int x = 5; x <= 11; ++x) {
      const int reach = x - 4;
      for (int y = 12 - reach; y < 12 + reach; ++y) l.set(x, y, c);
    }
    l.fill_rect(12, 10, 6, 4, c);
    pics["button_left"] = l;
    pics["button_right"] = l.mirrored_x();
  }
  {
    Image f = round_button();
    const Rgba c = pal["white"], red = pal["red"];
    f.ring(12, 12, 4.6, 6.0, c);
    f.fill_rect(11, 4, 2, 4, c);
    f.fill_rect(11, 16, 2, 4, c);
    f.fill_rect(4, 11, 4, 2, c);
    f.fill_rect(16, 11, 4, 2, c);
    f.fill_rect(11, 11, 2, 2, red);
    pics["button_fire"] = f;
  }
  {
    Image bg(64, 6);
    bg.fill_round_rect(0, 0, 64, 6, 2, pal["void"]);
    bg.fill_round_rect(1, 1, 62, 4, 1, pal["navy"]);
    pics["meter_bg"] = bg;
    Image fill(64, 6);
    fill.fill_round_rect(0, 0, 64, 6, 2, pal["aqua"]);
    const std::array<const char*, 6> rows = {"teal", "ice", "aqua", "aqua", "teal", "teal"};
    // Colours the bar row by row but only inside the rounded shape, so the ends keep their
    // corners.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 64; ++x)
        if (fill.at(x, y).a) fill.set(x, y, pal[rows[static_cast<std::size_t>(y)]]);
    fill.fill_rect(2, 1, 60, 1, pal["pale"]);
    pics["meter_fill"] = fill;
    // The same bar in greys, for meters the game tints in their own colour.
    Image light(64, 6);
    light.fill_round_rect(0, 0, 64, 6, 2, pal["pale"]);
    const std::array<const char*, 6> greys = {"silver", "white",  "pale",
                                              "pale",   "silver", "silver"};
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 64; ++x)
        if (light.at(x, y).a) light.set(x, y, pal[greys[static_cast<std::size_t>(y)]]);
    light.fill_rect(2, 1, 60, 1, pal["white"]);
    pics["meter_fill_light"] = light;
  }
}

void small_icons(const Palette& pal, std::map<std::string, Image>& pics) {
  {
    Image q(14, 14);
    const Rgba c = pal["white"];
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 14; ++x) {
        const double dx = x + 0.5 - 7, dy = y + 0.5 - 7.5;
        const double d = std::hypot(dx, dy);
        if (d < 4.1 || d > 5.7) continue;
        if (dy < 0 && std::abs(dx) < 2.6) continue;  // the gap for the bar
        q.set(x, y, c);
      }
    q.fill_rect(6, 1, 2, 7, c);
    pics["icon_quit"] = q;
  }
  {
    // music_on must already be in the map, because its outline becomes the grey base under the red
    // stroke.
    const auto on = pics.find("music_on");
    if (on == pics.end()) throw std::runtime_error("music_on must be drawn first");
    Image off = on->second.silhouette(pal["steel"]);
    for (int i = 0; i < 13; ++i) {
      off.set(i, i, pal["red"]);
      off.set(i + 1, i, pal["red"]);
    }
    pics["music_off"] = off;
  }
  Image w(4, 4);
  w.fill_rect(0, 0, 4, 4, pal["white"]);
  pics["white"] = w;
  Image m(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) m.set(x, y, ((x / 2 + y / 2) % 2) ? pal["void"] : pal["magenta"]);
  pics["missing"] = m;
  Image trail(6, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      // Distance from the middle as a part of the radius. The strength falls from about 0.7 in the
      // four middle pixels to nothing at the edge.
      const double d = std::hypot(x + 0.5 - 3, y + 0.5 - 3) / 3.0;
      if (d < 1.0) trail.set(x, y, faded(pal["white"], std::pow(1.0 - d, 1.3)));
    }
  pics["trail"] = trail;
}

// ---------------------------------------------------------------- pickups and coins

// 5x5 letters for the pickups.
const std::map<char, std::array<const char*, 5>>& tiny_letters() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::map<char, std::array<const char*, 5>> letters = {
      {'S', {".####", "#....", ".###.", "....#", "####."}},
      {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
      {'P', {"####.", "#...#", "####.", "#....", "#...."}},
      {'Q', {".###.", "#...#", "#.#.#", "#..#.", ".##.#"}},
      {'U', {"#...#", "#...#", "#...#", "#...#", ".###."}},
  };
  return letters;
}

void pickups(const Palette& pal, std::map<std::string, Image>& pics) {
  struct Kind {
    const char* name;
    char letter;
    Ramp body;
  };
  const std::vector<Kind> kinds = {
      {"pickup_sh", 'S', ramp(pal, {"teal", "aqua", "ice", "white"})},
      {"pickup_mf", 'M', ramp(pal, {"forest", "green", "lime", "white"})},
      {"pickup_pb", 'P', ramp(pal, {"plum", "magenta", "pink", "white"})},
      {"pickup_qf", 'Q', ramp(pal, {"rust", "orange", "gold", "cream"})},
      {"pickup_uf", 'U', ramp(pal, {"blue", "sky", "ice", "white"})},
  };
  for (const Kind& k : kinds) {
    Image img(12, 12);
    // A rounded capsule shaded like a glossy bead.
    Image shape(12, 12);
    shape.fill_round_rect(1, 0, 10, 12, 4, pal["white"]);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        if (!shape.at(x, y).a) continue;
        const double dx = (x + 0.5 - 6) / 5.0, dy = (y + 0.5 - 6) / 6.0;
        // Flat bands, no dithering: at this size dither reads as noise.
        img.set(x, y, pick_flat(k.body, 0.1 + sphere_light(dx * 0.8, dy * 0.8) * 0.62));
      }
    // Dark rim.
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x)
        if (shape.at(x, y).a && (!shape.at(x - 1, y).a || !shape.at(x + 1, y).a ||
                                 !shape.at(x, y - 1).a || !shape.at(x, y + 1).a))
          img.set(x, y, k.body[0]);
    // The letter, white with a dark edge so it reads on any shade of the body.
    const auto& rows = tiny_letters().at(k.letter);
    // Two pixels larger than the letter, which is placed at 1, 1 to leave room for the outline on
    // every side.
    Image letter(7, 7);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x)
        if (rows[static_cast<std::size_t>(y)][x] == '#') letter.set(x + 1, y + 1, pal["white"]);
    letter.outline(k.body[0]);
    img.blit(letter, 3, 3);
    img.set(3, 1, pal["white"]);
    img.set(2, 2, k.body[3]);
    pics[k.name] = img;
  }
}

void coins(const Palette& pal, std::map<std::string, Image>& pics) {
  struct Coin {
    const char* name;
    Ramp metal;
    int emblem;  // 0 dot, 1 diamond, 2 star
  };
  const std::vector<Coin> list = {
      {"bonus_10", ramp(pal, {"brown", "rust", "tan", "orange"}), 0},
      {"bonus_25", ramp(pal, {"dusk", "steel", "silver", "white"}), 1},
      {"bonus_50", ramp(pal, {"rust", "orange", "gold", "cream"}), 2},
  };
  for (const Coin& c : list) {
    // Dark edge, a bevelled rim lit from the upper left, a flat face with a sunken ring.
    Image img(12, 12);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        const double dx = x + 0.5 - 6, dy = y + 0.5 - 6;
        const double d = std::hypot(dx, dy);
        if (d > 5.9) continue;
        // The rim uses the light colour on the upper left, and the ring inside it swaps the two.
        // That reversal is what makes the ring look sunken.
        const bool lit = dx + dy < 0;
        Rgba col = c.metal[2];
        if (d > 5.0)
          col = c.metal[0];
        else if (d > 4.0)
          col = lit ? c.metal[3] : c.metal[1];
        else if (d > 3.2)
          col = lit ? c.metal[1] : c.metal[3];
        img.set(x, y, col);
      }
    // Engraved emblem: darker than the face, caught by the light on its lower right.
    const Rgba hi = c.metal[1], lo = c.metal[3];
    switch (c.emblem) {
      case 0:
        img.fill_rect(5, 4, 2, 4, hi);
        img.fill_rect(7, 5, 1, 3, lo);
        img.set(4, 4, hi);
        break;
      case 1:
        // The rows grow from both ends towards the middle: widths 2, 4 and 6 from row 3 down and
        // from row 8 up.
        for (int k = 0; k < 3; ++k) {
          img.fill_rect(5 - k, 3 + k, 2 + 2 * k, 1, hi);
          img.fill_rect(5 - k, 8 - k, 2 + 2 * k, 1, hi);
          img.set(7 + k, 8 - k, lo);  // shadow along the lower right edge
        }
        break;
      default:
        img.fill_rect(5, 3, 2, 6, hi);
        img.fill_rect(3, 5, 6, 2, hi);
        img.set(7, 8, lo);
        img.set(9, 6, lo);
        break;
    }
    img.set(3, 2, pal["white"]);
    pics[c.name] = img;
  }
}

// ---------------------------------------------------------------- title art

void logo(const Palette& pal, std::map<std::string, Image>& pics) {
  // The letters are grid entries named _logo_ plus the character. A letter with a character
  // outside the palette is not in the map and throws here like an absent one.
  auto letter = [&](char ch) -> const Image& {
    const auto it = pics.find(std::string("_logo_") + ch);
    if (it == pics.end()) throw std::runtime_error(std::string("logo letter missing: ") + ch);
    return it->second;
  };
  Image img(160, 48);
  auto line = [&](const std::string& text, int y, const Ramp& grad) {
    const int scale = 2, gap = 3;
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
      width += letter(text[i]).w() * scale + (i + 1 < text.size() ? gap : 0);
    // Four spare pixels on each side take the lean, the two outlines and the shadow's outline. The
    // height allows for letters of 9 rows.
    Image word(width + 8, 9 * scale + 8);
    int x = 4;
    for (char ch : text) {
      const Image big = letter(ch).scaled(scale);
      for (int j = 0; j < big.h(); ++j)
        for (int i = 0; i < big.w(); ++i) {
          if (!big.at(i, j).a) continue;
          const double t = 1.0 - static_cast<double>(j) / (big.h() - 1);
          // A slight lean to the right makes the letters look in motion.
          const int lean = (big.h() - 1 - j) / 6;
          word.set(x + i + lean, 4 + j, pick(grad, t, i, j));
        }
      x += big.w() + gap;
    }
    // Shine on the top edge of every stroke.
    Image shined = word;
    // Reads word and writes shined, so the white pixels do not affect the test for the rows below.
    for (int j = 1; j < word.h(); ++j)
      for (int i = 0; i < word.w(); ++i)
        if (word.at(i, j).a && !word.at(i, j - 1).a) shined.set(i, j, pal["white"]);
    // Taken before the dark outlines are added, so the shadow follows the letters and gets an
    // outline of its own.
    Image shadow = shined.silhouette(pal["plum"]);
    shadow.outline(pal["plum"]);
    shined.outline(pal["void"]);
    shined.outline(faded(pal["void"], 0.6));
    const int ox = (160 - word.w()) / 2;
    // The shadow goes first, one pixel right and two down, and the word then covers most of it.
    img.blit(shadow, ox + 1, y + 2);
    img.blit(shined, ox, y);
  };
  // The first four rows of a word are margin, so y = -3 puts the top of the letters on row 1, and
  // y = 20 puts those of the second line on row 24.
  line("STAR", -3, ramp(pal, {"rust", "orange", "gold", "cream"}));
  line("VOLLEY", 20, ramp(pal, {"blue", "sky", "ice", "white"}));
  // A few glints around the title.
  for (auto [x, y] : {std::pair{20, 10}, {136, 6}, {142, 40}, {14, 38}}) {
    img.set(x, y, pal["white"]);
    for (auto [ox, oy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
      img.set(x + ox, y + oy, pal["ice"]);
  }
  pics["logo"] = img;
}

}  // namespace

// Call it after the grid files are loaded. A picture drawn here replaces one of the same name in
// the map, and when a step throws, the pictures of the earlier steps remain.
void add_procedural(const Palette& pal, std::map<std::string, Image>& pics) {
  boss_extras(pal, pics);
  explosion(pics, "expl_green", 16, ramp(pal, {"white", "lime", "green", "forest"}), pal["lime"],
            Burst::kFire, 101);
  explosion(pics, "expl_small", 16, ramp(pal, {"white", "cream", "orange", "rust"}), pal["cream"],
            Burst::kFire, 102);
  explosion(pics, "expl_ship", 16, ramp(pal, {"white", "ice", "orange", "red", "crimson"}),
            pal["ice"], Burst::kFire, 103);
  explosion(pics, "expl_saucer", 16, ramp(pal, {"white", "pink", "magenta", "violet", "plum"}),
            pal["pink"], Burst::kFire, 104);
  explosion(pics, "expl_bonus", 16, ramp(pal, {"white", "cream", "gold", "orange"}), pal["cream"],
            Burst::kSparkle, 105);
  explosion(pics, "expl_boss", 48,
            ramp(pal, {"white", "cream", "gold", "orange", "red", "crimson", "plum"}), pal["cream"],
            Burst::kFire, 106);
  explosion(pics, "expl_spark", 16, ramp(pal, {"white", "cream", "gold", "orange"}), pal["white"],
            Burst::kSpark, 107);
  shields(pal, pics);
  backgrounds(pal, pics);
  panels_and_buttons(pal, pics);
  small_icons(pal, pics);
  pickups(pal, pics);
  coins(pal, pics);
  logo(pal, pics);
}

}  // namespace svtools
