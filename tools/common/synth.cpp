/*
 * Turns sound descriptions in JSON into mono 16-bit WAV files. parse_tone fills a Tone, and
 * render_tone runs it through oscillator, filters and envelope and adds the result to a float
 * buffer, so many tones can share one buffer. make_seamless folds or crossfades what was rendered
 * past the loop point, and normalize sets the peak. Samples may exceed 1 until write_wav clips
 * them, so levelling has to come before writing.
 */
#include "common/synth.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace svtools {
namespace {

constexpr double kPi = 3.14159265358979323846;

Wave parse_wave(const std::string& s) {
  if (s == "square" || s == "pulse") return Wave::kSquare;
  if (s == "saw") return Wave::kSaw;
  if (s == "triangle") return Wave::kTriangle;
  if (s == "sine") return Wave::kSine;
  if (s == "noise") return Wave::kNoise;
  throw std::runtime_error("unknown waveform: " + s);
}

// Smooths the jump of a square or saw over one sample so high notes do not alias harshly.
double poly_blep(double t, double dt) {
  // t is the phase from 0 to 1 and dt the phase step per sample. Just after the wrap the
  // correction runs from -1 to 0: a square that has jumped to 1 starts at 1 - 1 = 0, halfway up
  // the jump.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  // The last step before the wrap mirrors this, rising from 0 to 1.
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// One voice: next() returns the value at the current phase, then moves the phase on, so it must be
// called once per sample and in order. The phase stays within 0 to 1 between calls.
class Oscillator {
 public:
  // The lowest bit is forced on because the generator in random() would stay at zero for ever from
  // a zero state.
  Oscillator(Wave w, std::uint32_t seed) : wave_(w), rng_(seed | 1u) {}
  double next(double freq, double duty) {
    // The cap of half a cycle keeps the two correction windows of poly_blep from overlapping at
    // very high notes.
    const double dt = std::min(0.5, freq / kSampleRate);
    double v = 0;
    switch (wave_) {
      case Wave::kSquare:
        v = phase_ < duty ? 1.0 : -1.0;
        // The rise at phase 0 is added and the fall at phase duty subtracted; the fmod shifts the
        // phase so that the fall sits at 0.
        v += poly_blep(phase_, dt);
        v -= poly_blep(std::fmod(phase_ + 1.0 - duty, 1.0), dt);
        // Centred: a pulse of duty d averages 2d - 1, which would sit under every note as a
        // constant offset (and add up in the mix).
        v -= 2.0 * duty - 1.0;
        break;
      case Wave::kSaw:
        v = 2.0 * phase_ - 1.0 - poly_blep(phase_, dt);
        break;
      case Wave::kTriangle:
        v = 4.0 * std::abs(phase_ - 0.5) - 1.0;
        break;
      case Wave::kSine:
        v = std::sin(2 * kPi * phase_);
        break;
      case Wave::kNoise:
        // Noise holds one random level per cycle, so freq sets how coarse it sounds. The first
        // cycle is silent, as held_ starts at 0.
        v = held_;
        break;
    }
    phase_ += freq / kSampleRate;
    // A loop, because a frequency above the sample rate passes more than one cycle per sample.
    while (phase_ >= 1.0) {
      phase_ -= 1.0;
      if (wave_ == Wave::kNoise) held_ = random() * 2.0 - 1.0;
    }
    return v;
  }

 private:
  double random() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 of 32 bits divided by 2^24 give a value from 0 up to, but not including, 1.
    return (rng_ >> 8) / 16777216.0;
  }
  Wave wave_;
  double phase_ = 0, held_ = 0;
  std::uint32_t rng_;
};

// Loudness at `time` for a note held for `gate` seconds. With attack 0.01, decay 0.1 and
// sustain_level 0.5, time 0.06 is halfway through the decay and gives 1 - 0.5 * 0.5 = 0.75.
double envelope(const Tone& t, double time, double gate) {
  auto level = [&](double x) {
    if (x < t.attack) return x / t.attack;
    x -= t.attack;
    double v = t.sustain_level;
    if (x < t.decay) v = 1.0 - (1.0 - t.sustain_level) * (x / t.decay);
    // Punch is an extra boost that shrinks to nothing at the gate; the test keeps the divisor
    // above zero.
    if (t.punch > 0 && gate > t.attack)
      v *= 1.0 + t.punch * std::max(0.0, 1.0 - x / (gate - t.attack));
    return v;
  };
  // The release starts from the level reached at the gate, so a note let go halfway through its
  // attack fades from 0.5 without a jump.
  if (time < gate) return level(time);
  const double r = (time - gate) / std::max(t.release, 1e-4);
  if (r >= 1.0) return 0.0;
  // A curved release sounds more natural than a straight line.
  return level(gate) * (1.0 - r) * (1.0 - r);
}

}  // namespace

