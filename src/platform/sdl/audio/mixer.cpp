/*
 * Plays the game's sounds through one SDL audio device. Once a frame the game's side gathers the
 * sounding objects into a list, decoding new clips on the way, and passes the list to the voice
 * bank under the device lock; SDL's audio thread pulls the mix out of that same bank. Clips are
 * cached as mono 16-bit samples at the device's rate, so the device has to be open before the
 * first clip is asked for.
 */
#include "platform/sdl/audio/mixer.h"

#include <algorithm>
#include <cstring>

#include "platform/sdl/drawing/handles.h"
#include "platform/sdl/drawing/view.h"

namespace sv::sdl {

Mixer::~Mixer() { close(); }

bool Mixer::open(const std::filesystem::path& genDir) {
  close();
  genDir_ = genDir;
  const char* why = nullptr;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
  } else {
    subsystem_ = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    // The dummy driver plays to nobody, so it counts as no device: dev_ stays 0 and sync() then
    // skips all decoding.
    if (driver && std::strcmp(driver, "dummy") == 0) {
      why = "dummy driver";
    } else {
      SDL_AudioSpec want{};
      want.freq = 44100;
      want.format = AUDIO_F32SYS;
      want.channels = 2;
      want.samples = 512;
      want.callback = &Mixer::callback;
      want.userdata = this;
      // SDL converts the sample format if the device wants another; rate and channels are ours.
      dev_ =
          SDL_OpenAudioDevice(nullptr, 0, &want, &spec_,
                              SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
      if (dev_ == 0) why = SDL_GetError();
    }
  }
  if (dev_ == 0) {
    log_.line(std::string("audio: no device, running silent (") + (why ? why : "unknown") + ")");
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
    return false;
  }
  log_.line("audio: " + std::to_string(spec_.freq) + " Hz, " + std::to_string(spec_.channels) +
            " channels, " + std::to_string(spec_.samples) + " frames a buffer (" +
            SDL_GetCurrentAudioDriver() + ")");
  // SDL opens devices paused, so the callback first runs after this call, once spec_ holds the
  // real channel count.
  SDL_PauseAudioDevice(dev_, 0);
  return true;
}

void Mixer::close() {
  // Closing the device first means the callback can no longer run, so the bank and the clips are
  // emptied without the lock.
  if (dev_) SDL_CloseAudioDevice(dev_);
  dev_ = 0;
  bank_.clear();
  clips_.clear();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
}

// Runs on SDL's audio thread with the device lock held. len is in bytes: 4096 bytes of stereo
// floats are 4096 / 4 / 2 = 512 frames.
void Mixer::callback(void* self, Uint8* stream, int len) {
  auto* m = static_cast<Mixer*>(self);
  const auto ch = static_cast<size_t>(m->spec_.channels);
  const size_t frames = static_cast<size_t>(len) / sizeof(float) / ch;
  m->bank_.mix(reinterpret_cast<float*>(stream), frames, static_cast<int>(ch));
}

const Clip& Mixer::clip(const std::string& name, bool music) {
  auto it = clips_.find(name);
  if (it != clips_.end()) return it->second;
  // The entry is made before loading, so a file that fails is tried and logged once per open(),
  // not every frame. Map nodes don't move, so references handed out earlier survive this
  // insertion.
  Clip& c = clips_[name];
  c.name = name;
  auto file = genDir_ / "sounds" / (name + ".wav");
  if (music && !std::filesystem::exists(file)) file = genDir_ / "music" / (name + ".wav");
  SDL_AudioSpec in{};
  Uint8* raw = nullptr;
  Uint32 rawLen = 0;
  if (!SDL_LoadWAV(file.string().c_str(), &in, &raw, &rawLen)) {
    log_.line("sound: cannot load " + file.string() + " (" + SDL_GetError() + "); it stays silent");
    return c;
  }
  SdlMem<Uint8> owned(raw);
  // Converted a piece at a time, so no buffer of the whole clip at another rate is needed.
  SDL_AudioStream* stream =
      SDL_NewAudioStream(in.format, in.channels, in.freq, AUDIO_S16SYS, 1, spec_.freq);
  if (!stream) {
    log_.line("sound: cannot convert " + file.string() + " (" + SDL_GetError() + ")");
    return c;
  }
  const Uint32 frameBytes = (SDL_AUDIO_BITSIZE(in.format) / 8u) * in.channels;
  if (frameBytes > 0) rawLen -= rawLen % frameBytes;  // a cut-off last frame is left out
  // One mono sample comes out per frame at the device's rate: 22050 frames at 22050 Hz become
  // 44100 at 44100 Hz, plus 64 spare.
  if (frameBytes > 0 && in.freq > 0)
    c.samples.reserve(
        static_cast<size_t>(static_cast<double>(rawLen / frameBytes) * spec_.freq / in.freq) + 64);
  std::vector<int16_t> out(8192);
  auto drain = [&] {
    int got = 0;
    while ((got = SDL_AudioStreamGet(stream, out.data(),
                                     static_cast<int>(out.size() * sizeof(int16_t)))) > 0)
      c.samples.insert(c.samples.end(), out.begin(),
                       out.begin() + got / static_cast<int>(sizeof(int16_t)));
    return got == 0;
  };
  bool ok = true;
  const Uint32 step = std::max(frameBytes, 1u) * 8192;  // whole frames only
  for (Uint32 at = 0; ok && at < rawLen; at += step)
    ok = SDL_AudioStreamPut(stream, raw + at, static_cast<int>(std::min(step, rawLen - at))) == 0 &&
         drain();
  // The resampler can hold back the last samples until it is flushed, so the clip's end needs this
  // final drain.
  ok = ok && SDL_AudioStreamFlush(stream) == 0 && drain();
  SDL_FreeAudioStream(stream);
  if (!ok) {
    log_.line("sound: cannot convert " + file.string() + " (" + SDL_GetError() + ")");
    c.samples.clear();
  }
  c.samples.shrink_to_fit();
  return c;
}

// A volume setting (0 to 100) as a gain: squared, so that each step sounds about as big as the
// last (50 is a quarter of the power, about -12 dB).
float Mixer::settingGain(int volume) {
  const float v = static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f;
  return v * v;
}

void Mixer::sync(const Game& game) {
  if (!dev_) return;
  // Decoding happens here, outside the lock, so the audio thread never waits on a file.
  pending_.clear();
  const float music = settingGain(game.settings().musicVolume);
  const float effects = settingGain(game.settings().effectsVolume);
  for (const auto& sp : game.objects()) {
    const Object& o = *sp;
    if (!o.sound || o.sound->clip.empty() || o.destroyed() || !o.activeInHierarchy()) continue;
    const Sound& s = *o.sound;
    const float pan = s.music ? 0.0f : panAt(o.position().x, 0.5f * kViewWidth);
    pending_.push_back({o.id(), &clip(s.clip, s.music), s.volume * (s.music ? music : effects),
                        s.pitch, pan, s.loop});
  }
  // One lock covers the whole update, so the audio thread never mixes a half-refreshed set of
  // voices.
  SDL_LockAudioDevice(dev_);
  bank_.begin();
  for (const Pending& p : pending_) bank_.touch(p.id, p.clip, p.volume, p.pitch, p.loop, p.pan);
  bank_.end();
  SDL_UnlockAudioDevice(dev_);
}

// While paused, SDL plays silence and does not call the callback, so the voices do not advance.
void Mixer::pause(bool paused) {
  if (dev_) SDL_PauseAudioDevice(dev_, paused ? 1 : 0);
}

size_t Mixer::playingVoices() {
  if (!dev_) return 0;
  SDL_LockAudioDevice(dev_);
  size_t n = bank_.active();
  SDL_UnlockAudioDevice(dev_);
  return n;
}

}  // namespace sv::sdl
