// The frame: the target fitted to the output, the change signature that skips a frame showing
// nothing new, the objects drawn far to near, and the changed parts composed into the output
// (row stretching across the letterbox) and presented.
#include "platform/sdl/drawing/renderer.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sdl/drawing/pixels.h"
#include "platform/sdl/drawing/png.h"

namespace sv::sdl {
using namespace pixels;
namespace {

// Copies the target rectangle `part` (in target pixels) into the output through the nearest-pixel
// maps; returns the output rectangle it covered. src holds the target's rows from srcY on; both
// surfaces hold 32-bit pixels of one layout.
SDL_Rect stretchPart(SDL_Surface* src, int srcY, SDL_Surface* dst, PixelRect box,
                     const RowStretch& sx, const RowStretch& sy, PixelRect part) {
  const int x0 = sx.first(part.x), x1 = sx.first(part.x + part.w);
  const int y0 = sy.first(part.y), y1 = sy.first(part.y + part.h);
  const std::vector<int>& my = sy.map();
  for (int y = y0; y < y1; ++y) {
    Uint32* to = row(dst, box.y + y) + box.x;
    if (y > y0 && my[static_cast<size_t>(y)] == my[static_cast<size_t>(y - 1)]) {
      std::memcpy(to + x0, row(dst, box.y + y - 1) + box.x + x0, static_cast<size_t>(x1 - x0) * 4);
      continue;
    }
    sx.copy(row(src, my[static_cast<size_t>(y)] - srcY), to, part.x, part.x + part.w);
  }
  return {box.x + x0, box.y + y0, x1 - x0, y1 - y0};
}

}  // namespace

Renderer::Renderer(Log& log, Output out, std::filesystem::path genDir)
    : Renderer(log, out, genDir, readFontFiles(genDir)) {}

Renderer::Renderer(Log& log, Output out, std::filesystem::path genDir, FontFiles font)
    : log_(log), out_(out), genDir_(std::move(genDir)) {
  r_ = out_.gpu;
  items_.reserve(512);
  cmds_.reserve(1024);
  useFont(std::move(font));
}

Renderer::~Renderer() {
  dropTextures();  // they belong to the renderers, which go after them
  target_.reset();
  soft_.reset();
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
  if (m != m_ || (!target_ && !strip_)) {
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
      // Software: the scaled copies were made for the old multiple and layout.
      scaledPictures_.clear();
      scaledTexts_.clear();
      m_ = m;
      if (!makeStrip(false)) return false;
    }
    m_ = m;
    wholeOutput_ = true;
  }
  tview_ = Letterbox::fit(kArtWidth * m_, kArtHeight * m_);
  // Software draws text from the font's pixels.
  if (!software() && fontSurface_ && !fontTex_) fontTex_ = makeTexture(r_, fontSurface_.get());
  return true;
}

// Software: the band of target rows that our loops draw into, a few rows of the target at a time,
// each band stretched into the output as soon as it is drawn; or (whole) all of the target, with
// a renderer of SDL's own drawing into it, for what our loops leave to it and for an output of
// another layout. The renderer's textures go with the old one.
bool Renderer::makeStrip(bool whole) {
  const int tw = kArtWidth * m_, th = kArtHeight * m_;
  dropTextures();
  soft_.reset();
  r_ = nullptr;
  wholeStrip_ = whole;
  stripY_ = 0;
  const int rows = whole ? th : std::clamp(kStripPixels / tw, 8, th);
  strip_.reset(SDL_CreateRGBSurfaceWithFormat(0, tw, rows, 32, sceneFormat_));
  if (strip_ && whole) soft_.reset(SDL_CreateSoftwareRenderer(strip_.get()));
  if (!strip_ || (whole && !soft_)) {
    log_.line(std::string("video: cannot make the drawing target: ") + SDL_GetError());
    strip_.reset();
    m_ = 0;
    return false;
  }
  r_ = soft_.get();
  return true;
}

SDL_Renderer* Renderer::softRenderer() {
  if (!soft_ && strip_) makeStrip(true);
  return soft_.get();
}

