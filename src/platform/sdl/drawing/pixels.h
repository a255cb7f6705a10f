#pragma once
// The pixel arithmetic and small surface helpers that every drawing path shares.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SV_PIXELS_AVX2 1
#endif

#include "platform/sdl/drawing/handles.h"
#include "platform/sdl/drawing/view.h"

namespace sv::sdl::pixels {

inline Uint8 channel(float v) {
  return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The pixel arithmetic of every loop that draws in software, rounded to the nearest step: a
// picture pixel's alpha times the command's, its colour times the command's tint (alpha left
// out), and a colour laid over what is there, which leaves the pixel opaque.
inline Uint32 alphaTimes(Uint32 px, Uint32 ma) { return ((px >> 24) * ma + 127) / 255; }
inline Uint32 tinted(Uint32 px, Uint32 mr, Uint32 mg, Uint32 mb) {
  return ((((px >> 16) & 0xFF) * mr / 255) << 16) | ((((px >> 8) & 0xFF) * mg / 255) << 8) |
         ((px & 0xFF) * mb / 255);
}
inline Uint32 over(Uint32 d, Uint32 rgb, Uint32 a) {
  const Uint32 k = 255 - a;
  auto mix = [&](int shift) {
    return ((((rgb >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * k + 127) / 255) << shift;
  };
  return 0xFF000000u | mix(16) | mix(8) | mix(0);
}

// n pixels laid over a row by their own alpha (own: alpha bits to add to each, for pictures
// with none), as every software loop lays an untinted, unfaded picture: opaque ones copied,
// clear ones skipped, the rest through over().
inline void blendRowPlain(const Uint32* from, Uint32* to, int n, Uint32 own) {
  for (int i = 0; i < n; ++i) {
    const Uint32 px = from[i] | own, a = px >> 24;
    if (a == 255)
      to[i] = px;
    else if (a != 0)
      to[i] = over(to[i], px, a);
  }
}
#ifdef SV_PIXELS_AVX2
// The same, eight at a time where all eight are opaque or clear (most of pixel art).
__attribute__((target("avx2"))) inline void blendRowWide(const Uint32* from, Uint32* to, int n,
                                                         Uint32 own) {
  const __m256i ownBits = _mm256_set1_epi32(static_cast<int>(own));
  const __m256i full = _mm256_set1_epi32(255), none = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i px =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)), ownBits);
    const __m256i a = _mm256_srli_epi32(px, 24);
    const __m256i opaque = _mm256_cmpeq_epi32(a, full);
    const int o = _mm256_movemask_ps(_mm256_castsi256_ps(opaque));
    const int c = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, none)));
    if ((o | c) != 0xFF) {
      blendRowPlain(from + i, to + i, 8, own);
    } else if (o == 0xFF) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), px);
    } else if (o != 0) {
      __m256i* at = reinterpret_cast<__m256i*>(to + i);
      _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_loadu_si256(at), px, opaque));
    }
  }
  blendRowPlain(from + i, to + i, n - i, own);
}
#endif
inline void blendRow(const Uint32* from, Uint32* to, int n, Uint32 own) {
#ifdef SV_PIXELS_AVX2
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    blendRowWide(from, to, n, own);
    return;
  }
#endif
  blendRowPlain(from, to, n, own);
}

