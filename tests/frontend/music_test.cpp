// Music: scene tracks replacing the running one, the lead-in swell and fade counted in frames,
// and the music switch with its stored setting.
#include "frontend/music.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

namespace sv {
namespace {

class Music : public test::Front {
 protected:
  // Both templates carry the tag by which the running music is found, but differ in clip and
  // volume, so a test can tell which one plays and whether its volume was touched.
  void SetUp() override {
    Front::SetUp();
    templ(
        "FtTrackA",
        R"({"tag": "GameMusic", "sound": {"clip": "a", "loop": true, "music": true, "volume": 0.47}})");
    templ(
        "FtTrackB",
        R"({"tag": "GameMusic", "sound": {"clip": "b", "loop": true, "music": true, "volume": 0.3}})");
  }

  // Music already playing from an earlier scene.
  Object* playing(const std::string& track = "FtTrackA") {
    LoadError err;
    Object* m = w.game->instantiate(w.content->templ(track, err), {});
    // Without this the track would go with the current scene, and the stage loaded next would find
    // no music to replace or keep.
    w.game->keepAcrossLoads(*m);
    return m;
  }

  // The fields are pasted after the type as raw JSON members, so they need commas between them but
  // none at the end.
  void stage(const std::string& fields) {
    scene(R"({"name": "M", "behaviours": [{"type": "StageMusic", )" + fields + "}]}");
    w.frames(2);  // the old track goes at the end of the first frame, the new one comes 0.01 s in
  }

