#include "platform/sdl/drawing/renderer.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string_view>

#include "platform/sdl/drawing/png.h"

namespace sv::sdl {
namespace {

Uint8 channel(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The pixel arithmetic of every loop that draws in software, rounded to the nearest step: a
// picture pixel's alpha times the command's, its colour times the command's tint (alpha left
// out), and a colour laid over what is there, which leaves the pixel opaque.
Uint32 alphaTimes(Uint32 px, Uint32 ma) { return ((px >> 24) * ma + 127) / 255; }
Uint32 tinted(Uint32 px, Uint32 mr, Uint32 mg, Uint32 mb) {
  return ((((px >> 16) & 0xFF) * mr / 255) << 16) | ((((px >> 8) & 0xFF) * mg / 255) << 8) |
         ((px & 0xFF) * mb / 255);
}
Uint32 over(Uint32 d, Uint32 rgb, Uint32 a) {
  const Uint32 k = 255 - a;
  auto mix = [&](int shift) {
    return ((((rgb >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * k + 127) / 255) << shift;
  };
  return 0xFF000000u | mix(16) | mix(8) | mix(0);
}

Uint32* row(SDL_Surface* s, int y) {
  return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
}

SurfacePtr newSurface(int w, int h) {
  return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
}

bool fullyOpaque(SDL_Surface* s) {
  for (int y = 0; y < s->h; ++y) {
    const Uint32* r = row(s, y);
    for (int x = 0; x < s->w; ++x)
      if ((r[x] >> 24) != 0xFF) return false;
  }
  return true;
}

TexturePtr makeTexture(SDL_Renderer* r, SDL_Surface* s) {
  TexturePtr t(SDL_CreateTextureFromSurface(r, s));
  if (t) {
    SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t.get(), SDL_ScaleModeNearest);
  }
  return t;
}

// A plain copy of the source's pixels, no blending, no tint.
void plainCopy(SDL_Surface* src, const SDL_Rect* from, SDL_Surface* dst, SDL_Rect to) {
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  SDL_BlitScaled(src, from, dst, &to);
}

void mirror(SDL_Surface* s, bool x, bool y) {
  if (x)
    for (int j = 0; j < s->h; ++j) std::reverse(row(s, j), row(s, j) + s->w);
  if (y)
    for (int j = 0; j < s->h / 2; ++j)
      std::swap_ranges(row(s, j), row(s, j) + s->w, row(s, s->h - 1 - j));
}

// Stand-in glyphs when the font is missing: every character a plain box.
FontMetrics boxFont() {
  nlohmann::json g = nlohmann::json::object();
  for (int c = 33; c < 127; ++c) g[std::string(1, static_cast<char>(c))] = {0, 0, 3, 5};
  nlohmann::json j{{"glyph_h", 5}, {"spacing", 1}, {"glyphs", g}};
  FontMetrics f;
  std::string why;
  f.parse(j, why);
  return f;
}

uint64_t mix64(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}

uint64_t bitsOf(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

SDL_Rect toSdl(PixelRect r) { return {r.x, r.y, r.w, r.h}; }

// Copies the target rectangle `part` (in target pixels) into the output through the nearest-pixel
// maps; returns the output rectangle it covered. Both surfaces hold 32-bit pixels of one layout.
SDL_Rect stretchPart(SDL_Surface* src, SDL_Surface* dst, PixelRect box, const RowStretch& sx,
                     const RowStretch& sy, PixelRect part) {
  const int x0 = sx.first(part.x), x1 = sx.first(part.x + part.w);
  const int y0 = sy.first(part.y), y1 = sy.first(part.y + part.h);
  const std::vector<int>& my = sy.map();
  for (int y = y0; y < y1; ++y) {
    Uint32* to = row(dst, box.y + y) + box.x;
    if (y > y0 && my[static_cast<size_t>(y)] == my[static_cast<size_t>(y - 1)]) {
      std::memcpy(to + x0, row(dst, box.y + y - 1) + box.x + x0, static_cast<size_t>(x1 - x0) * 4);
      continue;
    }
    sx.copy(row(src, my[static_cast<size_t>(y)]), to, part.x, part.x + part.w);
  }
  return {box.x + x0, box.y + y0, x1 - x0, y1 - y0};
}

// Target pixels [x0, x1) of a picture row drawn m times wider with its left edge at ox.
template <int M>
void widenRowBy(const Uint32* from, Uint32* to, int ox, int x0, int x1, int m) {
  const int k = M > 0 ? M : m;
  int sx = (x0 - ox) / k, x = x0;
  // The ragged start, whole source pixels, the ragged end.
  if (const int lead = (x0 - ox) % k) {
    for (const Uint32 px = from[sx++]; x < std::min(x1, x0 + k - lead); ++x) to[x] = px;
  }
  for (; x + k <= x1; x += k) {
    const Uint32 px = from[sx++];
    for (int i = 0; i < k; ++i) to[x + i] = px;
  }
  for (; x < x1; ++x) to[x] = from[sx];
}

void widenRow(const Uint32* from, Uint32* to, int ox, int x0, int x1, int m) {
  switch (m) {
    case 1:
      std::memcpy(to + x0, from + (x0 - ox), static_cast<size_t>(x1 - x0) * 4);
      return;
    case 2:
      widenRowBy<2>(from, to, ox, x0, x1, m);
      return;
    case 3:
      widenRowBy<3>(from, to, ox, x0, x1, m);
      return;
    case 4:
      widenRowBy<4>(from, to, ox, x0, x1, m);
      return;
    case 5:
      widenRowBy<5>(from, to, ox, x0, x1, m);
      return;
    default:
      widenRowBy<0>(from, to, ox, x0, x1, m);
      return;
  }
}

}  // namespace

Renderer::Renderer(Log& log, Output out, std::filesystem::path genDir)
    : log_(log), out_(out), genDir_(std::move(genDir)) {
  r_ = out_.gpu;
  items_.reserve(512);
  cmds_.reserve(1024);
  loadFont();
}

Renderer::~Renderer() {
  dropTextures();  // they belong to the renderers, which go after them
  target_.reset();
  soft_.reset();
}

void Renderer::loadFont() {
  auto png = genDir_ / "font" / "font.png", meta = genDir_ / "font" / "font.json";
  std::string why;
  std::ifstream in(meta, std::ios::binary);
  if (!in) {
    why = "missing " + meta.string();
  } else {
    auto j = nlohmann::json::parse(in, nullptr, false);
    std::string err;
    if (j.is_discarded())
      why = meta.string() + " is not valid JSON";
    else if (!font_.parse(j, why))
      why = meta.string() + ": " + why;
    else if (!(fontSurface_ = loadPng(png, err)))
      why = "cannot read " + png.string() + " (" + err + ")";
  }
  if (!fontSurface_) {
    font_ = boxFont();
    log_.line("font: " + why + "; drawing text as boxes");
  }
}

void Renderer::dropTextures() {
  scaledPictures_.clear();
  scaledTexts_.clear();
  fontTex_.reset();
  for (Tex& t : textures_) {
    t.tex.reset();
    t.grey.reset();
  }
}

void Renderer::outputSize(int& w, int& h) const {
  w = h = 0;
  if (out_.gpu) {
    SDL_GetRendererOutputSize(out_.gpu, &w, &h);
  } else if (out_.window) {
    SDL_GetWindowSizeInPixels(out_.window, &w, &h);
    if (limitW_ > 0) w = std::min(w, limitW_);
    if (limitH_ > 0) h = std::min(h, limitH_);
  } else if (out_.surface) {
    w = out_.surface->w;
    h = out_.surface->h;
  }
}

// The target for an output of this size: the art's pixels times the largest whole number that
// fits. Returns false when it cannot be made.
bool Renderer::fitTarget(int outW, int outH) {
  const int m = targetMultiple(outW, outH);
  if (m != m_ || (!target_ && !scene_)) {
    const int tw = kArtWidth * m, th = kArtHeight * m;
    if (out_.gpu) {
      target_.reset(
          SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, tw, th));
      if (!target_) {
        log_.line(std::string("video: cannot make the drawing target: ") + SDL_GetError());
        return false;
      }
      SDL_SetTextureScaleMode(target_.get(), SDL_ScaleModeNearest);
      SDL_SetTextureBlendMode(target_.get(), SDL_BLENDMODE_NONE);
    } else {
      // Software: our own renderer into a surface of the output's layout; its textures go with
      // the old one.
      dropTextures();
      soft_.reset();
      scene_.reset(SDL_CreateRGBSurfaceWithFormat(0, tw, th, 32, sceneFormat_));
      if (scene_) soft_.reset(SDL_CreateSoftwareRenderer(scene_.get()));
      if (!soft_) {
        log_.line(std::string("video: cannot make the drawing target: ") + SDL_GetError());
        scene_.reset();
        return false;
      }
      r_ = soft_.get();
    }
    m_ = m;
    wholeOutput_ = true;
  }
  tview_ = Letterbox::fit(kArtWidth * m_, kArtHeight * m_);
  if (fontSurface_ && !fontTex_) fontTex_ = makeTexture(r_, fontSurface_.get());
  return true;
}

Renderer::Tex& Renderer::texture(Picture p) {
  auto id = static_cast<size_t>(p.id());
  if (id >= textures_.size()) textures_.resize(id + 1);
  Tex& t = textures_[id];
  if (t.loaded) {
    if (!t.tex && t.surface) t.tex = makeTexture(r_, t.surface.get());
    return t;
  }
  t.loaded = true;
  auto file = genDir_ / "sprites" / (p.name() + ".png");
  std::string why;
  t.surface = loadPng(file, why);
  if (!t.surface) {
    log_.line("picture: cannot load " + file.string() + " (" + why + "); drawing a placeholder");
    // A magenta checkerboard of the picture's size (when the index knows it), so it stands out.
    t.missing = true;
    int w = 16, h = 16;
    if (!indexRead_) {
      indexRead_ = true;
      std::ifstream in(genDir_ / "sprites" / "index.json", std::ios::binary);
      if (in) index_ = nlohmann::json::parse(in, nullptr, false);
    }
    if (index_.is_object() && index_.contains(p.name()) && index_[p.name()].is_object()) {
      w = std::clamp(index_[p.name()].value("w", 16), 1, 1024);
      h = std::clamp(index_[p.name()].value("h", 16), 1, 1024);
    }
    t.surface = newSurface(w, h);
    if (!t.surface) return t;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        row(t.surface.get(), y)[x] = ((x / 2 + y / 2) % 2) ? 0xFFFF00FFu : 0xFF200020u;
  }
  if (r_) t.tex = makeTexture(r_, t.surface.get());
  t.w = t.surface->w;
  t.h = t.surface->h;
  t.opaque = fullyOpaque(t.surface.get());
  return t;
}

bool Renderer::preload(Picture p) { return !p.empty() && !texture(p).missing; }

SDL_Surface* Renderer::greySurface(Tex& t) {
  if (t.greySurface || !t.surface) return t.greySurface ? t.greySurface.get() : nullptr;
  t.greySurface =
      SurfacePtr(SDL_ConvertSurfaceFormat(t.surface.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!t.greySurface) return nullptr;
  for (int y = 0; y < t.h; ++y) {
    Uint32* r = row(t.greySurface.get(), y);
    for (int x = 0; x < t.w; ++x) {
      Uint32 px = r[x];
      Uint32 l = (((px >> 16) & 0xFF) * 77 + ((px >> 8) & 0xFF) * 150 + (px & 0xFF) * 29) >> 8;
      r[x] = (px & 0xFF000000u) | (l << 16) | (l << 8) | l;
    }
  }
  return t.greySurface.get();
}

SDL_Texture* Renderer::greyTexture(Tex& t) {
  if (!t.grey)
    if (SDL_Surface* g = greySurface(t)) t.grey = makeTexture(r_, g);
  return t.grey ? t.grey.get() : t.tex.get();
}

// Scaled copies not drawn for a while (a finished fade, an old score) are let go.
void Renderer::trimCache() {
  if (scaledPictures_.size() + scaledTexts_.size() > 4000) {
    scaledPictures_.clear();
    scaledTexts_.clear();
  }
  if (frame_ % 64 != 0) return;
  auto stale = [&](const auto& kv) { return kv.second.used + 240 < frame_; };
  std::erase_if(scaledPictures_, stale);
  std::erase_if(scaledTexts_, stale);
}

// What each step draws and where, and from that the frame's signature: equal signatures draw
// equal pictures.
uint64_t Renderer::describe() {
  uint64_t sig = mix64(static_cast<uint64_t>(m_) + 0x9E3779B97F4A7C15ULL);
  auto add = [](uint64_t& h, uint64_t v) {
    h = mix64(h ^ (v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2)));
  };
  auto px = [](float v) {
    return static_cast<uint64_t>(static_cast<uint32_t>(std::lround(v * 4)));
  };
  auto pair = [](int x, int y) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) ^ static_cast<uint32_t>(y);
  };
  boxes_.clear();
  for (const Cmd& c : cmds_) {
    uint64_t h = c.what;
    add(h, reinterpret_cast<uintptr_t>(c.tex) ^ reinterpret_cast<uintptr_t>(c.pixels));
    add(h, pair(c.src.x, c.src.y));
    add(h, pair(c.src.w, c.src.h));
    add(h, (px(c.dst.x) << 32) ^ px(c.dst.y));
    add(h, (px(c.dst.w) << 32) ^ px(c.dst.h));
    add(h, (bitsOf(c.angle) << 32) ^ (uint64_t{c.flip} << 24) ^ (uint64_t{c.r} << 16) ^
               (uint64_t{c.g} << 8) ^ c.b);
    add(h, (uint64_t{c.a} << 8) ^ static_cast<uint64_t>(c.blend));
    add(sig, h);
    // The pixels it may touch, with a pixel to spare for rounding.
    float x0 = c.dst.x, y0 = c.dst.y, x1 = c.dst.x + c.dst.w, y1 = c.dst.y + c.dst.h;
    if (c.angle != 0) {
      const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
      const float a = degToRad(c.angle), ca = std::fabs(std::cos(a)), sa = std::fabs(std::sin(a));
      const float hw = (c.dst.w * ca + c.dst.h * sa) * 0.5f + 1,
                  hh = (c.dst.w * sa + c.dst.h * ca) * 0.5f + 1;
      x0 = cx - hw, x1 = cx + hw, y0 = cy - hh, y1 = cy + hh;
    }
    const int ix = static_cast<int>(std::floor(x0)) - 1, iy = static_cast<int>(std::floor(y0)) - 1;
    boxes_.push_back({h,
                      {ix, iy, static_cast<int>(std::ceil(x1)) + 1 - ix,
                       static_cast<int>(std::ceil(y1)) + 1 - iy}});
  }
  return sig;
}

void Renderer::run(const Cmd& c, const PixelRect& clip) {
  if (c.direct) {
    SDL_RenderFlush(r_);  // what is queued goes under it
    const int x0 = std::max(clip.x, static_cast<int>(c.dst.x)),
              x1 = std::min(clip.x + clip.w, static_cast<int>(c.dst.x + c.dst.w));
    const int y0 = std::max(clip.y, static_cast<int>(c.dst.y)),
              y1 = std::min(clip.y + clip.h, static_cast<int>(c.dst.y + c.dst.h));
    const int oy = static_cast<int>(c.dst.y);
    if (c.blend != SDL_BLENDMODE_NONE || c.r != 255 || c.g != 255 || c.b != 255) {
      blendDirect(c, x0, x1, y0, y1);
      return;
    }
    for (int y = y0; y < y1; ++y) {
      Uint32* to = row(scene_.get(), y);
      if (y > y0 && (y - oy) % m_ != 0) {  // the same picture row as the one above
        std::memcpy(to + x0, row(scene_.get(), y - 1) + x0, static_cast<size_t>(x1 - x0) * 4);
        continue;
      }
      widenRow(row(c.direct, (y - oy) / m_), to, static_cast<int>(c.dst.x), x0, x1, m_);
    }
    return;
  }
  if (c.pixels) {
    SDL_RenderFlush(r_);  // what is queued goes under it
    copyPixels(c, clip);
    return;
  }
  if (!c.tex) {
    SDL_SetRenderDrawBlendMode(r_, c.blend);
    SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(r_, &c.dst);
    return;
  }
  SDL_SetTextureColorMod(c.tex, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(c.tex, c.a);
  SDL_SetTextureBlendMode(c.tex, c.blend);
  if (c.whole) {
    SDL_Rect to{static_cast<int>(c.dst.x), static_cast<int>(c.dst.y), static_cast<int>(c.dst.w),
                static_cast<int>(c.dst.h)};
    SDL_RenderCopy(r_, c.tex, nullptr, &to);
  } else if (c.angle == 0 && c.flip == 0) {
    SDL_RenderCopyF(r_, c.tex, &c.src, &c.dst);
  } else if (c.art) {
    SDL_RenderFlush(r_);  // what is queued goes under it
    turnPixels(c, clip);
  } else {
    SDL_RenderCopyExF(r_, c.tex, &c.src, &c.dst, c.angle, nullptr,
                      static_cast<SDL_RendererFlip>(c.flip));
  }
}

// A picture at exactly the target's multiple drawn straight from its pixels, tinted by the
// command's colour and blended by its own alpha times the command's (or copied when its blend
// is none): the same result whatever part of it is being redrawn.
void Renderer::blendDirect(const Cmd& c, int x0, int x1, int y0, int y1) {
  const int ox = static_cast<int>(c.dst.x), oy = static_cast<int>(c.dst.y);
  const bool blend = c.blend != SDL_BLENDMODE_NONE;
  const Uint32 mr = c.r, mg = c.g, mb = c.b, ma = blend ? c.a : 255;
  for (int y = y0; y < y1; ++y) {
    const Uint32* from = row(c.direct, (y - oy) / m_);
    Uint32* to = row(scene_.get(), y);
    int sx = (x0 - ox) / m_, left = m_ - (x0 - ox) % m_;  // target pixels left of this one
    for (int x = x0; x < x1;) {
      const Uint32 s = from[sx++];
      const int end = std::min(x1, x + left);
      left = m_;
      const Uint32 a = blend ? alphaTimes(s, ma) : 255;
      if (a == 0) {
        x = end;
        continue;
      }
      const Uint32 rgb = tinted(s, mr, mg, mb);
      if (a == 255) {
        for (; x < end; ++x) to[x] = 0xFF000000u | rgb;
        continue;
      }
      for (; x < end; ++x) to[x] = over(to[x], rgb, a);
    }
  }
}

// A picture already at its size in the target, inside the clip: rows copied when it is opaque,
// else blended by its own alpha times the command's, the way blendDirect blends.
void Renderer::copyPixels(const Cmd& c, const PixelRect& clip) {
  SDL_Surface* s = c.pixels;
  const int ox = static_cast<int>(c.dst.x), oy = static_cast<int>(c.dst.y);
  const int x0 = std::max({clip.x, ox, 0}), x1 = std::min({clip.x + clip.w, ox + s->w, scene_->w});
  const int y0 = std::max({clip.y, oy, 0}), y1 = std::min({clip.y + clip.h, oy + s->h, scene_->h});
  if (x0 >= x1 || y0 >= y1) return;
  if (c.blend == SDL_BLENDMODE_NONE) {
    for (int y = y0; y < y1; ++y)
      std::memcpy(row(scene_.get(), y) + x0, row(s, y - oy) + (x0 - ox),
                  static_cast<size_t>(x1 - x0) * 4);
    return;
  }
  // A picture in the target's layout (opaque ones are kept so) may have no alpha of its own.
  const Uint32 own = s->format->Amask ? 0u : 0xFF000000u, ma = c.a;
  for (int y = y0; y < y1; ++y) {
    const Uint32* from = row(s, y - oy) + (x0 - ox);
    Uint32* to = row(scene_.get(), y);
    for (int x = x0; x < x1; ++x) {
      const Uint32 px = *from++ | own;
      const Uint32 a = ma == 255 ? px >> 24 : alphaTimes(px, ma);
      if (a == 0) continue;
      to[x] = a == 255 ? px | 0xFF000000u : over(to[x], px, a);
    }
  }
}

// A turned (and maybe mirrored) picture inside the clip, nearest pixel: each target pixel whose
// centre falls on the picture's rectangle, turned about its centre, shows the picture pixel
// under it, tinted and blended as copyPixels blends.
void Renderer::turnPixels(const Cmd& c, const PixelRect& clip) {
  SDL_Surface* s = c.art;
  if (c.dst.w <= 0 || c.dst.h <= 0 || c.src.w <= 0 || c.src.h <= 0) return;
  const float cx = c.dst.x + c.dst.w * 0.5f, cy = c.dst.y + c.dst.h * 0.5f;
  const float a = degToRad(c.angle), ca = std::cos(a), sa = std::sin(a);
  const float hw = (c.dst.w * std::fabs(ca) + c.dst.h * std::fabs(sa)) * 0.5f,
              hh = (c.dst.w * std::fabs(sa) + c.dst.h * std::fabs(ca)) * 0.5f;
  const int x0 = std::max({clip.x, static_cast<int>(std::floor(cx - hw)), 0}),
            x1 = std::min({clip.x + clip.w, static_cast<int>(std::ceil(cx + hw)), scene_->w});
  const int y0 = std::max({clip.y, static_cast<int>(std::floor(cy - hh)), 0}),
            y1 = std::min({clip.y + clip.h, static_cast<int>(std::ceil(cy + hh)), scene_->h});
  // Picture pixels per target pixel across and down, and the turn undone per step.
  const float kx = static_cast<float>(c.src.w) / c.dst.w,
              ky = static_cast<float>(c.src.h) / c.dst.h;
  const bool flipX = c.flip & SDL_FLIP_HORIZONTAL, flipY = c.flip & SDL_FLIP_VERTICAL;
  const bool blend = c.blend != SDL_BLENDMODE_NONE;
  const Uint32 mr = c.r, mg = c.g, mb = c.b, ma = blend ? c.a : 255;
  for (int y = y0; y < y1; ++y) {
    Uint32* to = row(scene_.get(), y);
    const float py = static_cast<float>(y) + 0.5f - cy;
    for (int x = x0; x < x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f - cx;
      // Where this pixel's centre lies on the unturned picture, from its top left.
      const float u = (px * ca + py * sa) + c.dst.w * 0.5f,
                  v = (py * ca - px * sa) + c.dst.h * 0.5f;
      if (u < 0 || v < 0 || u >= c.dst.w || v >= c.dst.h) continue;
      int sx = std::min(c.src.w - 1, static_cast<int>(u * kx));
      int sy = std::min(c.src.h - 1, static_cast<int>(v * ky));
      if (flipX) sx = c.src.w - 1 - sx;
      if (flipY) sy = c.src.h - 1 - sy;
      const Uint32 sp = row(s, c.src.y + sy)[c.src.x + sx];
      const Uint32 al = blend ? alphaTimes(sp, ma) : 255;
      if (al == 0) continue;
      const Uint32 rgb = tinted(sp, mr, mg, mb);
      to[x] = al == 255 ? 0xFF000000u | rgb : over(to[x], rgb, al);
    }
  }
}

bool Renderer::draw(const Game& game, bool force) {
  SDL_Surface* out = out_.surface;
  // Re-read every frame: a resize or a fullscreen switch makes a new one.
  if (out_.window && !(out = SDL_GetWindowSurface(out_.window))) return false;
  if (out) {
    // Software drawing happens in the output's own layout, so the final copy is plain.
    const Uint32 fmt =
        out->format->BytesPerPixel == 4 ? out->format->format : Uint32{SDL_PIXELFORMAT_ARGB8888};
    if (fmt != sceneFormat_) {
      sceneFormat_ = fmt;
      m_ = 0;  // a new target in that layout
    }
  }
  int ow = 0, oh = 0;
  if (out) {
    ow = limitW_ > 0 ? std::min(out->w, limitW_) : out->w;
    oh = limitH_ > 0 ? std::min(out->h, limitH_) : out->h;
  } else {
    outputSize(ow, oh);
  }
  if (ow <= 0 || oh <= 0) return false;
  if (ow != outW_ || oh != outH_ || out != lastOut_) {
    outW_ = ow;
    outH_ = oh;
    lastOut_ = out;
    wholeOutput_ = true;
  }
  view_ = Letterbox::fit(ow, oh);
  if (!fitTarget(ow, oh)) return false;
  ++frame_;
  if (game.sceneName() != lastScene_) {
    // A new scene: the old one's scaled copies go before the new one's are made.
    if (!lastScene_.empty()) {
      trimPending_ = true;
      scaledPictures_.clear();
      scaledTexts_.clear();
    }
    lastScene_ = game.sceneName();
  }
  if (software()) trimCache();

  items_.clear();
  for (const auto& sp : game.objects()) {
    const Object& o = *sp;
    if (!o.sprite && !o.text && !o.image && !o.slider) continue;
    if (o.destroyed() || !o.activeInHierarchy()) continue;
    items_.push_back({drawKey(o), &o});
  }
  std::sort(items_.begin(), items_.end());
  cmds_.clear();
  for (const Item& it : items_) drawObject(*it.obj);
  if (const Object* f = game.focusedButton()) drawFocus(*f);

  const uint64_t sig = describe();
  if (!force && !wholeOutput_ && sig == lastSig_) return false;
  lastSig_ = sig;
  if (force) wholeOutput_ = true;

  // The target needs no clearing when its first picture is opaque and covers all of it.
  const int tw = kArtWidth * m_, th = kArtHeight * m_;
  bool covered = false;
  if (!cmds_.empty()) {
    const Cmd& c = cmds_.front();
    covered = (c.tex || c.pixels) && c.blend == SDL_BLENDMODE_NONE && c.angle == 0 &&
              c.dst.x <= 0 && c.dst.y <= 0 && c.dst.x + c.dst.w >= static_cast<float>(tw) &&
              c.dst.y + c.dst.h >= static_cast<float>(th);
  }
  // In software the target keeps the last frame, and only the parts where something changed
  // are drawn again (each from the bottom up) and sent on.
  std::vector<PixelRect> parts;
  bool reordered = false;
  if (software() && !wholeOutput_)
    parts = dirtyRects(changedBoxes(shownBoxes_, boxes_, reordered), tw, th, 4 * m_);
  if (!software() || wholeOutput_ || reordered) parts.assign(1, PixelRect{0, 0, tw, th});
  if (out_.gpu) SDL_SetRenderTarget(r_, target_.get());
  // Software: each part goes on to the output as soon as it is drawn, while its pixels are
  // still at hand in the cache.
  const bool stretch = !out_.gpu && beginCompose(out);
  for (const PixelRect& p : parts) {
    const SDL_Rect clip = toSdl(p);
    SDL_RenderSetClipRect(r_, &clip);
    if (!covered) {
      SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
      SDL_RenderFillRect(r_, &clip);
    }
    for (size_t i = 0; i < cmds_.size(); ++i) {
      const PixelRect& b = boxes_[i].box;
      if (b.x < p.x + p.w && p.x < b.x + b.w && b.y < p.y + p.h && p.y < b.y + b.h)
        run(cmds_[i], p);
    }
    if (stretch) composePart(out, p);
  }
  SDL_RenderSetClipRect(r_, nullptr);
  if (out_.gpu)
    composeGpu();
  else
    endCompose(out, stretch);
  shownBoxes_.swap(boxes_);
  wholeOutput_ = false;
  pending_ = true;

  if (trimPending_) {  // the first frame of a new scene is up: the freed memory goes back
    trimPending_ = false;
    malloc_trim(0);
  }
  return true;
}

// The target into the window, once, with the bars black around it.
void Renderer::composeGpu() {
  SDL_SetRenderTarget(r_, nullptr);
  SDL_RenderSetClipRect(r_, nullptr);
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
  std::vector<SDL_Rect> bars;
  for (PixelRect b : barRects(outW_, outH_)) bars.push_back(toSdl(b));
  if (!bars.empty()) SDL_RenderFillRects(r_, bars.data(), static_cast<int>(bars.size()));
  const SDL_Rect box = toSdl(letterboxPixels(outW_, outH_));
  SDL_RenderCopy(r_, target_.get(), nullptr, &box);
}

// Only the parts of the target that changed since the output last showed it are scaled into the
// output; the bars are painted when the output is new. Returns whether the parts are stretched
// one by one (the output has the target's layout).
bool Renderer::beginCompose(SDL_Surface* out) {
  const PixelRect box = letterboxPixels(outW_, outH_);
  updates_.clear();
  if (wholeOutput_) {
    if (!stretchX_.scales(scene_->w, box.w)) stretchX_ = RowStretch(scene_->w, box.w);
    if (!stretchY_.scales(scene_->h, box.h)) stretchY_ = RowStretch(scene_->h, box.h);
    for (PixelRect b : barRects(outW_, outH_)) {
      SDL_Rect r = toSdl(b);
      SDL_FillRect(out, &r, SDL_MapRGB(out->format, 0, 0, 0));
    }
  }
  if (out->format->format != scene_->format->format) return false;
  if (SDL_MUSTLOCK(out)) SDL_LockSurface(out);
  return true;
}

void Renderer::composePart(SDL_Surface* out, const PixelRect& p) {
  SDL_RenderFlush(r_);
  const PixelRect box = letterboxPixels(outW_, outH_);
  SDL_Rect r = stretchPart(scene_.get(), out, box, stretchX_, stretchY_, p);
  if (r.w > 0 && r.h > 0) updates_.push_back(r);
}

void Renderer::endCompose(SDL_Surface* out, bool stretched) {
  if (stretched) {
    if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
  } else {  // an unusual output: SDL converts
    SDL_RenderFlush(r_);
    SDL_Rect to = toSdl(letterboxPixels(outW_, outH_));
    SDL_SetSurfaceBlendMode(scene_.get(), SDL_BLENDMODE_NONE);
    SDL_BlitScaled(scene_.get(), nullptr, out, &to);
  }
  if (wholeOutput_ || !stretched) updates_.assign(1, SDL_Rect{0, 0, outW_, outH_});
}

void Renderer::present() {
  if (!pending_) return;
  pending_ = false;
  if (out_.gpu)
    SDL_RenderPresent(out_.gpu);
  else if (out_.window && !updates_.empty())
    SDL_UpdateWindowSurfaceRects(out_.window, updates_.data(), static_cast<int>(updates_.size()));
}

SurfacePtr Renderer::capture() const {
  int w = 0, h = 0;
  outputSize(w, h);
  if (out_.gpu) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!s ||
        SDL_RenderReadPixels(out_.gpu, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) != 0)
      return nullptr;
    return s;
  }
  SDL_Surface* out = out_.window ? SDL_GetWindowSurface(out_.window) : out_.surface;
  if (!out) return nullptr;
  SurfacePtr s(SDL_ConvertSurfaceFormat(out, SDL_PIXELFORMAT_ARGB8888, 0));
  if (s)  // the window's layout may leave the alpha byte unset
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) row(s.get(), y)[x] |= 0xFF000000u;
  return s;
}