// n pixels faded by ma (their alpha times it, as alphaTimes rounds) and laid over a row, as every
// software loop lays a fading picture: clear ones left out, opaque ones copied, the rest mixed.
inline void fadeRowPlain(const Uint32* from, Uint32* to, int n, Uint32 own, Uint32 ma) {
  for (int i = 0; i < n; ++i) {
    const Uint32 px = from[i] | own, a = alphaTimes(px, ma);
    if (a == 255)
      to[i] = px | 0xFF000000u;
    else if (a != 0)
      to[i] = over(to[i], px, a);
  }
}
#ifdef SV_PIXELS_AVX2
// x / 255 in each lane, as (x + 1 + (x >> 8)) >> 8: the same for every x up to 65534 (the
// arithmetic here reaches 255 * 255 + 127).
__attribute__((target("avx2"))) inline __m256i div255Wide(__m256i x) {
  return _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1)), _mm256_srli_epi32(x, 8)), 8);
}
// The same, eight at a time with the very same rounding.
__attribute__((target("avx2"))) inline void fadeRowWide(const Uint32* from, Uint32* to, int n,
                                                        Uint32 own, Uint32 ma) {
  const __m256i ownBits = _mm256_set1_epi32(static_cast<int>(own));
  const __m256i byte = _mm256_set1_epi32(0xFF), half = _mm256_set1_epi32(127);
  const __m256i fade = _mm256_set1_epi32(static_cast<int>(ma));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i px =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)), ownBits);
    const __m256i a =
        div255Wide(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(px, 24), fade), half));
    const __m256i clear = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
    if (_mm256_movemask_ps(_mm256_castsi256_ps(clear)) == 0xFF) continue;
    __m256i* at = reinterpret_cast<__m256i*>(to + i);
    const __m256i d = _mm256_loadu_si256(at);
    const __m256i k = _mm256_sub_epi32(byte, a);
    __m256i mixed = opaque;
    for (int shift : {16, 8, 0}) {
      const __m256i sc = _mm256_and_si256(_mm256_srli_epi32(px, shift), byte);
      const __m256i dc = _mm256_and_si256(_mm256_srli_epi32(d, shift), byte);
      const __m256i v = _mm256_add_epi32(
          _mm256_add_epi32(_mm256_mullo_epi32(sc, a), _mm256_mullo_epi32(dc, k)), half);
      mixed = _mm256_or_si256(mixed, _mm256_slli_epi32(div255Wide(v), shift));
    }
    // An opaque one is its own colour (over() gives the same), a clear one leaves what is there.
    _mm256_storeu_si256(at, _mm256_blendv_epi8(mixed, d, clear));
  }
  fadeRowPlain(from + i, to + i, n - i, own, ma);
}
#endif
inline void fadeRow(const Uint32* from, Uint32* to, int n, Uint32 own, Uint32 ma) {
#ifdef SV_PIXELS_AVX2
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    fadeRowWide(from, to, n, own, ma);
    return;
  }
#endif
  fadeRowPlain(from, to, n, own, ma);
}

inline Uint32* row(SDL_Surface* s, int y) {
  return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
}

inline SurfacePtr newSurface(int w, int h) {
  return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
}

inline bool fullyOpaque(SDL_Surface* s) {
  for (int y = 0; y < s->h; ++y) {
    const Uint32* r = row(s, y);
    for (int x = 0; x < s->w; ++x)
      if ((r[x] >> 24) != 0xFF) return false;
  }
  return true;
}

inline bool oneColour(SDL_Surface* s) {
  const Uint32 first = row(s, 0)[0];
  for (int y = 0; y < s->h; ++y) {
    const Uint32* r = row(s, y);
    for (int x = 0; x < s->w; ++x)
      if (r[x] != first) return false;
  }
  return true;
}

inline TexturePtr makeTexture(SDL_Renderer* r, SDL_Surface* s) {
  TexturePtr t(SDL_CreateTextureFromSurface(r, s));
  if (t) {
    SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t.get(), SDL_ScaleModeNearest);
  }
  return t;
}

// A plain copy of the source's pixels, no blending, no tint.
inline void plainCopy(SDL_Surface* src, const SDL_Rect* from, SDL_Surface* dst, SDL_Rect to) {
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  SDL_BlitScaled(src, from, dst, &to);
}

inline void mirror(SDL_Surface* s, bool x, bool y) {
  if (x)
    for (int j = 0; j < s->h; ++j) std::reverse(row(s, j), row(s, j) + s->w);
  if (y)
    for (int j = 0; j < s->h / 2; ++j)
      std::swap_ranges(row(s, j), row(s, j) + s->w, row(s, s->h - 1 - j));
}

// Stand-in glyphs when the font is missing: every character a plain box.
inline uint64_t mix64(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}

inline uint64_t bitsOf(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline SDL_Rect toSdl(PixelRect r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace sv::sdl::pixels
