// Pictures: the texture cache (loaded once, greyed on demand, scaled copies kept while they
// are drawn), and each object's image, sprite and slider turned into drawing commands for the
// accelerated or the software path.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/sdl/drawing/pixels.h"
#include "platform/sdl/drawing/png.h"
#include "platform/sdl/drawing/renderer.h"

namespace sv::sdl {
using namespace pixels;

void Renderer::dropTextures() {
  fontTex_.reset();
  for (Tex& t : textures_) {
    t.tex.reset();
    t.grey.reset();
  }
}

Renderer::Tex& Renderer::texture(Picture p) {
  auto id = static_cast<size_t>(p.id());
  if (id >= textures_.size()) textures_.resize(id + 1);
  Tex& t = textures_[id];
  if (t.loaded) {
    if (!software() && !t.tex && t.surface) t.tex = makeTexture(r_, t.surface.get());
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
  // In software our own loops draw from the pictures' pixels: a texture is made only for what
  // they leave to the renderer (plainTexture).
  if (!software()) t.tex = makeTexture(r_, t.surface.get());
  t.w = t.surface->w;
  t.h = t.surface->h;
  t.opaque = fullyOpaque(t.surface.get());
  t.solid = !t.missing && oneColour(t.surface.get());
  return t;
}

// A colour in the target's layout, as a scaled copy converted to it holds it; own: the alpha
// bits to add to it when blending (the layout may have none).
void Renderer::sameLayout(Uint32& colour, Uint32& own) {
  const uint64_t key = (uint64_t{sceneFormat_} << 32) | colour;
  auto it = inLayout_.find(key);
  if (it == inLayout_.end()) {
    if (inLayout_.size() > 256) inLayout_.clear();
    std::pair<Uint32, Uint32> v{colour, 0};
    SurfacePtr one = newSurface(1, 1);
    if (one) {
      row(one.get(), 0)[0] = colour;
      if (SurfacePtr same{SDL_ConvertSurfaceFormat(one.get(), sceneFormat_, 0)})
        v = {row(same.get(), 0)[0], same->format->Amask ? 0u : 0xFF000000u};
    }
    it = inLayout_.emplace(key, v).first;
  }
  colour = it->second.first;
  own = it->second.second;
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

SDL_Texture* Renderer::plainTexture(Tex& t) {
  if (software() && !softRenderer()) return nullptr;
  if (!t.tex && t.surface) t.tex = makeTexture(r_, t.surface.get());
  return t.tex.get();
}

SDL_Texture* Renderer::greyTexture(Tex& t) {
  if (software() && !softRenderer()) return nullptr;
  if (!t.grey)
    if (SDL_Surface* g = greySurface(t)) t.grey = makeTexture(r_, g);
  return t.grey ? t.grey.get() : plainTexture(t);
}

bool Renderer::drawable(const Tex& t) const {
  return software() ? t.surface != nullptr : t.tex != nullptr;
}

// Scaled copies not drawn for a while (a finished fade, an old score) are let go.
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
  // Opaque pictures take the target's own layout, so drawing them is a plain copy of rows
  // (those drawn straight from their pixels keep theirs).
  if (t.opaque && sceneFormat_ != SDL_PIXELFORMAT_ARGB8888 && !(key.flags & kForDirect))
    if (SurfacePtr same{SDL_ConvertSurfaceFormat(out.get(), sceneFormat_, 0)})
      out = std::move(same);
  Scaled& e = scaledPictures_[key];
  e.pixels = std::move(out);
  e.used = frame_;
  e.cut = key.cropW != t.w;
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
  if (!drawable(t)) return;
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
      const bool direct = (flags & 3) == 0 && cropW == t.w && iw == t.w * m_ && ih == t.h * m_ &&
                          plainLayout && pixels;
      if (t.solid && pixels) {
        // One colour all over (the ground, the bands): a filled rectangle of the colour its
        // copy, scaled or straight, would have, and no copy kept.
        const Uint32 px = row(pixels, 0)[0];
        cmd.solid = true;
        cmd.colour = (px & 0xFF000000u) | tinted(px, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
        if (!direct && t.opaque && sceneFormat_ != SDL_PIXELFORMAT_ARGB8888)
          sameLayout(cmd.colour, cmd.own);
        cmd.dst = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(iw),
                   static_cast<float>(ih)};
        cmd.what = PicKeyHash{}(key);
        cmds_.push_back(cmd);
        return;
      }
      if (direct) {
        // A tinted one comes from a copy at its own size with the tint applied (kept while it
        // is drawn, as scaled copies are), so the drawing loop only copies and blends.
        SDL_Surface* tinted = rgb != 0xFFFFFF
                                  ? scaledPicture(t, {p.id(), t.w, t.h, t.w, rgb,
                                                      static_cast<uint8_t>(flags | kForDirect)})
                                  : nullptr;
        cmd.direct = tinted ? tinted : pixels;
        cmd.r = tinted ? 255 : static_cast<Uint8>(rgb >> 16);
        cmd.g = tinted ? 255 : static_cast<Uint8>(rgb >> 8);
        cmd.b = tinted ? 255 : static_cast<Uint8>(rgb);
        cmd.dst = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(iw),
                   static_cast<float>(ih)};
        cmd.what = PicKeyHash{}(key);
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
  if (!cmd.art && !(cmd.tex = greyed ? greyTexture(t) : plainTexture(t))) return;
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
  if (!drawable(t)) return;
  const Vec2 left = tview_.toScreen({pos.x - w * 0.5f, pos.y});
  const float ph = h * tview_.scale;
  // Only the filled part of the fill picture is shown, so its right end stays visible.
  const int cropW = std::max(1, static_cast<int>(std::lround(static_cast<float>(t.w) * frac)));
  const Color fc = sl.fillColor;
  copyPicture(sl.fill, t, {left.x, left.y - ph * 0.5f, w * frac * tview_.scale, ph}, cropW, 0,
              false, false, {fc.r, fc.g, fc.b, fc.a * a}, false);
}

}  // namespace sv::sdl
