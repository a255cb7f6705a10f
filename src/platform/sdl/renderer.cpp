/*
 * Paints a game's visible objects onto an SDL renderer, in sorted order inside a letterboxed view.
 * Pictures load on first use and pass through drawPicture() to copyPicture(); a slider's fill goes
 * to copyPicture() directly, cropped. On a software renderer (prescale_), unrotated pictures and
 * whole texts are scaled and tinted once, then kept in two caches that trimCache() thins out by
 * frame number. Other renderers scale and tint while copying. A missing picture becomes a
 * checkerboard and a missing font becomes boxes, so drawing goes on without the assets.
 */
#include "platform/sdl/renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>

namespace sv::sdl {
namespace {

// Clamps, then rounds to the nearest byte: 0.45 gives 114.75 + 0.5, cut to 115.
Uint8 channel(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The pitch counts bytes and may include padding, so the offset is added before the cast to
// pixels.
Uint32* row(SDL_Surface* s, int y) {
  return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
}

SurfacePtr newSurface(int w, int h) {
  return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
}

// Loads a PNG as 32-bit ARGB (the renderers' own layout, so no conversion when drawing).
SurfacePtr loadArgb(const std::filesystem::path& file) {
  SurfacePtr raw(IMG_Load(file.string().c_str()));
  if (!raw) return nullptr;
  return SurfacePtr(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0));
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
  // Without blending the alpha is copied as it is, not mixed into the empty target. A colour mod
  // set on src still applies, which scaledText() uses to tint glyphs. SDL writes the clipped
  // rectangle back into `to`, hence the copy by value.
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  SDL_BlitScaled(src, from, dst, &to);
}

void mirror(SDL_Surface* s, bool x, bool y) {
  if (x)
    for (int j = 0; j < s->h; ++j) std::reverse(row(s, j), row(s, j) + s->w);
  // Swaps rows from the outside in; with an odd height the middle row stays: of 5 rows, 0 and 4
  // swap, then 1 and 3.
  if (y)
    for (int j = 0; j < s->h / 2; ++j)
      std::swap_ranges(row(s, j), row(s, j) + s->w, row(s, s->h - 1 - j));
}

// Stand-in glyphs when the font is missing: every character a plain box.
FontMetrics boxFont() {
  nlohmann::json g = nlohmann::json::object();
  // Covers the visible ASCII characters, 33 to 126; the space gets no box.
  for (int c = 33; c < 127; ++c) g[std::string(1, static_cast<char>(c))] = {0, 0, 3, 5};
  nlohmann::json j{{"glyph_h", 5}, {"spacing", 1}, {"glyphs", g}};
  FontMetrics f;
  std::string why;
  f.parse(j, why);
  return f;
}

// Spreads the high bits into the low ones, so that keys differing only in their upper fields still
// get different hashes.
uint64_t mix64(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}

}  // namespace

Renderer::Renderer(Log& log, SDL_Renderer* target, std::filesystem::path genDir,
                   Uint32 targetFormat)
    : log_(log), r_(target), genDir_(std::move(genDir)), targetFormat_(targetFormat) {
  // Software renderers scale on the CPU at every copy, which is what the prescaled caches save.
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(r_, &info) == 0) prescale_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  items_.reserve(512);
  loadFont();
}

// The steps form a chain and the first failure sets `why`. Whatever fails, fontTex_ ends up null,
// and that is the one sign drawText() checks before it chooses between glyphs and boxes.
void Renderer::loadFont() {
  auto png = genDir_ / "font" / "font.png", meta = genDir_ / "font" / "font.json";
  std::string why;
  std::ifstream in(meta, std::ios::binary);
  if (!in) {
    why = "missing " + meta.string();
  } else {
    // Parsing without exceptions: bad JSON comes back as a discarded value.
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded())
      why = meta.string() + " is not valid JSON";
    else if (!font_.parse(j, why))
      why = meta.string() + ": " + why;
    else if (!(fontSurface_ = loadArgb(png)))
      why = "cannot read " + png.string() + " (" + IMG_GetError() + ")";
    else if (!(fontTex_ = makeTexture(r_, fontSurface_.get())))
      why = std::string("cannot make the font texture (") + SDL_GetError() + ")";
  }
  // The metrics may already have been parsed when the PNG fails, so they are replaced too and the
  // boxes get a layout that suits them.
  if (!fontTex_) {
    fontSurface_.reset();
    font_ = boxFont();
    log_.line("font: " + why + "; drawing text as boxes");
  }
}

