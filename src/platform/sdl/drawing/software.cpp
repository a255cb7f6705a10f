// The software path: the target's pixels drawn by our own loops (copies, blends, fills, pictures
// widened to the target's multiple, turned and mirrored ones), one band of a changed part at a
// time.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sdl/drawing/pixels.h"
#include "platform/sdl/drawing/renderer.h"

namespace sv::sdl {
using namespace pixels;
namespace {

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

// Software: the target's pixels drawn by our own loops, from the commands of a frame.

void Renderer::run(const Cmd& c, const PixelRect& clip) {
  if (c.direct) {
    if (soft_) SDL_RenderFlush(r_);  // what is queued goes under it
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
      Uint32* to = targetRow(y);
      if (y > y0 && (y - oy) % m_ != 0) {  // the same picture row as the one above
        std::memcpy(to + x0, targetRow(y - 1) + x0, static_cast<size_t>(x1 - x0) * 4);
        continue;
      }
      widenRow(row(c.direct, (y - oy) / m_), to, static_cast<int>(c.dst.x), x0, x1, m_);
    }
    return;
  }
  if (c.solid) {
    fillSolid(c, clip);
    return;
  }
  if (c.pixels) {
    if (soft_) SDL_RenderFlush(r_);  // what is queued goes under it
    copyPixels(c, clip);
    return;
  }
  if (c.art) {
    if (soft_) SDL_RenderFlush(r_);  // what is queued goes under it
    turnPixels(c, clip);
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
  if (blend && mr == 255 && mg == 255 && mb == 255) {
    // Untinted (most sprites; a tinted one comes from a tinted copy): the picture's own alpha
    // and colour, each picture row widened once and laid over the rows it covers, faded by the
    // command's alpha when it has one.
    if (widened_.size() < static_cast<size_t>(kArtWidth * m_))
      widened_.resize(static_cast<size_t>(kArtWidth * m_));
    for (int y = y0; y < y1; ++y) {
      if (y == y0 || (y - oy) % m_ == 0)
        widenRow(row(c.direct, (y - oy) / m_), widened_.data(), ox, x0, x1, m_);
      if (ma == 255)
        blendRow(widened_.data() + x0, targetRow(y) + x0, x1 - x0, 0);
      else
        fadeRow(widened_.data() + x0, targetRow(y) + x0, x1 - x0, 0, ma);
    }
    return;
  }
  for (int y = y0; y < y1; ++y) {
    const Uint32* from = row(c.direct, (y - oy) / m_);
    Uint32* to = targetRow(y);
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
  const int x0 = std::max({clip.x, ox, 0}),
            x1 = std::min({clip.x + clip.w, ox + s->w, kArtWidth * m_});
  const int y0 = std::max({clip.y, oy, 0}),
            y1 = std::min({clip.y + clip.h, oy + s->h, kArtHeight * m_});
  if (x0 >= x1 || y0 >= y1) return;
  if (c.blend == SDL_BLENDMODE_NONE) {
    for (int y = y0; y < y1; ++y)
      std::memcpy(targetRow(y) + x0, row(s, y - oy) + (x0 - ox), static_cast<size_t>(x1 - x0) * 4);
    return;
  }
  // A picture in the target's layout (opaque ones are kept so) may have no alpha of its own.
  const Uint32 own = s->format->Amask ? 0u : 0xFF000000u, ma = c.a;
  if (ma == 255) {
    for (int y = y0; y < y1; ++y)
      blendRow(row(s, y - oy) + (x0 - ox), targetRow(y) + x0, x1 - x0, own);
    return;
  }
  for (int y = y0; y < y1; ++y)
    fadeRow(row(s, y - oy) + (x0 - ox), targetRow(y) + x0, x1 - x0, own, ma);
}

// A picture of one colour inside the clip: the pixels its copy would give, copied or blended.
void Renderer::fillSolid(const Cmd& c, const PixelRect& clip) {
  const int ox = static_cast<int>(c.dst.x), oy = static_cast<int>(c.dst.y);
  const int x0 = std::max(clip.x, ox),
            x1 = std::min(clip.x + clip.w, ox + static_cast<int>(c.dst.w));
  const int y0 = std::max(clip.y, oy),
            y1 = std::min(clip.y + clip.h, oy + static_cast<int>(c.dst.h));
  if (x0 >= x1 || y0 >= y1) return;
  Uint32 fill = c.colour;
  if (c.blend != SDL_BLENDMODE_NONE) {
    fill |= c.own;
    const Uint32 a = c.a == 255 ? fill >> 24 : alphaTimes(fill, c.a);
    if (a == 0) return;
    if (a != 255) {
      for (int y = y0; y < y1; ++y) {
        Uint32* to = targetRow(y);
        for (int x = x0; x < x1; ++x) to[x] = over(to[x], fill, a);
      }
      return;
    }
  }
  for (int y = y0; y < y1; ++y) std::fill(targetRow(y) + x0, targetRow(y) + x1, fill);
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
            x1 = std::min({clip.x + clip.w, static_cast<int>(std::ceil(cx + hw)), kArtWidth * m_});
  const int y0 = std::max({clip.y, static_cast<int>(std::floor(cy - hh)), 0}),
            y1 = std::min({clip.y + clip.h, static_cast<int>(std::ceil(cy + hh)), kArtHeight * m_});
  // Picture pixels per target pixel across and down, and the turn undone per step.
  const float kx = static_cast<float>(c.src.w) / c.dst.w,
              ky = static_cast<float>(c.src.h) / c.dst.h;
  const bool flipX = c.flip & SDL_FLIP_HORIZONTAL, flipY = c.flip & SDL_FLIP_VERTICAL;
  const bool blend = c.blend != SDL_BLENDMODE_NONE;
  const Uint32 mr = c.r, mg = c.g, mb = c.b, ma = blend ? c.a : 255;
  for (int y = y0; y < y1; ++y) {
    Uint32* to = targetRow(y);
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

}  // namespace sv::sdl