void Renderer::drawObject(const Object& o) {
  const Object::Pose pose = o.game().drawPose(o);  // between game frames: blended
  const Vec3 pos = pose.position;
  const Vec3 scale = pose.scale;
  const float rot = pose.rotationZ;
  // A spin about the vertical axis shows as the picture narrowing and widening.
  const float squash = std::fabs(std::cos(degToRad(o.localEuler.y)));
  const bool greyed = o.button && !o.button->interactable;

  auto sizeOf = [&](Picture p) {
    const Tex& t = texture(p);
    return Vec2{t.w / kArtPixelsPerUnit * std::fabs(scale.x) * squash,
                t.h / kArtPixelsPerUnit * std::fabs(scale.y)};
  };

  if (o.image && o.image->enabled && !o.image->picture.empty()) {
    Picture p = o.image->picture;
    drawPicture(p, pos.xy(), sizeOf(p), rot, scale.x < 0, scale.y < 0, o.image->color, greyed);
  }
  if (o.sprite && o.sprite->enabled) {
    const Sprite& s = *o.sprite;
    int f = animFrame(s.anim);
    Picture p = f >= 0 ? s.anim.frames[static_cast<size_t>(f)] : s.picture;
    if (!p.empty())
      drawPicture(p, pos.xy(), sizeOf(p), rot, (scale.x < 0) != s.flipX, scale.y < 0, s.color,
                  greyed);
  }
  if (o.slider) drawSlider(o);
  if (o.text && o.text->enabled && !o.text->text.empty()) drawText(o, *o.text);
}

