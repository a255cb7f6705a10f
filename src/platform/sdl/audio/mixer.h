#pragma once
// The audio part owns the sound: the mixer on the audio device and the mix itself (voices,
// pan, headroom, the soft limit). On the drawing part (the playfield's size, for the pan).
//
// Our own small sound mixer on an SDL audio device. Every shown object with a Sound component is
// a voice: started when the object appears, stopped when it is gone, its volume, pitch (the
// playback rate), loop flag and place (a gentle pan by its x; music sits in the middle) followed
// every frame. Without a device the game runs silent.
#include <SDL.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/game.h"
#include "platform/sdl/audio/mix.h"

namespace sv::sdl {

class Mixer {
 public:
  static constexpr size_t kVoices = 64;

  explicit Mixer(Log& log) : log_(log) { pending_.reserve(kVoices * 2); }
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // Opens the audio device; clips come from genDir/sounds/CLIP.wav (music may also be in
  // genDir/music/). Returns false, with one log line, when there is no device.
  bool open(const std::filesystem::path& genDir);
  void close();
  bool hasDevice() const { return dev_ != 0; }
  int sampleRate() const { return spec_.freq; }
  int channels() const { return spec_.channels; }

  // The gain of a volume setting (0 to 100).
  static float settingGain(int volume);

  // Follows the scene's sounds, at the player's music and effects volumes; call once per frame
  // after the game's step.
  void sync(const Game& game);
  void pause(bool paused);
  size_t playingVoices();  // voices with an owner, for checks and logs

  // Decodes a clip now (cached); nullptr-free: a missing clip gives an empty, silent clip.
  const Clip& clip(const std::string& name, bool music);

 private:
  static void callback(void* self, Uint8* stream, int len);

  struct Pending {
    uint32_t id;
    const Clip* clip;
    float volume, pitch, pan;
    bool loop;
  };

  Log& log_;
  std::filesystem::path genDir_;
  SDL_AudioDeviceID dev_ = 0;
  SDL_AudioSpec spec_{};
  bool subsystem_ = false;
  std::map<std::string, Clip, std::less<>> clips_;  // never shrinks while the device runs
  VoiceBank<kVoices> bank_;                         // shared with the audio thread: lock it
  std::vector<Pending> pending_;
};

}  // namespace sv::sdl