// Keys that are absent leave the defaults of Tone. `effect` changes what some keys mean: there
// "sustain" is a time in seconds and "decay" sets the release.
Tone parse_tone(const nlohmann::json& j, bool effect) {
  Tone t;
  auto num = [&](const char* key, double& field) {
    if (j.contains(key)) field = j.at(key).get<double>();
  };
  if (j.contains("wave")) t.wave = parse_wave(j.at("wave").get<std::string>());
  num("duty", t.duty);
  num("duty_slide", t.duty_slide);
  num("freq", t.freq);
  // Turns an end frequency into semitones, 440 to 880 giving 12. It needs freq read first, and an
  // explicit "slide" on the next line replaces it.
  if (j.contains("freq_end")) t.slide = 12.0 * std::log2(j.at("freq_end").get<double>() / t.freq);
  num("slide", t.slide);
  num("slide_time", t.slide_time);
  num("vibrato", t.vibrato);
  num("vibrato_rate", t.vibrato_rate);
  num("vibrato_delay", t.vibrato_delay);
  if (j.contains("arp")) t.arp = j.at("arp").get<std::vector<double>>();
  num("arp_step", t.arp_step);
  if (j.contains("arp_loop")) t.arp_loop = j.at("arp_loop").get<bool>();
  num("repeat", t.repeat);
  num("attack", t.attack);
  t.attack = std::max(t.attack, 0.001);  // never start with a click
  if (effect) {
    double sustain = 0.1;
    num("sustain", sustain);
    t.hold = t.attack + sustain;
    t.release = 0.05;
    num("decay", t.release);
  } else {
    num("decay", t.decay);
    num("sustain_level", t.sustain_level);
    num("release", t.release);
  }
  num("punch", t.punch);
  num("volume", t.volume);
  num("lowpass", t.lowpass);
  // Without "lowpass_end" the cutoff stays constant, so this default must be set before that key
  // is read.
  t.lowpass_end = t.lowpass;
  num("lowpass_end", t.lowpass_end);
  num("highpass", t.highpass);
  num("tremolo", t.tremolo);
  num("tremolo_rate", t.tremolo_rate);
  num("detune", t.detune);
  num("delay", t.delay);
  // A misspelt key stops the build of the sound instead of being ignored. "length", "gate", "note"
  // and "comment" are accepted but not read here.
  for (const auto& [key, value] : j.items()) {
    static const std::vector<std::string> known = {
        "wave",         "duty",       "duty_slide",    "freq",         "freq_end",
        "slide",        "slide_time", "vibrato",       "vibrato_rate", "vibrato_delay",
        "arp",          "arp_step",   "arp_loop",      "repeat",       "attack",
        "sustain",      "decay",      "sustain_level", "release",      "punch",
        "volume",       "lowpass",    "lowpass_end",   "highpass",     "tremolo",
        "tremolo_rate", "detune",     "delay",         "length",       "gate",
        "note",         "comment"};
    if (std::find(known.begin(), known.end(), key) == known.end())
      throw std::runtime_error("unknown sound parameter: " + key);
  }
  return t;
}

double tone_length(const Tone& t, double gate) { return t.delay + gate + t.release; }

