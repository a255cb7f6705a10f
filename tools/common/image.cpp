/*
 * Draws into and transforms a row-major RGBA pixel grid, loads the colour palette from JSON, and
 * reads and writes whole text files. Filled shapes, rings, lines and blits go through blend,
 * sharing its alpha mixing and silent clipping, while the transforms and outline store raw pixels
 * with set. Palette::load fills two maps that the lookups later search, throwing on a miss.
 */
#include "common/image.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace svtools {

Rgba faded(Rgba c, double f) {
  // Clamping before adding 0.5 keeps the rounded value within a byte: alpha 255 at 0.5 gives
  // 127.5, then 128.
  c.a = static_cast<std::uint8_t>(std::clamp(c.a * f, 0.0, 255.0) + 0.5);
  return c;
}

void Image::blend(int x, int y, Rgba c) {
  if (!inside(x, y) || c.a == 0) return;
  Rgba& d = px_[idx(x, y)];
  // Both cases yield exactly `c`, so the mix is skipped.
  if (c.a == 255 || d.a == 0) {
    d = c;
    return;
  }
  const double sa = c.a / 255.0, da = d.a / 255.0;
  // Colours are stored unmultiplied, so mix divides by the combined alpha. Alpha 128 over 128
  // gives about 0.752, stored as 192.
  const double oa = sa + da * (1 - sa);
  auto mix = [&](std::uint8_t s, std::uint8_t t) {
    return static_cast<std::uint8_t>(std::lround((s * sa + t * da * (1 - sa)) / oa));
  };
  d = {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b),
       static_cast<std::uint8_t>(std::lround(oa * 255))};
}

void Image::fill_rect(int x, int y, int w, int h, Rgba c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) blend(i, j, c);
}

void Image::fill_circle(double cx, double cy, double r, Rgba c) { fill_ellipse(cx, cy, r, r, c); }

void Image::fill_ellipse(double cx, double cy, double rx, double ry, Rgba c) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      // Tests pixel centres, hence the 0.5: a circle at (2, 2) with radius 1 covers columns 1 and
      // 2.
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) blend(x, y, c);
    }
}

void Image::ring(double cx, double cy, double r0, double r1, Rgba c) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (d >= r0 && d <= r1) blend(x, y, c);
    }
}

void Image::line(int x0, int y0, int x1, int y1, Rgba c) {
  // Bresenham with a negative dy, so one error term serves every direction. Both ends are drawn;
  // (0,0) to (2,1) plots (0,0), (1,1), (2,1).
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    blend(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    // Taken before either update, since both steps may fire for a diagonal move.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Image::fill_round_rect(int x, int y, int w, int h, int radius, Rgba c) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      // Distance into the corner square decides whether the corner pixel is in.
      const int cx = i < radius ? radius - i : (i >= w - radius ? i - (w - radius - 1) : 0);
      const int cy = j < radius ? radius - j : (j >= h - radius ? j - (h - radius - 1) : 0);
      if (cx > 0 && cy > 0) {
        // Moves to the pixel centre. With radius 2 the extreme corner gives 4.5 > 4 and is
        // dropped, while its neighbour gives 2.5 and stays.
        const double dx = cx - 0.5, dy = cy - 0.5;
        if (dx * dx + dy * dy > radius * radius) continue;
      }
      blend(x + i, y + j, c);
    }
}

void Image::blit(const Image& src, int dx, int dy) {
  for (int y = 0; y < src.h(); ++y)
    for (int x = 0; x < src.w(); ++x) blend(dx + x, dy + y, src.at(x, y));
}

Image Image::mirrored_x() const {
  Image out(w_, h_);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) out.set(w_ - 1 - x, y, at(x, y));
  return out;
}

Image Image::scaled(int factor) const {
  Image out(w_ * factor, h_ * factor);
  // Integer division repeats each source pixel as a factor-by-factor block, without smoothing.
  for (int y = 0; y < out.h(); ++y)
    for (int x = 0; x < out.w(); ++x) out.set(x, y, at(x / factor, y / factor));
  return out;
}

Image Image::silhouette(Rgba c) const {
  Image out(w_, h_);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x)
      if (at(x, y).a) out.set(x, y, Rgba{c.r, c.g, c.b, at(x, y).a});
  return out;
}

void Image::outline(Rgba c) {
  // Neighbours are read from a copy; otherwise new border pixels would count as visible and the
  // outline would spread.
  const Image src = *this;
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      if (src.at(x, y).a) continue;
      if (src.at(x - 1, y).a || src.at(x + 1, y).a || src.at(x, y - 1).a || src.at(x, y + 1).a)
        set(x, y, c);
    }
}

namespace {
Rgba parse_hex(const std::string& hex) {
  if (hex.size() != 6 && hex.size() != 8) throw std::runtime_error("bad colour: " + hex);
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
  };
  // Six digits mean opaque: "ff8000" becomes 255, 128, 0, 255.
  return {byte(0), byte(2), byte(4), hex.size() == 8 ? byte(6) : std::uint8_t{255}};
}
}  // namespace

Palette Palette::load(const std::filesystem::path& json_file) {
  const auto doc = nlohmann::json::parse(read_text(json_file));
  Palette p;
  for (const auto& c : doc.at("colors")) {
    const std::string ch = c.at("ch");
    // Counts bytes, so a multi-byte UTF-8 character is rejected too.
    if (ch.size() != 1) throw std::runtime_error("palette char must be one character: " + ch);
    const Rgba col = parse_hex(c.at("hex"));
    // emplace keeps the existing entry and reports false for a duplicate.
    if (!p.by_char_.emplace(ch[0], col).second)
      throw std::runtime_error("palette char used twice: " + ch);
    p.by_name_[c.at("name")] = col;
  }
  return p;
}

Rgba Palette::by_char(char ch) const {
  const auto it = by_char_.find(ch);
  if (it == by_char_.end())
    throw std::runtime_error(std::string("colour not in palette: '") + ch + "'");
  return it->second;
}

Rgba Palette::operator[](const std::string& name) const {
  const auto it = by_name_.find(name);
  if (it == by_name_.end()) throw std::runtime_error("colour name not in palette: " + name);
  return it->second;
}

double bayer4(int x, int y) {
  static constexpr int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // Adding 0.5 centres the thresholds between 1/32 and 31/32; the masks repeat the table every
  // four pixels. (1, 0) gives 8.5 / 16 = 0.53125.
  return (m[y & 3][x & 3] + 0.5) / 16.0;
}

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_text(const std::filesystem::path& file, const std::string& text) {
  // A bare file name has no parent to create.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << text;
  // Also catches a failed open, because the stream stays in its failed state.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace svtools