size_t Renderer::PicKeyHash::operator()(const PicKey& k) const {
  auto u = [](int v) { return static_cast<uint64_t>(static_cast<uint32_t>(v)); };
  uint64_t a = (u(k.pic) << 32) ^ (u(k.w) << 16) ^ u(k.h);
  uint64_t b = (static_cast<uint64_t>(k.rgb) << 24) ^ (u(k.cropW) << 4) ^ k.flags;
  return static_cast<size_t>(mix64(a) ^ (mix64(b) >> 1));
}

// Scaled (nearest pixel), mirrored, greyed and tinted once, then kept while it is being drawn.
SDL_Surface* Renderer::scaledPicture(Tex& t, const PicKey& key) {
  auto it = scaledPictures_.find(key);
  if (it != scaledPictures_.end()) {
    it->second.used = frame_;
    return it->second.pixels.get();
  }
  SDL_Surface* src = (key.flags & 4) ? greySurface(t) : t.surface.get();
  SurfacePtr out = src ? newSurface(key.w, key.h) : nullptr;
  if (!out) return nullptr;
  SDL_Rect from{0, 0, key.cropW, t.h};
  plainCopy(src, &from, out.get(), {0, 0, key.w, key.h});
  mirror(out.get(), key.flags & 1, key.flags & 2);
  if (key.rgb != 0xFFFFFF) {
    const Uint32 mr = (key.rgb >> 16) & 0xFF, mg = (key.rgb >> 8) & 0xFF, mb = key.rgb & 0xFF;
    for (int y = 0; y < key.h; ++y) {
      Uint32* r = row(out.get(), y);
      for (int x = 0; x < key.w; ++x) {
        Uint32 px = r[x];
        r[x] = (px & 0xFF000000u) | tinted(px, mr, mg, mb);
      }
    }
  }
  // Opaque pictures take the target's own layout, so drawing them is a plain copy of rows.
  if (t.opaque && sceneFormat_ != SDL_PIXELFORMAT_ARGB8888)
    if (SurfacePtr same{SDL_ConvertSurfaceFormat(out.get(), sceneFormat_, 0)})
      out = std::move(same);
  Scaled& e = scaledPictures_[key];
  e.pixels = std::move(out);
  e.used = frame_;
  return e.pixels.get();
}