// Adds one tone to `out` from sample `start` plus the tone's delay. Pitch and held time come from
// `freq` and `gate`, not from the tone's own freq and hold.
void render_tone(const Tone& t, double freq, double gate, double gain, std::uint32_t seed,
                 std::vector<float>& out, std::size_t start) {
  const double total = gate + t.release;
  const auto n = static_cast<std::size_t>(total * kSampleRate);
  start += static_cast<std::size_t>(t.delay * kSampleRate);
  // Only ever grows the buffer, so tones already mixed in are kept.
  if (out.size() < start + n) out.resize(start + n, 0.0f);
  Oscillator a(t.wave, seed), b(t.wave, seed * 7u + 3u);
  const double slide_time = t.slide_time > 0 ? t.slide_time : total;
  const double detune_ratio = std::pow(2.0, t.detune / 1200.0);
  double lp = 0, hp_lp = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double time = static_cast<double>(i) / kSampleRate;
    // Repeat restarts only the slide and the arpeggio; envelope, vibrato, duty slide and filters
    // follow the unbroken time.
    const double local = t.repeat > 0 ? std::fmod(time, t.repeat) : time;
    double semis = t.slide * std::min(1.0, local / slide_time);
    if (!t.arp.empty()) {
      // With arp {0, 4, 7} and arp_step 0.05, time 0.17 gives step 3: looping returns to 0,
      // otherwise the last entry, 7, is held.
      auto step = static_cast<std::size_t>(local / t.arp_step);
      step = t.arp_loop ? step % t.arp.size() : std::min(step, t.arp.size() - 1);
      semis += t.arp[step];
    }
    if (t.vibrato > 0 && time > t.vibrato_delay)
      semis += t.vibrato * std::sin(2 * kPi * t.vibrato_rate * (time - t.vibrato_delay));
    const double f = freq * std::pow(2.0, semis / 12.0);
    // At 0 or 1 the pulse would be a constant level, so the duty is kept away from both.
    const double duty = std::clamp(t.duty + t.duty_slide * time, 0.05, 0.95);
    double v = a.next(f, duty);
    if (t.detune != 0) v = 0.5 * (v + b.next(f * detune_ratio, duty));
    if (t.lowpass > 0) {
      // The cutoff moves by equal ratios: from 8000 to 2000 it passes 4000 at half time.
      const double fc =
          t.lowpass * std::pow(t.lowpass_end / t.lowpass, std::min(1.0, time / total));
      lp += (1.0 - std::exp(-2 * kPi * fc / kSampleRate)) * (v - lp);
      v = lp;
    }
    if (t.highpass > 0) {
      // The high-pass tracks the slow part of the signal with a low-pass and subtracts it.
      hp_lp += (1.0 - std::exp(-2 * kPi * t.highpass / kSampleRate)) * (v - hp_lp);
      v -= hp_lp;
    }
    double amp = envelope(t, time, gate) * t.volume * gain;
    if (t.tremolo > 0)
      amp *= 1.0 - t.tremolo * 0.5 * (1.0 - std::cos(2 * kPi * t.tremolo_rate * time));
    out[start + i] += static_cast<float>(v * amp);
  }
}

// Makes `buf` exactly `length` samples that can repeat. With fade 100 and length 1000, sample 0
// becomes old sample 1000, the natural successor of 999, and sample 25 is a quarter itself and
// three quarters sample 1025.
void make_seamless(std::vector<float>& buf, std::size_t length, std::size_t fade) {
  if (fade > 0) {
    // A steady sound: the bit just past the end is crossfaded over the start, so the
    // last sample runs straight on into the first.
    if (buf.size() < length + fade) throw std::runtime_error("loop needs a rendered tail");
    for (std::size_t i = 0; i < fade; ++i) {
      const float w = static_cast<float>(i) / static_cast<float>(fade);
      buf[i] = buf[i] * w + buf[length + i] * (1.0f - w);
    }
    buf.resize(length);
    return;
  }
  // A short buffer is padded with silence. The modulo below lets a tail longer than the loop wrap
  // more than once: with length 1000, sample 2300 lands on 300.
  if (buf.size() < length) buf.resize(length, 0.0f);
  // Music: whatever rings past the end belongs to the start of the next time round.
  for (std::size_t i = length; i < buf.size(); ++i) buf[(i - length) % length] += buf[i];
  buf.resize(length);
}

void normalize(std::vector<float>& buf, double peak) {
  float top = 0;
  for (float s : buf) top = std::max(top, std::abs(s));
  // Silence stays as it is; dividing by its peak would fail.
  if (top <= 0) return;
  const float k = static_cast<float>(peak / top);
  for (float& s : buf) s *= k;
}

void write_wav(const std::filesystem::path& file, const std::vector<float>& buf) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  // Bytes go out lowest first by shifting, as WAV requires, whatever the byte order of the
  // machine.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) {
    out.put(static_cast<char>(v & 0xff));
    out.put(static_cast<char>(v >> 8));
  };
  const auto data = static_cast<std::uint32_t>(buf.size() * 2);
  out.write("RIFF", 4);
  // The size field leaves out its own 8 bytes: a 44-byte header less 8 is 36.
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kSampleRate);
  u32(kSampleRate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(data);
  for (float s : buf) {
    // Out-of-range samples are clipped, 1.5 becoming 32767; unclipped they would not fit 16 bits.
    const double c = std::clamp(static_cast<double>(s), -1.0, 1.0);
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0))));
  }
  // Stream errors stick, so a file that could not be opened is reported here too.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace svtools
