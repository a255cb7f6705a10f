// The sound mixer's arithmetic: playback rate with interpolation, looping, volume, the limiter,
// and voices following the objects that carry sounds.
#include "platform/sdl/audio/mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace sv::sdl {
namespace {

Clip ramp(size_t n) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), 0.0f);
  for (float& s : v) s /= static_cast<float>(n);
  return Clip::of("ramp", v);
}

Voice voiceOf(const Clip& c, float rate = 1, float volume = 1, bool loop = false) {
  Voice v;
  v.owner = 1;
  v.clip = &c;
  v.rate = rate;
  v.volume = volume;
  v.loop = loop;
  return v;
}

TEST(MixVoice, PitchIsThePlaybackRate) {
  Clip c = ramp(100000);
  for (float pitch : {0.5f, 1.0f, 1.05f, 2.0f}) {
    Voice v = voiceOf(c, pitch);
    std::vector<float> out(2 * 1000);
    mixVoice(v, out.data(), 1000, 2);
    EXPECT_NEAR(v.pos, 1000.0 * pitch, 1e-3) << pitch;  // 1.05 runs through 5% more clip
    EXPECT_FALSE(v.done);
  }
}

TEST(MixVoice, InterpolatesBetweenSamplesAndScalesByVolume) {
  Clip c = Clip::of("two", {0.0f, 1.0f, 0.5f});
  Voice v = voiceOf(c, 0.25f, 0.5f);
  std::vector<float> out(6);
  mixVoice(v, out.data(), 6, 1);
  const float expected[] = {0, 0.125f, 0.25f, 0.375f, 0.5f, 0.4375f};
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(out[i], expected[i], 1e-6) << i;

  Voice stereo = voiceOf(c, 1, 1);
  std::vector<float> two(6, 0.25f);  // mixing adds to what is there, on every channel
  mixVoice(stereo, two.data(), 3, 2);
  EXPECT_EQ(two, (std::vector<float>{0.25f, 0.25f, 1.25f, 1.25f, 0.75f, 0.75f}));
}

TEST(MixVoice, OneShotEndsAndLoopWraps) {
  Clip c = Clip::of("c", {1, 1, 1, 1});
  Voice once = voiceOf(c, 1);
  std::vector<float> out(10);
  mixVoice(once, out.data(), 10, 1);
  EXPECT_TRUE(once.done);
  EXPECT_EQ(std::accumulate(out.begin(), out.end(), 0.0f), 4.0f);  // four samples, then silence
  std::fill(out.begin(), out.end(), 0.0f);
  mixVoice(once, out.data(), 10, 1);
  EXPECT_EQ(std::accumulate(out.begin(), out.end(), 0.0f), 0.0f);

  Voice looped = voiceOf(c, 1.5f, 1, true);
  mixVoice(looped, out.data(), 10, 1);  // 15 samples' worth of a 4-sample clip
  EXPECT_FALSE(looped.done);
  EXPECT_NEAR(looped.pos, std::fmod(15.0, 4.0), 1e-9);
  for (float s : out) EXPECT_NEAR(s, 1.0f, 1e-6);  // wrapping keeps the signal continuous
}

TEST(MixVoice, MissingClipIsSilent) {
  Voice v;
  v.owner = 1;
  std::vector<float> out(8, 0);
  mixVoice(v, out.data(), 4, 2);
  for (float s : out) EXPECT_EQ(s, 0.0f);
}

TEST(Pan, GentleByPlaceAndConstantInPower) {
  const struct {
    float x, pan;
  } places[] = {
      {0, 0},           {5.625f, 0.5f * kPanSpread}, {11.25f, kPanSpread}, {-11.25f, -kPanSpread},
      {40, kPanSpread}, {-1e9f, -kPanSpread},        {std::nanf(""), 0}};
  for (const auto& p : places) EXPECT_FLOAT_EQ(panAt(p.x, 11.25f), p.pan) << p.x;
  EXPECT_EQ(panAt(3, 0), 0.0f);

  float l = 0, r = 0;
  panGains(0, l, r);
  EXPECT_FLOAT_EQ(l, 1);
  EXPECT_FLOAT_EQ(r, 1);
  for (float pan = -1; pan <= 1; pan += 0.125f) {
    panGains(pan, l, r);
    EXPECT_NEAR(l * l + r * r, 2.0f, 1e-5) << pan;
    if (pan > 0) {
      EXPECT_GT(r, l) << pan;
    }
  }
  // At the playfield's edge the far ear still hears the sound.
  panGains(kPanSpread, l, r);
  EXPECT_GT(l, 0.5f);
  EXPECT_LT(r, 1.4f);
}

TEST(MixVoice, PannedOnTwoChannelsGlidingWhenItMoves) {
  Clip c = Clip::of("flat", std::vector<float>(64, 0.5f));
  Voice v = voiceOf(c);
  v.pan = 0.5f;
  float l = 0, r = 0;
  panGains(0.5f, l, r);
  std::vector<float> out(2 * 8, 0);
  mixVoice(v, out.data(), 8, 2);
  // A new voice starts where it is: no glide from the middle.
  EXPECT_NEAR(out[0], 0.5f * l, 1e-6);
  EXPECT_NEAR(out[1], 0.5f * r, 1e-6);

  // Moved to the other side: the gains glide over the buffer and arrive at its end.
  v.pan = -0.5f;
  std::fill(out.begin(), out.end(), 0.0f);
  mixVoice(v, out.data(), 8, 2);
  EXPECT_GT(out[1], out[0]) << "still mostly on the right at the start";
  EXPECT_NEAR(out[14], 0.5f * r, 1e-5);  // left now carries what the right did
  EXPECT_NEAR(out[15], 0.5f * l, 1e-5);
  for (size_t f = 1; f < 8; ++f) EXPECT_GE(out[2 * f], out[2 * (f - 1)]) << f;

  // One channel: the plain signal, wherever the sound is.
  Voice mono = voiceOf(c);
  mono.pan = 1;
  std::vector<float> one(4, 0);
  mixVoice(mono, one.data(), 4, 1);
  for (float x : one) EXPECT_FLOAT_EQ(x, 0.5f);
}