// The keyboard focus: a thin frame around the button's touch area, over everything.
void Renderer::drawFocus(const Object& o) {
  static const Picture white = Picture::named("white");
  const Vec3 p = o.position(), s = o.worldScale();
  const float w = o.button->size.x * std::fabs(s.x) + 0.2f;
  const float h = o.button->size.y * std::fabs(s.y) + 0.2f;
  constexpr float t = 0.09f;
  constexpr Color c{1, 0.88f, 0.44f, 0.95f};
  drawPicture(white, {p.x, p.y + h * 0.5f}, {w + t, t}, 0, false, false, c, false);
  drawPicture(white, {p.x, p.y - h * 0.5f}, {w + t, t}, 0, false, false, c, false);
  drawPicture(white, {p.x - w * 0.5f, p.y}, {t, h}, 0, false, false, c, false);
  drawPicture(white, {p.x + w * 0.5f, p.y}, {t, h}, 0, false, false, c, false);
}

void Renderer::drawPicture(Picture p, Vec2 centre, Vec2 size, float rotation, bool mirrorX,
                           bool mirrorY, Color c, bool greyed) {
  if (c.a <= 0 || size.x <= 0 || size.y <= 0) return;
  Tex& t = texture(p);
  if (!t.tex) return;
  const Vec2 s = tview_.toScreen(centre);
  const float w = size.x * tview_.scale, h = size.y * tview_.scale;
  copyPicture(p, t, {s.x - w * 0.5f, s.y - h * 0.5f, w, h}, t.w, rotation, mirrorX, mirrorY, c,
              greyed);
}

