// The little synthesizer behind the sound effects and the music: one voice with a
// band-limited oscillator, pitch slide, arpeggio, vibrato, envelope and simple filters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace svtools {

constexpr int kSampleRate = 22050;

enum class Wave { kSquare, kSaw, kTriangle, kSine, kNoise };

struct Tone {
  Wave wave = Wave::kSquare;
  double duty = 0.5;        // square only, 0..1
  double duty_slide = 0;    // change of duty per second
  double freq = 440;        // Hz; for noise, how often it picks a new value
  double slide = 0;         // semitones reached after slide_time
  double slide_time = 0;    // seconds; 0 means the whole sound
  double vibrato = 0;       // semitones
  double vibrato_rate = 6;  // Hz
  double vibrato_delay = 0;
  std::vector<double> arp;  // semitone steps, each lasting arp_step
  double arp_step = 0.06;
  bool arp_loop = false;
  double repeat = 0;  // seconds: slide and arpeggio start over this often
  double attack = 0.002, decay = 0, sustain_level = 1, release = 0.05;
  double hold = 0.1;  // time from start to release, for sounds that are not notes
  double punch = 0;   // extra loudness at the start of the hold, fading out
  double volume = 0.5;
  double lowpass = 0, lowpass_end = 0;  // Hz, 0 = off
  double highpass = 0;
  double tremolo = 0, tremolo_rate = 0;
  double detune = 0;  // cents: a second oscillator this far above, for a fuller sound
  double delay = 0;   // seconds before this layer starts
};

// Reads a tone from JSON. `effect` selects the sound-effect reading of the envelope
// (attack / sustain / decay are times: rise, hold at full, fade out); otherwise the note
// reading (attack, decay to sustain_level, release after the note ends).
Tone parse_tone(const nlohmann::json& j, bool effect);

// Mixes one tone into `out` starting at sample `start` (the buffer grows as needed).
// `gate` is how long the key is held in seconds; the release follows.
void render_tone(const Tone& t, double freq, double gate, double gain, std::uint32_t seed,
                 std::vector<float>& out, std::size_t start);

// Seconds a tone sounds, release included, when held for `gate`.
double tone_length(const Tone& t, double gate);

// Cuts buf to `length` samples that loop without a seam: with fade > 0 the tail is
// crossfaded over the start (steady sounds), otherwise the tail is added onto the start.
void make_seamless(std::vector<float>& buf, std::size_t length, std::size_t fade);

// Scales so the loudest sample is exactly `peak`.
void normalize(std::vector<float>& buf, double peak);

// 16-bit mono PCM at kSampleRate.
void write_wav(const std::filesystem::path& file, const std::vector<float>& buf);

}  // namespace svtools