// Finds a picture's entry by id, loading it on first use. The resize may move the entries, so
// callers finish with one reference before they look up another picture.
Renderer::Tex& Renderer::texture(Picture p) {
  auto id = static_cast<size_t>(p.id());
  if (id >= textures_.size()) textures_.resize(id + 1);
  Tex& t = textures_[id];
  if (t.loaded) return t;
  // Set before loading, so a picture that fails is logged once and not tried again each frame.
  t.loaded = true;
  auto file = genDir_ / "sprites" / (p.name() + ".png");
  t.surface = loadArgb(file);
  if (!t.surface) {
    log_.line("picture: cannot load " + file.string() + " (" + IMG_GetError() +
              "); drawing a placeholder");
    // A magenta checkerboard of the picture's size (when the index knows it), so it stands out.
    t.missing = true;
    int w = 16, h = 16;
    // The index is read at most once, and only when some picture is missing. If it is absent or
    // invalid, placeholders are 16x16.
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
    // The entry stays without a texture; drawPicture() and drawSlider() test for that and skip it.
    if (!t.surface) return t;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        row(t.surface.get(), y)[x] = ((x / 2 + y / 2) % 2) ? 0xFFFF00FFu : 0xFF200020u;
  }
  t.tex = makeTexture(r_, t.surface.get());
  t.w = t.surface->w;
  t.h = t.surface->h;
  t.opaque = fullyOpaque(t.surface.get());
  return t;
}

// Loads the picture now, so its first drawing need not wait for the disk. A placeholder counts as
// a failure.
bool Renderer::preload(Picture p) { return !p.empty() && !texture(p).missing; }