void Renderer::copyPicture(Picture p, Tex& t, SDL_FRect dst, int cropW, float rotation,
                           bool mirrorX, bool mirrorY, Color c, bool greyed) {
  if (greyed) c = {c.r * 0.45f, c.g * 0.45f, c.b * 0.45f, c.a};
  Cmd cmd;
  // Opaque pictures drawn fully opaque skip blending: much cheaper for the big backgrounds.
  cmd.blend = t.opaque && c.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
  cmd.a = channel(c.a);

  if (software() && rotation == 0) {
    const int x0 = static_cast<int>(std::lround(dst.x)), y0 = static_cast<int>(std::lround(dst.y));
    const int iw = static_cast<int>(std::lround(dst.x + dst.w)) - x0;
    const int ih = static_cast<int>(std::lround(dst.y + dst.h)) - y0;
    if (iw <= 0 || ih <= 0) return;
    if (iw <= 4096 && ih <= 4096) {
      const uint32_t rgb =
          (uint32_t{channel(c.r)} << 16) | (uint32_t{channel(c.g)} << 8) | channel(c.b);
      const auto flags =
          static_cast<uint8_t>((mirrorX ? 1 : 0) | (mirrorY ? 2 : 0) | (greyed ? 4 : 0));
      const PicKey key{p.id(), iw, ih, cropW, rgb, flags};
      // Unmirrored and at exactly the target's multiple: straight from its pixels, faded and
      // tinted on the way, with no scaled copy kept (a fading full-screen picture would
      // otherwise hold one the size of the target).
      const bool plainLayout =
          sceneFormat_ == SDL_PIXELFORMAT_ARGB8888 || sceneFormat_ == SDL_PIXELFORMAT_RGB888;
      SDL_Surface* pixels = greyed ? greySurface(t) : t.surface.get();
      if ((flags & 3) == 0 && cropW == t.w && iw == t.w * m_ && ih == t.h * m_ && plainLayout &&
          pixels) {
        cmd.direct = pixels;
        cmd.r = static_cast<Uint8>(rgb >> 16);
        cmd.g = static_cast<Uint8>(rgb >> 8);
        cmd.b = static_cast<Uint8>(rgb);
        cmd.dst = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(iw),
                   static_cast<float>(ih)};
        cmd.what = PicKeyHash{}(key);
        cmd.tex = t.tex.get();  // for the signature and the covering check only
        cmds_.push_back(cmd);
        return;
      }
      if (SDL_Surface* scaled = scaledPicture(t, key)) {
        cmd.pixels = scaled;
        cmd.whole = true;
        cmd.dst = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(iw),
                   static_cast<float>(ih)};
        cmd.src = {0, 0, iw, ih};
        cmd.what = PicKeyHash{}(key);
        cmds_.push_back(cmd);
        return;
      }
    }
  }

  cmd.tex = greyed ? greyTexture(t) : t.tex.get();
  cmd.r = channel(c.r);
  cmd.g = channel(c.g);
  cmd.b = channel(c.b);
  cmd.src = {0, 0, cropW, t.h};
  cmd.dst = dst;
  cmd.angle = -rotation;
  cmd.flip =
      static_cast<uint8_t>((mirrorX ? SDL_FLIP_HORIZONTAL : 0) | (mirrorY ? SDL_FLIP_VERTICAL : 0));
  if (software() && (cmd.angle != 0 || cmd.flip != 0))
    cmd.art = greyed ? greySurface(t) : t.surface.get();
  cmd.what = (static_cast<uint64_t>(static_cast<uint32_t>(p.id())) << 1) | (greyed ? 1 : 0);
  cmds_.push_back(cmd);
}

