// Text: the font (or plain boxes without one), and lines of text laid out by its metrics,
// drawn glyph by glyph (accelerated) or once into a picture of their own (software).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>

#include "platform/sdl/drawing/pixels.h"
#include "platform/sdl/drawing/png.h"
#include "platform/sdl/drawing/renderer.h"

namespace sv::sdl {
using namespace pixels;
namespace {

FontMetrics boxFont() {
  nlohmann::json g = nlohmann::json::object();
  for (int c = 33; c < 127; ++c) g[std::string(1, static_cast<char>(c))] = {0, 0, 3, 5};
  nlohmann::json j{{"glyph_h", 5}, {"spacing", 1}, {"glyphs", g}};
  FontMetrics f;
  std::string why;
  f.parse(j, why);
  return f;
}

}  // namespace

// Nothing is logged here: a failure leaves the picture null and the reason in why, which useFont
// reports.
FontFiles readFontFiles(const std::filesystem::path& genDir) {
  auto png = genDir / "font" / "font.png", meta = genDir / "font" / "font.json";
  FontFiles f;
  std::ifstream in(meta, std::ios::binary);
  if (!in) {
    f.why = "missing " + meta.string();
  } else {
    // With exceptions turned off, a malformed file gives a discarded value instead of throwing.
    auto j = nlohmann::json::parse(in, nullptr, false);
    std::string err;
    if (j.is_discarded())
      f.why = meta.string() + " is not valid JSON";
    else if (!f.metrics.parse(j, f.why))
      f.why = meta.string() + ": " + f.why;
    else if (!(f.picture = loadPng(png, err)))
      f.why = "cannot read " + png.string() + " (" + err + ")";
  }
  if (!f.picture && f.why.empty()) f.why = "cannot read " + png.string();
  if (!f.why.empty()) f.picture.reset();
  return f;
}

// The picture alone decides: metrics that parsed well are still replaced by boxes when their
// picture could not be loaded.
void Renderer::useFont(FontFiles font) {
  font_ = std::move(font.metrics);
  fontSurface_ = std::move(font.picture);
  if (!fontSurface_) {
    font_ = boxFont();
    log_.line("font: " + font.why + "; drawing text as boxes");
  }
}

// Returns the cached picture of a text, drawing it on a miss, or null when it has no glyphs or no
// surface could be made. Alpha is left out of the key, so a fading text keeps reusing one picture.
const Renderer::Scaled* Renderer::scaledText(const Text& t, float k, uint64_t& key) {
  // The scale in 1024ths, so 2.5 becomes 2560; scales that round alike share a picture.
  const uint64_t px = static_cast<uint64_t>(std::lround(k * 1024.0f)) & 0xFFFFF;
  const uint64_t rgb = (uint64_t{channel(t.color.r)} << 16) | (uint64_t{channel(t.color.g)} << 8) |
                       channel(t.color.b);
  // Alignment takes the lowest two bits, colour the next 24, and scale starts at bit 26.
  const uint64_t check = (px << 26) | (rgb << 2) | static_cast<uint64_t>(t.align);
  key = std::hash<std::string_view>{}(t.text) ^ mix64(check);
  Scaled& e = scaledTexts_[key];
  // Different texts can hash to one key, so the text and check are compared too; a mismatch
  // redraws the entry.
  if (e.pixels && e.check == check && e.text == t.text) {
    e.used = frame_;
    return &e;
  }
  // Lay the text out once at its size in the target, tinted, into a picture of its own.
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool any = false;
  font_.layout(t.text, t.align, [&](const Glyph& g, int x, int y) {
    if (!any) minX = x, minY = y, maxX = x + g.w, maxY = y + g.h;
    minX = std::min(minX, x), minY = std::min(minY, y);
    maxX = std::max(maxX, x + g.w), maxY = std::max(maxY, y + g.h);
    any = true;
  });
  if (!any) return nullptr;
  // Rounds edges, not widths, so glyphs that touch still touch when scaled. At k = 1.5 a glyph
  // from 1 to 4 covers pixels 1 to 6, one from 4 to 7 covers 6 to 10. Floor also keeps negative
  // positions, left of the anchor, rounding the same way.
  auto at = [k](int v) { return static_cast<int>(std::floor(static_cast<float>(v) * k)); };
  const int ox = at(minX), oy = at(minY), w = at(maxX) - ox + 1, h = at(maxY) - oy + 1;
  SurfacePtr out = newSurface(w, h);
  if (!out) return nullptr;
  SDL_FillRect(out.get(), nullptr, 0);
  SDL_SetSurfaceColorMod(fontSurface_.get(), static_cast<Uint8>(rgb >> 16),
                         static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
  font_.layout(t.text, t.align, [&](const Glyph& g, int x, int y) {
    SDL_Rect src{g.x, g.y, g.w, g.h};
    plainCopy(fontSurface_.get(), &src, out.get(),
              {at(x) - ox, at(y) - oy, at(x + g.w) - at(x), at(y + g.h) - at(y)});
  });
  // The tint is state on the shared font surface, so it is put back to white.
  SDL_SetSurfaceColorMod(fontSurface_.get(), 255, 255, 255);
  e.pixels = std::move(out);
  e.text = t.text;
  e.check = check;
  e.used = frame_;
  e.dx = ox;
  e.dy = oy;
  e.w = w;
  e.h = h;
  return e.pixels ? &e : nullptr;
}

void Renderer::drawText(const Object& o, const Text& t) {
  if (t.color.a <= 0 || font_.height() <= 0) return;
  const Object::Pose pose = o.game().drawPose(o);
  const float px = t.size * std::fabs(pose.scale.y) * tview_.scale;  // glyph height
  if (px <= 0) return;
  // Target pixels per font pixel: a height of 5 drawn 20 pixels high gives 4.
  const float k = px / static_cast<float>(font_.height());
  const Vec2 anchor = tview_.toScreen(pose.position.xy());
  Cmd cmd;
  cmd.r = channel(t.color.r);
  cmd.g = channel(t.color.g);
  cmd.b = channel(t.color.b);
  cmd.a = channel(t.color.a);

  if (!fontSurface_ || (!software() && !fontTex_)) {  // no font: boxes
    // These commands have no texture, so run fills each rectangle with the text's colour.
    font_.layout(t.text, t.align, [&](const Glyph& g, int x, int y) {
      cmd.dst = {anchor.x + x * k, anchor.y + y * k, g.w * k, g.h * k};
      cmds_.push_back(cmd);
    });
    return;
  }
  if (software()) {
    uint64_t key = 0;
    if (const Scaled* e = scaledText(t, k, key)) {
      cmd.pixels = e->pixels.get();
      cmd.whole = true;
      // The colour is already in the cached pixels and must not be applied twice; cmd.a still
      // fades them.
      cmd.r = cmd.g = cmd.b = 255;
      // copyPixels doesn't scale, so the anchor is rounded to a whole pixel: 100.6 with dx -8
      // starts at 93.
      cmd.dst = {static_cast<float>(std::lround(anchor.x) + e->dx),
                 static_cast<float>(std::lround(anchor.y) + e->dy), static_cast<float>(e->w),
                 static_cast<float>(e->h)};
      cmd.src = {0, 0, e->w, e->h};
      cmd.what = key;
      cmds_.push_back(cmd);
    }
    return;
  }
  cmd.tex = fontTex_.get();
  font_.layout(t.text, t.align, [&](const Glyph& g, int x, int y) {
    cmd.dst = {anchor.x + x * k, anchor.y + y * k, g.w * k, g.h * k};
    cmd.src = {g.x, g.y, g.w, g.h};
    cmds_.push_back(cmd);
  });
}

}  // namespace sv::sdl
