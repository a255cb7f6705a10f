// A small sequencer: renders a song kept as data (content/music/NAME.json) into a WAV.
//
// The song names its instruments (tones, see common/synth.hpp), its patterns and its tracks.
// A pattern is a string of notes "C4:2 E4 G4:4 . A3+C4+E4:8" (name, octave, optional :steps;
// "." is a rest, "+" joins a chord) or, for drums, a grid "x...x...X..." with one step per
// character (X is accented). A track plays patterns in order, "name+5" transposes by
// semitones, and repeats until the longest track ends. Looping songs carry the tails of
// their last notes over to the start so the loop point has no seam.
#include <cmath>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/image.hpp"
#include "common/synth.hpp"

using namespace svtools;

namespace {

struct Note {
  int step = 0, length = 1;
  std::vector<int> keys;  // MIDI numbers; empty for a drum hit
  double velocity = 1.0;
};

struct Pattern {
  int steps = 0;
  std::vector<Note> notes;
};

int parse_key(const std::string& s) {
  static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                           {'G', 7}, {'A', 9}, {'B', 11}};
  if (s.size() < 2 || !base.count(s[0])) throw std::runtime_error("bad note: " + s);
  int key = base.at(s[0]);
  std::size_t i = 1;
  if (s[i] == '#')
    key += 1, ++i;
  else if (s[i] == 'b')
    key -= 1, ++i;
  const int octave = std::stoi(s.substr(i));
  return 12 * (octave + 1) + key;
}

Pattern parse_pattern(const std::string& text) {
  Pattern p;
  if (text.find_first_not_of("xX.") == std::string::npos) {
    for (char ch : text) {
      if (ch != '.') p.notes.push_back({p.steps, 1, {}, ch == 'X' ? 1.0 : 0.7});
      ++p.steps;
    }
    return p;
  }
  std::istringstream in(text);
  for (std::string tok; in >> tok;) {
    int len = 1;
    const auto colon = tok.find(':');
    if (colon != std::string::npos) {
      len = std::stoi(tok.substr(colon + 1));
      tok = tok.substr(0, colon);
    }
    if (tok != ".") {
      Note n{p.steps, len, {}, 1.0};
      std::istringstream keys(tok);
      for (std::string k; std::getline(keys, k, '+');) n.keys.push_back(parse_key(k));
      p.notes.push_back(n);
    }
    p.steps += len;
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: sv_musicgen SONG_JSON OUT_WAV\n";
    return 2;
  }
  try {
    const auto song = nlohmann::json::parse(read_text(argv[1]));
    const double bpm = song.at("tempo").get<double>();
    const int steps_per_beat = song.value("steps_per_beat", 4);
    const double step_sec = 60.0 / bpm / steps_per_beat;
    const bool loop = song.value("loop", true);

    std::map<std::string, nlohmann::json> instruments;
    for (const auto& [name, j] : song.at("instruments").items()) instruments[name] = j;
    std::map<std::string, Pattern> patterns;
    for (const auto& [name, j] : song.at("patterns").items())
      patterns[name] = parse_pattern(j.get<std::string>());

    // Lay each track out as a list of (pattern, transpose, first step).
    struct Placed {
      const Pattern* pattern;
      int transpose, start;
    };
    struct Track {
      Tone tone;
      double length = 0, gate = 0.9, volume = 1.0;
      std::vector<Placed> parts;
      int steps = 0;
      double echo_steps = 0, echo_feedback = 0;
    };
    std::vector<Track> tracks;
    int song_steps = 0;
    for (const auto& tj : song.at("tracks")) {
      Track tr;
      const std::string inst = tj.at("instrument");
      if (!instruments.count(inst)) throw std::runtime_error("unknown instrument " + inst);
      const auto& ij = instruments.at(inst);
      tr.tone = parse_tone(ij, false);
      tr.length = ij.value("length", 0.0);
      tr.gate = ij.value("gate", 0.9);
      tr.volume = tj.value("volume", 1.0);
      tr.echo_steps = tj.value("echo_steps", 0.0);
      tr.echo_feedback = tj.value("echo_feedback", 0.0);
      for (const auto& item : tj.at("sequence")) {
        std::string name = item.get<std::string>();
        int transpose = 0;
        const auto sign = name.find_first_of("+-", 1);
        if (sign != std::string::npos) {
          transpose = std::stoi(name.substr(sign));
          name = name.substr(0, sign);
        }
        if (!patterns.count(name)) throw std::runtime_error("unknown pattern " + name);
        tr.parts.push_back({&patterns.at(name), transpose, tr.steps});
        tr.steps += patterns.at(name).steps;
      }
      song_steps = std::max(song_steps, tr.steps);
      tracks.push_back(std::move(tr));
    }
    for (const Track& tr : tracks)
      if (tr.steps == 0 || song_steps % tr.steps != 0)
        throw std::runtime_error("a track's length does not divide the song's length (" +
                                 std::to_string(tr.steps) + " vs " + std::to_string(song_steps) +
                                 ")");

    const auto song_samples =
        static_cast<std::size_t>(std::lround(song_steps * step_sec * kSampleRate));
    std::vector<float> mix(song_samples, 0.0f);
    std::uint32_t seed = 1;
    for (const Track& tr : tracks) {
      std::vector<float> buf(song_samples, 0.0f);
      for (int rep = 0; rep < song_steps / tr.steps; ++rep)
        for (const Placed& part : tr.parts)
          for (const Note& n : part.pattern->notes) {
            const int step = rep * tr.steps + part.start + n.step;
            const auto at = static_cast<std::size_t>(std::lround(step * step_sec * kSampleRate));
            const double gate = tr.length > 0 ? tr.length : n.length * step_sec * tr.gate;
            if (n.keys.empty()) {
              render_tone(tr.tone, tr.tone.freq, gate, n.velocity * tr.volume, seed++, buf, at);
              continue;
            }
            for (int key : n.keys) {
              const double f = 440.0 * std::pow(2.0, (key + part.transpose - 69) / 12.0);
              render_tone(tr.tone, f, gate, n.velocity * tr.volume, seed++, buf, at);
            }
          }
      if (tr.echo_steps > 0) {
        // A simple echo, played into the tail so it carries over the loop point too.
        const auto d = static_cast<std::size_t>(tr.echo_steps * step_sec * kSampleRate);
        buf.resize(buf.size() + d * 4, 0.0f);
        for (std::size_t i = d; i < buf.size(); ++i)
          buf[i] += static_cast<float>(tr.echo_feedback) * buf[i - d];
      }
      if (mix.size() < buf.size()) mix.resize(buf.size(), 0.0f);
      for (std::size_t i = 0; i < buf.size(); ++i) mix[i] += buf[i];
    }
    if (loop) {
      make_seamless(mix, song_samples, 0);
    } else {
      // An intro ends by ringing out; fade the last tenth of a second to silence.
      const std::size_t fade = std::min<std::size_t>(mix.size(), kSampleRate / 10);
      for (std::size_t i = 0; i < fade; ++i)
        mix[mix.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    }
    normalize(mix, song.value("peak", 0.8));
    write_wav(argv[2], mix);
  } catch (const std::exception& e) {
    std::cerr << "sv_musicgen: " << argv[1] << ": " << e.what() << '\n';
    return 1;
  }
  return 0;
}
