#pragma once
// The sound mixer's arithmetic, free of SDL so the tests can check it: voices reading mono
// float clips at a playback rate with linear interpolation, a soft limiter, and the table of
// voices that follows the objects carrying sounds from frame to frame.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sv::sdl {

// A decoded sound: mono float samples at the output rate.
struct Clip {
  std::string name;
  std::vector<float> samples;
};

struct Voice {
  uint32_t owner = 0;          // Object::id; 0 = free
  const Clip* clip = nullptr;  // nullptr: a silent voice (its clip is missing)
  double pos = 0;              // read position in clip samples
  float rate = 1;              // clip samples per output frame (the pitch)
  float volume = 1;
  bool loop = false;
  bool done = false;  // a one-shot that reached its end; stays until its owner goes
  uint32_t seen = 0;  // the bank's frame stamp when the owner was last seen
};

// Adds one voice into an interleaved buffer of `frames` frames of `channels` channels,
// advancing it. The same mono signal goes to every channel.
inline void mixVoice(Voice& v, float* out, size_t frames, int channels) {
  if (v.done || !v.clip || v.clip->samples.empty() || v.rate <= 0) return;
  const float* s = v.clip->samples.data();
  const size_t n = v.clip->samples.size();
  const double len = static_cast<double>(n);
  const double rate = v.rate;
  const auto ch = static_cast<size_t>(channels);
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
    float b = i + 1 < n ? s[i + 1] : (v.loop ? s[0] : 0.0f);
    float x = (s[i] + (b - s[i]) * t) * v.volume;
    for (size_t c = 0; c < ch; ++c) out[f * ch + c] += x;
    v.pos += rate;
  }
}

// Gentle above `knee`, never reaching 1: loud sums are squeezed instead of clipped hard.
inline float softLimit(float x, float knee = 0.7f) {
  float a = std::fabs(x);
  if (a <= knee) return x;
  float room = 1.0f - knee;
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
  Voice* touch(uint32_t owner, const Clip* clip, float volume, float pitch, bool loop) {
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

  // Mixes every playing voice into `out` (interleaved, zeroed here first) and limits it.
  void mix(float* out, size_t frames, int channels) {
    const size_t total = frames * static_cast<size_t>(channels);
    for (size_t i = 0; i < total; ++i) out[i] = 0;
    for (auto& v : voices_)
      if (v.owner) mixVoice(v, out, frames, channels);
    for (size_t i = 0; i < total; ++i) out[i] = softLimit(out[i]);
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