void Renderer::trimCache() {
  if (scaledPictures_.size() + scaledTexts_.size() > 4000) {
    scaledPictures_.clear();
    scaledTexts_.clear();
  }
  // A scaled copy not drawn for a second goes: a score leaves one for each value it shows (kept
  // 4 s, they held 0.8 MB in Stage 1). A meter that fills or drains leaves one at each width it
  // passes, seldom drawn again: those go after a quarter of a second.
  if (frame_ % 16 != 0) return;
  auto stale = [&](const auto& kv) { return kv.second.used + (kv.second.cut ? 16 : 60) < frame_; };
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
  // A place or size as it stands: a turned picture moved by a tenth of a pixel may show other
  // pixels (the software paths place the rest on whole pixels already).
  auto px = [](float v) { return bitsOf(v); };
  auto pair = [](int x, int y) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) ^ static_cast<uint32_t>(y);
  };
  boxes_.clear();
  for (const Cmd& c : cmds_) {
    uint64_t h = c.what;
    add(h, reinterpret_cast<uintptr_t>(c.tex) ^ reinterpret_cast<uintptr_t>(c.pixels) ^
               reinterpret_cast<uintptr_t>(c.direct) ^ reinterpret_cast<uintptr_t>(c.art));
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
    // A renderer of SDL's own was wanted for the old scene: the new one may do without it.
    if (software() && wholeStrip_ && !makeStrip(false)) return false;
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
    covered = c.picture() && c.blend == SDL_BLENDMODE_NONE && c.angle == 0 && c.dst.x <= 0 &&
              c.dst.y <= 0 && c.dst.x + c.dst.w >= static_cast<float>(tw) &&
              c.dst.y + c.dst.h >= static_cast<float>(th);
  }
  // In software the target keeps the last frame, and only the parts where something changed
  // are drawn again (each from the bottom up) and sent on, cut to one art pixel (the changed
  // parts of a frame are many small sprites: coarser tiles drew half again as many pixels).
  std::vector<PixelRect> parts;
  bool reordered = false;
  if (software() && !wholeOutput_)
    parts = dirtyRects(changedBoxes(shownBoxes_, boxes_, reordered), tw, th, m_);
  if (!software() || wholeOutput_ || reordered) parts.assign(1, PixelRect{0, 0, tw, th});
  if (out_.gpu) {
    SDL_SetRenderTarget(r_, target_.get());
    for (const PixelRect& p : parts) {
      touching(p, partCmds_);
      drawPart(p, covered, partCmds_);
    }
    SDL_RenderSetClipRect(r_, nullptr);
    composeGpu();
  } else {
    // What our own loops do not draw, and an output of another layout, take all of the target.
    const bool sameLayout = out->format->format == sceneFormat_;
    const bool renderer =
        std::any_of(cmds_.begin(), cmds_.end(), [](const Cmd& c) { return !c.ours(); });
    if ((renderer || !sameLayout) && !softRenderer()) return false;
    // Each band goes on to the output as soon as it is drawn, while its pixels are still at hand
    // in the cache.
    const bool stretch = beginCompose(out);
    for (const PixelRect& p : parts) {
      touching(p, partCmds_);
      for (int y = p.y; y < p.y + p.h; y += strip_->h) {
        const PixelRect band{p.x, y, p.w, std::min(strip_->h, p.y + p.h - y)};
        stripY_ = wholeStrip_ ? 0 : y;
        drawPart(band, covered, partCmds_);
        if (stretch) composePart(out, band);
      }
    }
    if (soft_) SDL_RenderSetClipRect(r_, nullptr);
    endCompose(out, stretch);
  }
  shownBoxes_.swap(boxes_);
  wholeOutput_ = false;
  pending_ = true;

  if (trimPending_) {  // the first frame of a new scene is up: the freed memory goes back
    trimPending_ = false;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
  }
  return true;
}

// The steps of the frame that may touch a part of the target, bottom first.
void Renderer::touching(const PixelRect& p, std::vector<uint32_t>& out) const {
  out.clear();
  for (size_t i = 0; i < cmds_.size(); ++i) {
    const PixelRect& b = boxes_[i].box;
    if (b.x < p.x + p.w && p.x < b.x + b.w && b.y < p.y + p.h && p.y < b.y + b.h)
      out.push_back(static_cast<uint32_t>(i));
  }
}

// Everything drawn on a part of the target, from the bottom up: of the steps given, those that
// may touch it.
void Renderer::drawPart(const PixelRect& p, bool covered, const std::vector<uint32_t>& steps) {
  if (r_) {
    const SDL_Rect clip = toSdl(p);
    SDL_RenderSetClipRect(r_, &clip);
  }
  if (!covered) {
    if (software()) {
      SDL_Rect r{p.x, p.y - stripY_, p.w, p.h};
      SDL_FillRect(strip_.get(), &r, SDL_MapRGBA(strip_->format, 0, 0, 0, 255));
    } else {
      SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
      const SDL_Rect clip = toSdl(p);
      SDL_RenderFillRect(r_, &clip);
    }
  }
  for (uint32_t i : steps) {
    const PixelRect& b = boxes_[i].box;
    if (b.y < p.y + p.h && p.y < b.y + b.h) run(cmds_[i], p);
  }
  if (soft_) SDL_RenderFlush(r_);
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
    const int tw = kArtWidth * m_, th = kArtHeight * m_;
    if (!stretchX_.scales(tw, box.w)) stretchX_ = RowStretch(tw, box.w);
    if (!stretchY_.scales(th, box.h)) stretchY_ = RowStretch(th, box.h);
    for (PixelRect b : barRects(outW_, outH_)) {
      SDL_Rect r = toSdl(b);
      SDL_FillRect(out, &r, SDL_MapRGB(out->format, 0, 0, 0));
    }
  }
  if (out->format->format != strip_->format->format) return false;
  if (SDL_MUSTLOCK(out)) SDL_LockSurface(out);
  return true;
}

void Renderer::composePart(SDL_Surface* out, const PixelRect& p) {
  const PixelRect box = letterboxPixels(outW_, outH_);
  SDL_Rect r = stretchPart(strip_.get(), stripY_, out, box, stretchX_, stretchY_, p);
  if (r.w <= 0 || r.h <= 0) return;
  // The bands of one part go to the window as one rectangle.
  if (!updates_.empty()) {
    SDL_Rect& last = updates_.back();
    if (last.x == r.x && last.w == r.w && last.y + last.h == r.y) {
      last.h += r.h;
      return;
    }
  }
  updates_.push_back(r);
}

void Renderer::endCompose(SDL_Surface* out, bool stretched) {
  if (stretched) {
    if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
  } else {  // an unusual output: SDL converts all of the target
    SDL_Rect to = toSdl(letterboxPixels(outW_, outH_));
    SDL_SetSurfaceBlendMode(strip_.get(), SDL_BLENDMODE_NONE);
    SDL_BlitScaled(strip_.get(), nullptr, out, &to);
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

}  // namespace sv::sdl