SDL_Surface* Renderer::greySurface(Tex& t) {
  if (t.greySurface || !t.surface) return t.greySurface ? t.greySurface.get() : nullptr;
  // Converting to the same format serves as a copy, so the coloured surface stays untouched.
  t.greySurface =
      SurfacePtr(SDL_ConvertSurfaceFormat(t.surface.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!t.greySurface) return nullptr;
  for (int y = 0; y < t.h; ++y) {
    Uint32* r = row(t.greySurface.get(), y);
    for (int x = 0; x < t.w; ++x) {
      Uint32 px = r[x];
      // The weights add up to 256, so white stays 255 after the shift; pure red gives 255 * 77 /
      // 256 = 76. Alpha is kept.
      Uint32 l = (((px >> 16) & 0xFF) * 77 + ((px >> 8) & 0xFF) * 150 + (px & 0xFF) * 29) >> 8;
      r[x] = (px & 0xFF000000u) | (l << 16) | (l << 8) | l;
    }
  }
  return t.greySurface.get();
}

// Falls back to the coloured texture when no grey one can be made; copyPicture() darkens it all
// the same.
SDL_Texture* Renderer::greyTexture(Tex& t) {
  if (!t.grey)
    if (SDL_Surface* g = greySurface(t)) t.grey = makeTexture(r_, g);
  return t.grey ? t.grey.get() : t.tex.get();
}

// Runs before anything is drawn in the frame, so no texture about to be used is dropped.
void Renderer::trimCache() {
  ++frame_;
  // A new view scale changes nearly every size on screen, so the old entries would only take up
  // memory. The count limits growth when many sizes come up in quick succession.
  if (view_.scale != cachedScale_ || scaledPictures_.size() + scaledTexts_.size() > 4000) {
    scaledPictures_.clear();
    scaledTexts_.clear();
    cachedScale_ = view_.scale;
  }
  // Sweeps every 64th frame only. An entry last used in frame 10 is stale from frame 251 and goes
  // at the sweep in frame 256.
  if (frame_ % 64 != 0) return;
  // Sizes not drawn for a while (a finished fade, an old score) are let go.
  auto stale = [&](const auto& kv) { return kv.second.used + 240 < frame_; };
  std::erase_if(scaledPictures_, stale);
  std::erase_if(scaledTexts_, stale);
}

void Renderer::draw(const Game& game) {
  // Read afresh each frame, so a resized output is followed without any notice.
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(r_, &ow, &oh);
  view_ = Letterbox::fit(ow, oh);
  if (prescale_) trimCache();
  SDL_RenderSetClipRect(r_, nullptr);
  SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
  SDL_RenderClear(r_);
  // The whole target was cleared to black; clipping to the view keeps objects that reach past its
  // edge out of the bars.
  SDL_Rect clip{static_cast<int>(std::lround(view_.x)), static_cast<int>(std::lround(view_.y)),
                static_cast<int>(std::lround(view_.w)), static_cast<int>(std::lround(view_.h))};
  SDL_RenderSetClipRect(r_, &clip);

  items_.clear();
  for (const auto& sp : game.objects()) {
    const Object& o = *sp;
    if (!o.sprite && !o.text && !o.image && !o.slider) continue;
    if (o.destroyed() || !o.activeInHierarchy()) continue;
    // The raw pointers are only used within this call; the list is emptied at the next one but
    // keeps its memory.
    items_.push_back({drawKey(o), &o});
  }
  std::sort(items_.begin(), items_.end());
  for (const Item& it : items_) drawObject(*it.obj);
  SDL_RenderSetClipRect(r_, nullptr);
}

// Draws an object's parts from back to front: image, sprite, slider, text.
void Renderer::drawObject(const Object& o) {
  const Vec3 pos = o.position();
  const Vec3 scale = o.worldScale();
  const float rot = o.worldRotationZ();
  // A spin about the vertical axis shows as the picture narrowing and widening.
  const float squash = std::fabs(std::cos(degToRad(o.localEuler.y)));
  const bool greyed = o.button && !o.button->interactable;

  // Size in world units, always positive: negative scales become mirror flags below instead. A
  // picture turned 60 degrees about the vertical axis has a squash of 0.5 and is drawn at half
  // width.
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
    // A negative frame means no animation picture applies, and the sprite's own picture is shown.
    // Below, a negative x scale and flipX cancel each other out.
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
  // Going through 32 bits keeps a negative value from filling the upper half of the hash input.
  auto u = [](int v) { return static_cast<uint64_t>(static_cast<uint32_t>(v)); };
  uint64_t a = (u(k.pic) << 32) ^ (u(k.w) << 16) ^ u(k.h);
  uint64_t b = (static_cast<uint64_t>(k.rgb) << 24) ^ (u(k.cropW) << 4) ^ k.flags;
  // The shift keeps the two halves from cancelling out when a and b are equal.
  return static_cast<size_t>(mix64(a) ^ (mix64(b) >> 1));
}

// Scaled (nearest pixel), mirrored, greyed and tinted once, then kept while it is being drawn.
SDL_Texture* Renderer::scaledPicture(Tex& t, const PicKey& key) {
  // A hit renews the entry's frame number, which keeps it from being swept. Alpha is not in the
  // key, so a fade reuses one texture.
  auto it = scaledPictures_.find(key);
  if (it != scaledPictures_.end()) {
    it->second.used = frame_;
    return it->second.tex.get();
  }
  SDL_Surface* src = (key.flags & 4) ? greySurface(t) : t.surface.get();
  SurfacePtr out = src ? newSurface(key.w, key.h) : nullptr;
  // On null, copyPicture() draws the picture directly from its unscaled texture.
  if (!out) return nullptr;
  // The crop comes before the scaling: the left cropW columns are stretched over the full key.w.
  SDL_Rect from{0, 0, key.cropW, t.h};
  plainCopy(src, &from, out.get(), {0, 0, key.w, key.h});
  mirror(out.get(), key.flags & 1, key.flags & 2);
  // White would change nothing, so the loop is skipped. Otherwise each channel is multiplied: 200
  // under a tint of 128 becomes 200 * 128 / 255 = 100.
  if (key.rgb != 0xFFFFFF) {
    const Uint32 mr = (key.rgb >> 16) & 0xFF, mg = (key.rgb >> 8) & 0xFF, mb = key.rgb & 0xFF;
    for (int y = 0; y < key.h; ++y) {
      Uint32* r = row(out.get(), y);
      for (int x = 0; x < key.w; ++x) {
        Uint32 px = r[x];
        r[x] = (px & 0xFF000000u) | ((((px >> 16) & 0xFF) * mr / 255) << 16) |
               ((((px >> 8) & 0xFF) * mg / 255) << 8) | ((px & 0xFF) * mb / 255);
      }
    }
  }
  // Opaque pictures take the target's own layout, so drawing them is a plain copy of rows.
  if (t.opaque && targetFormat_ != SDL_PIXELFORMAT_ARGB8888)
    if (SurfacePtr same{SDL_ConvertSurfaceFormat(out.get(), targetFormat_, 0)})
      out = std::move(same);
  Scaled& e = scaledPictures_[key];
  e.tex = makeTexture(r_, out.get());
  e.used = frame_;
  return e.tex.get();
}

void Renderer::drawPicture(Picture p, Vec2 centre, Vec2 size, float rotation, bool mirrorX,
                           bool mirrorY, Color c, bool greyed) {
  if (c.a <= 0 || size.x <= 0 || size.y <= 0) return;
  Tex& t = texture(p);
  if (!t.tex) return;
  const Vec2 s = view_.toScreen(centre);
  const float w = size.x * view_.scale, h = size.y * view_.scale;
  copyPicture(p, t, {s.x - w * 0.5f, s.y - h * 0.5f, w, h}, t.w, rotation, mirrorX, mirrorY, c,
              greyed);
}

// The common end of all picture drawing: dst is in screen pixels and cropW counts source columns
// from the left.
void Renderer::copyPicture(Picture p, Tex& t, SDL_FRect dst, int cropW, float rotation,
                           bool mirrorX, bool mirrorY, Color c, bool greyed) {
  // Darkens on top of the grey picture: a white tint of 255 becomes 115.
  if (greyed) c = {c.r * 0.45f, c.g * 0.45f, c.b * 0.45f, c.a};
  // Opaque pictures drawn fully opaque skip blending: much cheaper for the big backgrounds.
  const SDL_BlendMode blend = t.opaque && c.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;

  if (prescale_ && rotation == 0) {
    // Rounds both edges, not the width, so that pictures sharing an edge meet without a gap. With
    // x 10.4 and width 5.3 the edges are 10 and 16, six pixels, where rounding the width alone
    // would give five.
    const int x0 = static_cast<int>(std::lround(dst.x)), y0 = static_cast<int>(std::lround(dst.y));
    const int iw = static_cast<int>(std::lround(dst.x + dst.w)) - x0;
    const int ih = static_cast<int>(std::lround(dst.y + dst.h)) - y0;
    if (iw <= 0 || ih <= 0) return;
    // Larger results are not cached, as each would need a huge surface; they take the direct path
    // below.
    if (iw <= 4096 && ih <= 4096) {
      const uint32_t rgb =
          (uint32_t{channel(c.r)} << 16) | (uint32_t{channel(c.g)} << 8) | channel(c.b);
      const auto flags =
          static_cast<uint8_t>((mirrorX ? 1 : 0) | (mirrorY ? 2 : 0) | (greyed ? 4 : 0));
      if (SDL_Texture* tex = scaledPicture(t, {p.id(), iw, ih, cropW, rgb, flags})) {
        SDL_Rect to{x0, y0, iw, ih};
        // The cached texture is shared by all draws with the same key, so alpha and blending are
        // set each time. Tint and mirroring are already in its pixels.
        SDL_SetTextureAlphaMod(tex, channel(c.a));
        SDL_SetTextureBlendMode(tex, blend);
        SDL_RenderCopy(r_, tex, nullptr, &to);
        return;
      }
    }
  }

  SDL_Texture* tex = greyed ? greyTexture(t) : t.tex.get();
  // These settings stay on the texture after the copy, so every draw sets them all again.
  SDL_SetTextureColorMod(tex, channel(c.r), channel(c.g), channel(c.b));
  SDL_SetTextureAlphaMod(tex, channel(c.a));
  SDL_SetTextureBlendMode(tex, blend);
  SDL_Rect src{0, 0, cropW, t.h};
  if (rotation == 0 && !mirrorX && !mirrorY) {
    SDL_RenderCopyF(r_, tex, &src, &dst);
    return;
  }
  int flip = (mirrorX ? SDL_FLIP_HORIZONTAL : 0) | (mirrorY ? SDL_FLIP_VERTICAL : 0);
  // SDL turns clockwise for positive angles, so the sign is reversed; the null centre means
  // turning about the middle of dst.
  SDL_RenderCopyExF(r_, tex, &src, &dst, -rotation, nullptr, static_cast<SDL_RendererFlip>(flip));
}

void Renderer::drawSlider(const Object& o) {
  const Slider& sl = *o.slider;
  const Vec3 pos = o.position(), scale = o.worldScale();
  const float w = sl.size.x * std::fabs(scale.x), h = sl.size.y * std::fabs(scale.y);
  if (w <= 0 || h <= 0) return;
  const float a = o.opacity();
  if (!sl.background.empty())
    drawPicture(sl.background, pos.xy(), {w, h}, 0, false, false, {1, 1, 1, a}, false);
  const float range = sl.max - sl.min;
  // An empty range counts as unfilled, which avoids dividing by zero. A reversed one works: min
  // 10, max 0 and value 5 give -5 / -10 = 0.5.
  const float frac = range != 0 ? std::clamp((sl.value - sl.min) / range, 0.0f, 1.0f) : 0.0f;
  if (sl.fill.empty() || frac <= 0 || a <= 0) return;
  Tex& t = texture(sl.fill);
  if (!t.tex) return;
  const Vec2 left = view_.toScreen({pos.x - w * 0.5f, pos.y});
  const float ph = h * view_.scale;
  // Only the filled part of the fill picture is shown, so its right end stays visible.
  const int cropW = std::max(1, static_cast<int>(std::lround(static_cast<float>(t.w) * frac)));
  const Color fc = sl.fillColor;
  // Target width and crop shrink together: at 0.25 a fill 64 pixels wide shows 16 columns over a
  // quarter of the slider, so its pixels keep their scale.
  copyPicture(sl.fill, t, {left.x, left.y - ph * 0.5f, w * frac * view_.scale, ph}, cropW, 0, false,
              false, {fc.r, fc.g, fc.b, fc.a * a}, false);
}

// k is screen pixels per font pixel. Needs fontSurface_, so drawText() calls it only when the font
// was loaded.
const Renderer::Scaled* Renderer::scaledText(const Text& t, float k) {
  const uint64_t px = static_cast<uint64_t>(std::lround(k * 1024.0f)) & 0xFFFFF;
  const uint64_t rgb = (uint64_t{channel(t.color.r)} << 16) | (uint64_t{channel(t.color.g)} << 8) |
                       channel(t.color.b);
  // Packs scale, colour and alignment into separate bits: two for the alignment, 24 for the
  // colour, the scale above them in steps of 1/1024 (2.5 is stored as 2560).
  const uint64_t check = (px << 26) | (rgb << 2) | static_cast<uint64_t>(t.align);
  const uint64_t key = std::hash<std::string_view>{}(t.text) ^ mix64(check);
  Scaled& e = scaledTexts_[key];
  // Different texts can share a hash, so the text and the packed fields are compared as well; on a
  // mismatch the newer text takes over the entry.
  if (e.tex && e.check == check && e.text == t.text) {
    e.used = frame_;
    return &e;
  }
  // Lay the text out once at its size on screen, tinted, into a picture of its own.
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool any = false;
  // The first pass only measures the bounds, starting from the first glyph's box because positions
  // need not include 0.
  font_.layout(t.text, t.align, [&](const Glyph& g, int x, int y) {
    if (!any) minX = x, minY = y, maxX = x + g.w, maxY = y + g.h;
    minX = std::min(minX, x), minY = std::min(minY, y);
    maxX = std::max(maxX, x + g.w), maxY = std::max(maxY, y + g.h);
    any = true;
  });
  if (!any) return nullptr;
  // Floor rounds negative positions the same way as positive ones, so spacing stays even on both
  // sides of the anchor. With k 1.5, bounds of -3 to 4 become -5 to 6, and the extra pixel makes
  // the width 12.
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
  // The font surface is shared by all texts, so the tint must not carry over to the next one.
  SDL_SetSurfaceColorMod(fontSurface_.get(), 255, 255, 255);
  e.tex = makeTexture(r_, out.get());
  e.text = t.text;
  e.check = check;
  e.used = frame_;
  // The offset from the anchor is kept with the picture, so moving text needs no new layout.
  e.dx = ox;
  e.dy = oy;
  e.w = w;
  e.h = h;
  return e.tex ? &e : nullptr;
}

void Renderer::drawText(const Object& o, const Text& t) {
  if (t.color.a <= 0 || font_.height() <= 0) return;
  const float px = t.size * std::fabs(o.worldScale().y) * view_.scale;  // glyph height on screen
  if (px <= 0) return;
  // One factor serves both axes, taken from the vertical scale; the object's rotation and
  // horizontal scale do not affect text.
  const float k = px / static_cast<float>(font_.height());
  const Vec2 anchor = view_.toScreen(o.position().xy());

  if (!fontTex_) {  // no font: boxes
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r_, channel(t.color.r), channel(t.color.g), channel(t.color.b),
                           channel(t.color.a));
    font_.layout(t.text, t.align, [&](const Glyph& g, int x, int y) {
      SDL_FRect dst{anchor.x + x * k, anchor.y + y * k, g.w * k, g.h * k};
      SDL_RenderFillRectF(r_, &dst);
    });
    return;
  }
  if (prescale_) {
    if (const Scaled* e = scaledText(t, k)) {
      SDL_Rect dst{static_cast<int>(std::lround(anchor.x)) + e->dx,
                   static_cast<int>(std::lround(anchor.y)) + e->dy, e->w, e->h};
      SDL_SetTextureAlphaMod(e->tex.get(), channel(t.color.a));
      SDL_RenderCopy(r_, e->tex.get(), nullptr, &dst);
    }
    // Null from scaledText() means there were no glyphs or no picture could be made, and nothing
    // is drawn.
    return;
  }
  SDL_Texture* tex = fontTex_.get();
  SDL_SetTextureColorMod(tex, channel(t.color.r), channel(t.color.g), channel(t.color.b));
  SDL_SetTextureAlphaMod(tex, channel(t.color.a));
  font_.layout(t.text, t.align, [&](const Glyph& g, int x, int y) {
    SDL_FRect dst{anchor.x + x * k, anchor.y + y * k, g.w * k, g.h * k};
    SDL_Rect src{g.x, g.y, g.w, g.h};
    SDL_RenderCopyF(r_, tex, &src, &dst);
  });
}

}  // namespace sv::sdl
