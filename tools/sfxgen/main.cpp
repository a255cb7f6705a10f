// Renders one sound effect from its parameters (content/sfx/NAME.json) into a WAV.
//   {"peak": 0.7, "loop": false, "length": 1.0, "layers": [ {tone}, ... ]}
// Layers play together; "peak" sets how loud the loudest moment is. A looping sound is cut
// to "length" seconds with its seam crossfaded.
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>

#include "common/image.hpp"
#include "common/synth.hpp"

using namespace svtools;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: sv_sfxgen SFX_JSON OUT_WAV\n";
    return 2;
  }
  try {
    const auto doc = nlohmann::json::parse(read_text(argv[1]));
    const bool loop = doc.value("loop", false);
    std::vector<float> buf;
    std::uint32_t seed = 1;
    for (const auto& layer : doc.at("layers")) {
      const Tone t = parse_tone(layer, true);
      render_tone(t, t.freq, t.hold, 1.0, seed++, buf, 0);
    }
    if (loop) {
      const auto length = static_cast<std::size_t>(doc.at("length").get<double>() * kSampleRate);
      make_seamless(buf, length, static_cast<std::size_t>(0.04 * kSampleRate));
    }
    normalize(buf, doc.value("peak", 0.7));
    write_wav(argv[2], buf);
  } catch (const std::exception& e) {
    std::cerr << "sv_sfxgen: " << argv[1] << ": " << e.what() << '\n';
    return 1;
  }
  return 0;
}
