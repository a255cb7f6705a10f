// Small RGBA image and the drawing helpers the art and font generators share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace svtools {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// Returns the same colour with its alpha scaled by `f` (0..1).
Rgba faded(Rgba c, double f);

class Image {
 public:
  Image() = default;
  Image(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h) {}

  int w() const { return w_; }
  int h() const { return h_; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
  Rgba at(int x, int y) const { return inside(x, y) ? px_[idx(x, y)] : Rgba{}; }
  void set(int x, int y, Rgba c) {
    if (inside(x, y)) px_[idx(x, y)] = c;
  }
  // Paints `c` over the pixel with normal alpha blending.
  void blend(int x, int y, Rgba c);
  const std::vector<Rgba>& pixels() const { return px_; }

  void fill_rect(int x, int y, int w, int h, Rgba c);
  void fill_circle(double cx, double cy, double r, Rgba c);
  void fill_ellipse(double cx, double cy, double rx, double ry, Rgba c);
  void ring(double cx, double cy, double r0, double r1, Rgba c);
  void line(int x0, int y0, int x1, int y1, Rgba c);
  // Rounded rectangle, filled; `radius` in pixels.
  void fill_round_rect(int x, int y, int w, int h, int radius, Rgba c);
  void blit(const Image& src, int dx, int dy);

  Image mirrored_x() const;
  Image scaled(int factor) const;
  // Every visible pixel turned to `c`, keeping its alpha.
  Image silhouette(Rgba c) const;
  // Adds a one-pixel border of `c` around visible pixels (4-neighbourhood), in place.
  void outline(Rgba c);

 private:
  std::size_t idx(int x, int y) const { return static_cast<std::size_t>(y) * w_ + x; }
  int w_ = 0, h_ = 0;
  std::vector<Rgba> px_;
};

// The game's one palette: a character for the text grids and a name for code.
class Palette {
 public:
  static Palette load(const std::filesystem::path& json_file);
  Rgba by_char(char ch) const;                     // throws on an unknown character
  Rgba operator[](const std::string& name) const;  // throws on an unknown name
  bool has_char(char ch) const { return by_char_.count(ch) != 0; }

 private:
  std::map<char, Rgba> by_char_;
  std::map<std::string, Rgba> by_name_;
};

// 4x4 ordered-dither threshold in [0,1): lets two palette colours fake a blend.
double bayer4(int x, int y);

// Writes an RGBA PNG; creates the parent folder.
void save_png(const Image& img, const std::filesystem::path& file);

std::string read_text(const std::filesystem::path& file);
void write_text(const std::filesystem::path& file, const std::string& text);

}  // namespace svtools
