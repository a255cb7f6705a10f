#pragma once
// The sound mixer's arithmetic, free of SDL so the tests can check it: voices reading mono
// float clips at a playback rate with linear interpolation, each placed gently left or right,
// the headroom and soft limiter of the sum, and the table of voices that follows the objects
// carrying sounds from frame to frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sv::sdl {

// The sum of all voices is scaled by this before the limiter. Our clips peak at -2 to -9 dBFS
// and a busy moment of a stage stacks a dozen of them on the music, so the sum needs about
// 10 dB of room; the limiter is then a safety net that a stage never reaches.
inline constexpr float kMasterGain = 0.3f;
// The limiter's output never gets past this: no sample reaches full scale, whatever piles up.
inline constexpr float kCeiling = 0.98f;
// How far to the side a sound at the playfield's edge sits: half of a full pan, so nothing
// ever plays in one ear only.
inline constexpr float kPanSpread = 0.5f;

// A decoded sound: mono 16-bit samples at the output rate, each step worth `unit` (16 bits
// keep a minute of music in 5 MiB where floats took twice that).
struct Clip {
  std::string name;
  std::vector<int16_t> samples;
  float unit = 1.0f / 32768;

  // A clip of these values (kept from -4 to just under 4, in steps of 1/8192).
  static Clip of(std::string name, const std::vector<float>& values) {
    Clip c{std::move(name), {}, 1.0f / 8192};
    c.samples.reserve(values.size());
    for (float v : values)
      c.samples.push_back(
          static_cast<int16_t>(std::clamp(std::lround(v * 8192.0f), -32768L, 32767L)));
    return c;
  }
};

struct Voice {
  uint32_t owner = 0;          // Object::id; 0 = free
  const Clip* clip = nullptr;  // nullptr: a silent voice (its clip is missing)
  double pos = 0;              // read position in clip samples
  float rate = 1;              // clip samples per output frame (the pitch)
  float volume = 1;
  float pan = 0;               // -1 left .. 1 right, where the sound should be
  float gainL = 1, gainR = 1;  // the channel gains in use, glided toward the pan's
  bool placed = false;         // false until its first buffer: it starts where it is, no glide
  bool loop = false;
  bool done = false;  // a one-shot that reached its end; stays until its owner goes
  uint32_t seen = 0;  // the bank's frame stamp when the owner was last seen
};

// The left and right gains of a pan from -1 (left) to 1 (right): constant power, so a sound
// keeps its loudness as it crosses, and both 1 in the middle.
inline void panGains(float pan, float& left, float& right) {
  const float p = std::clamp(pan, -1.0f, 1.0f);
  const float angle = (p + 1.0f) * 0.25f * 3.14159265f;
  left = std::sqrt(2.0f) * std::cos(angle);
  right = std::sqrt(2.0f) * std::sin(angle);
}

// The pan of a sound at world x on a playfield reaching halfWidth to each side of its centre.
inline float panAt(float x, float halfWidth) {
  if (!(halfWidth > 0) || !std::isfinite(x)) return 0;
  return std::clamp(x / halfWidth, -1.0f, 1.0f) * kPanSpread;
}

// Adds one voice into an interleaved buffer of `frames` frames of `channels` channels,
// advancing it. On two channels or more the voice is panned on the first two (left, right;
// any others stay silent); a moving sound glides across the buffer so a pan step never clicks.
// One channel gets the plain signal.
inline void mixVoice(Voice& v, float* out, size_t frames, int channels) {
  if (v.done || !v.clip || v.clip->samples.empty() || v.rate <= 0 || frames == 0) return;
  const int16_t* s = v.clip->samples.data();
  const float unit = v.clip->unit;
  const size_t n = v.clip->samples.size();
  const double len = static_cast<double>(n);
  const double rate = v.rate;
  const auto ch = static_cast<size_t>(channels);
  float toL = 1, toR = 1;
  panGains(v.pan, toL, toR);
  if (!v.placed) {
    v.gainL = toL;
    v.gainR = toR;
    v.placed = true;
  }
  const float stepL = (toL - v.gainL) / static_cast<float>(frames);
  const float stepR = (toR - v.gainR) / static_cast<float>(frames);
  float gl = v.gainL, gr = v.gainR;
  v.gainL = toL;  // where the glide ends, even when the clip ends first
  v.gainR = toR;
  for (size_t f = 0; f < frames; ++f) {
    if (v.pos >= len) {
      if (!v.loop) {
        v.done = true;
        return;
      }
      v.pos = std::fmod(v.pos, len);
    }
    auto i = static_cast<size_t>(v.pos);
    auto t = static_cast<float>(v.pos - static_cast<double>(i));
    // The sample after the last one is the first when looping, silence otherwise.
    const float a = static_cast<float>(s[i]) * unit;
    const float b = static_cast<float>(i + 1 < n ? s[i + 1] : (v.loop ? s[0] : 0)) * unit;
    float x = (a + (b - a) * t) * v.volume;
    gl += stepL;
    gr += stepR;
    if (ch == 1) {
      out[f] += x;
    } else {
      out[f * ch] += x * gl;
      out[f * ch + 1] += x * gr;
    }
    v.pos += rate;
  }
}

// Gentle above `knee`, never past kCeiling: loud sums are squeezed instead of clipped hard.
inline float softLimit(float x, float knee = 0.8f) {
  float a = std::fabs(x);
  if (a <= knee) return x;
  float room = kCeiling - knee;
  float y = knee + room * std::tanh((a - knee) / room);
  return x < 0 ? -y : y;
}

// The voices, tracked by owner id. Each frame: begin(), touch() every sounding object, end().
// Fixed size, so a frame allocates nothing; when every voice is taken a new sound is dropped.
template <size_t N>
class VoiceBank {
 public:
  void begin() { ++stamp_; }

  // The voice of this owner, started (from the beginning) when new or when its clip changed.
  // Returns nullptr when the bank is full.
  Voice* touch(uint32_t owner, const Clip* clip, float volume, float pitch, bool loop,
               float pan = 0) {
    Voice* v = find(owner);
    if (v && v->clip != clip) {
      v->owner = 0;
      v = nullptr;
    }
    if (!v) {
      v = find(0);
      if (!v) return nullptr;
      *v = Voice{};
      v->owner = owner;
      v->clip = clip;
    }
    v->volume = volume < 0 ? 0 : volume;
    v->rate = pitch;
    v->loop = loop;
    v->pan = pan;
    v->seen = stamp_;
    return v;
  }

  // Stops the voices of owners not touched since begin().
  void end() {
    for (auto& v : voices_)
      if (v.owner && v.seen != stamp_) v.owner = 0;
  }

  void clear() {
    for (auto& v : voices_) v.owner = 0;
  }

  // Mixes every playing voice into `out` (interleaved, zeroed here first), gives the sum its
  // headroom and limits it.
  void mix(float* out, size_t frames, int channels) {
    const size_t total = frames * static_cast<size_t>(channels);
    for (size_t i = 0; i < total; ++i) out[i] = 0;
    for (auto& v : voices_)
      if (v.owner) mixVoice(v, out, frames, channels);
    for (size_t i = 0; i < total; ++i) out[i] = softLimit(out[i] * kMasterGain);
  }

  Voice* find(uint32_t owner) {
    for (auto& v : voices_)
      if (v.owner == owner) return &v;
    return nullptr;
  }
  size_t active() const {
    size_t k = 0;
    for (auto& v : voices_) k += v.owner != 0;
    return k;
  }

 private:
  std::array<Voice, N> voices_{};
  uint32_t stamp_ = 0;
};

}  // namespace sv::sdl