void Renderer::drawSlider(const Object& o) {
  const Slider& sl = *o.slider;
  const Object::Pose pose = o.game().drawPose(o);
  const Vec3 pos = pose.position, scale = pose.scale;
  const float w = sl.size.x * std::fabs(scale.x), h = sl.size.y * std::fabs(scale.y);
  if (w <= 0 || h <= 0) return;
  const float a = o.opacity();
  if (!sl.background.empty())
    drawPicture(sl.background, pos.xy(), {w, h}, 0, false, false, {1, 1, 1, a}, false);
  const float range = sl.max - sl.min;
  const float frac = range != 0 ? std::clamp((sl.value - sl.min) / range, 0.0f, 1.0f) : 0.0f;
  if (sl.fill.empty() || frac <= 0 || a <= 0) return;
  Tex& t = texture(sl.fill);
  if (!t.tex) return;
  const Vec2 left = tview_.toScreen({pos.x - w * 0.5f, pos.y});
  const float ph = h * tview_.scale;
  // Only the filled part of the fill picture is shown, so its right end stays visible.
  const int cropW = std::max(1, static_cast<int>(std::lround(static_cast<float>(t.w) * frac)));
  const Color fc = sl.fillColor;
  copyPicture(sl.fill, t, {left.x, left.y - ph * 0.5f, w * frac * tview_.scale, ph}, cropW, 0,
              false, false, {fc.r, fc.g, fc.b, fc.a * a}, false);
}

const Renderer::Scaled* Renderer::scaledText(const Text& t, float k, uint64_t& key) {
  const uint64_t px = static_cast<uint64_t>(std::lround(k * 1024.0f)) & 0xFFFFF;
  const uint64_t rgb = (uint64_t{channel(t.color.r)} << 16) | (uint64_t{channel(t.color.g)} << 8) |
                       channel(t.color.b);
  const uint64_t check = (px << 26) | (rgb << 2) | static_cast<uint64_t>(t.align);
  key = std::hash<std::string_view>{}(t.text) ^ mix64(check);
  Scaled& e = scaledTexts_[key];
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
  const float k = px / static_cast<float>(font_.height());
  const Vec2 anchor = tview_.toScreen(pose.position.xy());
  Cmd cmd;
  cmd.r = channel(t.color.r);
  cmd.g = channel(t.color.g);
  cmd.b = channel(t.color.b);
  cmd.a = channel(t.color.a);

  if (!fontTex_) {  // no font: boxes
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
      cmd.r = cmd.g = cmd.b = 255;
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