  // Finds one track even if two are playing, which is why the tests that expect a replacement
  // check tracks() first.
  Object* music() { return w.game->findWithTag("GameMusic"); }
  int tracks() { return w.count("GameMusic"); }
};

TEST_F(Music, ASceneTrackReplacesTheRunningOneAndOutlivesTheScene) {
  playing();
  stage(R"("changTrack": true, "plyWhMusic": "FtTrackB")");
  ASSERT_EQ(tracks(), 1);
  EXPECT_EQ(music()->sound->clip, "b");
  EXPECT_FLOAT_EQ(music()->sound->volume, 0.3f) << "an unmuted track keeps its authored volume";
  // Loads a scene once more: the new track has to survive this just as the one it replaced did.
  w.game->loadSceneNow("Fixture");
  ASSERT_EQ(tracks(), 1);
  EXPECT_EQ(music()->sound->clip, "b");
}

TEST_F(Music, WithoutChangTrackThePreviousMusicPlaysOnUnchanged) {
  Object* before = playing();
  // 0.2 is the authored volume of neither track, so a restart or a reset would show.
  before->sound->volume = 0.2f;
  stage(R"("changTrack": false, "plyWhMusic": "FtTrackB")");
  ASSERT_EQ(tracks(), 1);
  EXPECT_EQ(music(), before);
  EXPECT_FLOAT_EQ(music()->sound->volume, 0.2f);
}

TEST_F(Music, KeepIfSameLeavesTheSameTrackRunningAndStillReplacesAnother) {
  Object* a = playing("FtTrackA");
  stage(R"("changTrack": true, "keepIfSame": true, "plyWhMusic": "FtTrackA")");
  // The same pointer proves that the object itself played on; a restarted copy would have the same
  // clip.
  EXPECT_EQ(music(), a);
  stage(R"("changTrack": true, "keepIfSame": true, "plyWhMusic": "FtTrackB")");
  ASSERT_EQ(tracks(), 1);
  EXPECT_EQ(music()->sound->clip, "b");
}

TEST_F(Music, WithMusicSwitchedOffANewTrackStartsSilent) {
  // 1 means music off. It is stored before the stage loads because the track takes its volume when
  // it starts.
  store(keys::Mus_Status, 1);
  stage(R"("changTrack": true, "plyWhMusic": "FtTrackB")");
  EXPECT_FLOAT_EQ(music()->sound->volume, 0);
}

TEST_F(Music, ALeadInSwellsToAFifthAndFadesAwayCountedInFramesEvenWhilePaused) {
  stage(R"("changTrack": true, "isLeadIn": true, "plyWhMusic": "FtTrackA")");
  ASSERT_NE(music(), nullptr);
  EXPECT_FLOAT_EQ(music()->sound->pitch, 1.05f);
  const float start = music()->sound->volume;
  EXPECT_LT(start, 0.001f);
  // A stopped clock shows that the course depends on frames alone.
  w.game->time().timeScale = 0;
  struct Step {
    int frames;
    float volume;
  } steps[] = {{500, 0.1f}, {500, 0.2f}, {1000, 0.1f}, {1000, 0.0f}, {500, 0.0f}};
  // The volume rises by 0.0002 a frame, so 1000 frames reach 0.2, then falls by 0.0001 a frame and
  // needs 2000 to reach 0. The last 500 frames check that it stays there and does not go negative.
  for (const Step& s : steps) {
    w.frames(s.frames);
    // The tolerance covers the few frames the lead-in has already run inside stage().
    EXPECT_NEAR(music()->sound->volume, s.volume, 0.002f) << "after " << s.frames << " more frames";
  }
  EXPECT_GE(music()->sound->volume, 0);
  EXPECT_FALSE(w.behaviour<StageMusic>("M")->tnUpVol);
}

TEST_F(Music, ALeadInStaysUnheardWhileMusicIsOffButKeepsItsCourse) {
  store(keys::Mus_Status, 1);
  stage(R"("changTrack": true, "isLeadIn": true, "plyWhMusic": "FtTrackA")");
  w.frames(700);
  EXPECT_FLOAT_EQ(music()->sound->volume, 0);
  store(keys::Mus_Status, 0);
  w.frames(1);
  // 700 frames at 0.0002 make 0.14: the swell was counted on in silence, and switching on joins it
  // there instead of starting over.
  EXPECT_NEAR(music()->sound->volume, 0.14f, 0.002f);
}

class Switch : public Music {
 protected:
  // The slider is authored at 1, the "on" side, so with music off in the store the title has to
  // move it by itself.
  void title() {
    scene(
        R"({"name": "Swi", "slider": {"min": 0, "max": 1, "whole": true, "value": 1, "onValueChanged": ["Title.switched"]},
               "button": {"onPress": ["Flip"]},
               "behaviours": [{"type": "SliderToggle", "icon": "Icon", "onPic": "music_on", "offPic": "music_off"}]},
             {"name": "Icon", "sprite": {"picture": "music_on"}},
             {"name": "Title", "behaviours": [{"type": "MusicTitle", "thisSwi": "Swi"}]})");
  }
  float value() { return w.find("Swi")->slider->value; }
  float volume() { return music()->sound->volume; }
  void slide(float v) {
    w.find("Swi")->setSliderValue(v);
    w.frames(1);
  }
};

TEST_F(Switch, TheStoredSettingIsShownWithoutBeingChanged) {
  struct Case {
    int status;
    float value, volume;
  } cases[] = {{0, 1, 0.47f}, {1, 0, 0}};
  // Status and slider are opposites: status 0 shows 1 with the music at 0.47, status 1 shows 0
  // with silence.
  for (const Case& c : cases) {
    // 0.1 is the expected volume in neither case, so the title must have set it.
    playing()->sound->volume = 0.1f;
    store(keys::Mus_Status, c.status);
    title();
    w.run(0.05);
    EXPECT_EQ(value(), c.value) << "status " << c.status;
    EXPECT_FLOAT_EQ(volume(), c.volume) << "status " << c.status;
    // With status 1 the slider moves from its authored 1 to 0 as the title starts; if that counted
    // as a player's change, the status would flip to 0.
    EXPECT_EQ(stored(keys::Mus_Status), c.status);
    // The track is kept across loads, so it has to be removed by hand, or the next round would
    // have two. The frame lets the removal finish.
    w.game->destroy(*music());
    w.frames(1);
  }
}

TEST_F(Switch, EveryChangeAfterTheFirstMomentFlipsTheStoredSettingAndTheMusic) {
  playing();
  title();
  w.run(0.05);
  // Only 0.05 s after the start, a change still counts as the title's own setup and must flip
  // nothing.
  slide(0);
  EXPECT_EQ(stored(keys::Mus_Status), 0) << "too early: not the player's";
  EXPECT_FLOAT_EQ(volume(), 0.47f);
  slide(1);
  // Moves past the first moment, so the next slide counts as the player's.
  w.run(0.1);
  slide(0);
  EXPECT_EQ(stored(keys::Mus_Status), 1);
  EXPECT_FLOAT_EQ(volume(), 0);
  slide(1);
  EXPECT_EQ(stored(keys::Mus_Status), 0);
  EXPECT_FLOAT_EQ(volume(), 0.47f);
  // It goes by the stored value, not by what the switch shows.
  store(keys::Mus_Status, 1);
  // The store says off and the slider goes to its off side, yet the result is on: each change
  // turns the stored value over.
  slide(0);
  EXPECT_EQ(stored(keys::Mus_Status), 0);
}

TEST_F(Switch, ATapFlipsTheSwitchAndItsIconFollows) {
  playing();
  title();
  w.run(0.2);
  press("Swi");
  EXPECT_EQ(value(), 0);
  EXPECT_EQ(stored(keys::Mus_Status), 1);
  // The icon is checked a frame after the press, while the value and the stored setting have
  // already changed.
  w.frames(1);
  EXPECT_EQ(w.find("Icon")->sprite->picture.name(), "music_off");
  press("Swi");
  EXPECT_EQ(value(), 1);
  EXPECT_EQ(stored(keys::Mus_Status), 0);
  w.frames(1);
  EXPECT_EQ(w.find("Icon")->sprite->picture.name(), "music_on");
}

}  // namespace
}  // namespace sv