// The sum has headroom: an ordinary busy moment passes untouched (the limiter stays out of
// it), and even a pile-up of every voice in phase stays under full scale.
TEST(VoiceBank, HeadroomKeepsBusyMomentsCleanAndPileUpsUnderFullScale) {
  Clip loud = Clip::of("loud", std::vector<float>(32, 0.6f));
  const struct {
    int voices;
    bool linear;
  } cases[] = {{1, true}, {4, true}, {8, false}, {64, false}};
  for (const auto& c : cases) {
    VoiceBank<64> bank;
    bank.begin();
    for (int i = 0; i < c.voices; ++i) bank.touch(static_cast<uint32_t>(i + 1), &loud, 1, 1, false);
    bank.end();
    std::vector<float> out(2 * 16);
    bank.mix(out.data(), 16, 2);
    const float raw = 0.6f * static_cast<float>(c.voices) * kMasterGain;
    for (float x : out) {
      EXPECT_LT(x * 32768.0f, 32767.0f) << c.voices << " voices";
      if (c.linear) {
        EXPECT_NEAR(x, raw, 1e-4f) << c.voices << " voices";  // 0.6 to a 16-bit step
      }
    }
  }
}

TEST(SoftLimit, PassesQuietSoundsAndNeverClips) {
  for (float x : {0.0f, 0.1f, -0.5f, 0.7f}) EXPECT_FLOAT_EQ(softLimit(x), x);
  float prev = softLimit(0.7f);
  for (float x = 0.71f; x < 20; x += 0.05f) {
    float y = softLimit(x);
    EXPECT_LE(y, kCeiling);
    EXPECT_LT(y * 32768.0f, 32767.0f) << "full scale in 16 bits at " << x;
    EXPECT_GE(y, prev);  // louder stays louder...
    if (x < 1.5f) {
      EXPECT_GT(y, prev);  // ...and distinguishable until well beyond full scale
    }
    EXPECT_FLOAT_EQ(softLimit(-x), -y);
    prev = y;
  }
}

TEST(VoiceBank, VoicesFollowTheirObjects) {
  Clip a = ramp(1000), b = ramp(1000);
  VoiceBank<4> bank;
  std::vector<float> out(2 * 100);

  bank.begin();
  Voice* v = bank.touch(7, &a, 0.8f, 1.05f, false);
  bank.end();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->volume, 0.8f);
  EXPECT_EQ(v->rate, 1.05f);
  bank.mix(out.data(), 100, 2);
  const double played = v->pos;
  EXPECT_GT(played, 0);

  // Seen again: the same voice carries on, with the new settings, not from the start.
  bank.begin();
  Voice* again = bank.touch(7, &a, 0.3f, 1.0f, true);
  bank.end();
  EXPECT_EQ(again, v);
  EXPECT_EQ(again->pos, played);
  EXPECT_EQ(again->volume, 0.3f);
  EXPECT_TRUE(again->loop);

  // Its clip changed: it starts over with the new one.
  bank.begin();
  Voice* changed = bank.touch(7, &b, 1, 1, false);
  bank.end();
  EXPECT_EQ(changed->clip, &b);
  EXPECT_EQ(changed->pos, 0);

  // Not seen in a frame: the object is gone and so is its voice.
  bank.begin();
  bank.end();
  EXPECT_EQ(bank.find(7), nullptr);
  EXPECT_EQ(bank.active(), 0u);
}

TEST(VoiceBank, FinishedOneShotStaysQuietWhileItsObjectRemains) {
  Clip c = Clip::of("c", {1, 1});
  VoiceBank<2> bank;
  std::vector<float> out(16);
  for (int frame = 0; frame < 3; ++frame) {
    bank.begin();
    bank.touch(3, &c, 1, 1, false);
    bank.end();
    std::fill(out.begin(), out.end(), 0.0f);
    bank.mix(out.data(), 16, 1);
    float sum = std::accumulate(out.begin(), out.end(), 0.0f);
    if (frame == 0)
      EXPECT_GT(sum, 0.5f);
    else
      EXPECT_EQ(sum, 0.0f) << "replayed in frame " << frame;
  }
}

TEST(VoiceBank, FullBankDropsNewSoundsAndFreesSlotsOfGoneOnes) {
  Clip c = ramp(10);
  VoiceBank<2> bank;
  bank.begin();
  EXPECT_NE(bank.touch(1, &c, 1, 1, false), nullptr);
  EXPECT_NE(bank.touch(2, &c, 1, 1, false), nullptr);
  EXPECT_EQ(bank.touch(3, &c, 1, 1, false), nullptr);
  bank.end();
  for (int frame = 0; frame < 2; ++frame) {  // 1 is gone; its slot is free once that frame ends
    bank.begin();
    bank.touch(2, &c, 1, 1, false);
    Voice* three = bank.touch(3, &c, 1, 1, false);
    bank.end();
    EXPECT_EQ(three != nullptr, frame == 1) << frame;
  }
  EXPECT_EQ(bank.active(), 2u);
  EXPECT_EQ(bank.find(1), nullptr);
}

}  // namespace
}  // namespace sv::sdl
