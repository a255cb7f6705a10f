#pragma once
// Background music: one sound object tagged "GameMusic" that outlives scene loads. A scene's
// StageMusic may put its own track in (or a lead-in that swells and fades); MusicTitle drives
// the on/off switch of a menu screen and applies the stored setting "Mus_Status".
#include "platform/scene/behaviour.h"

namespace sv {

class StageMusic : public Behaviour {
 public:
  ObjRef thisMusic;
  bool changTrack = false;
  TemplateRef plyWhMusic;  // must carry the tag "GameMusic"
  bool isLeadIn = false;
  bool tnUpVol = true;
  // Our own: leave the running music alone when it already plays this scene's track, so moving
  // between menu screens does not restart it.
  bool keepIfSame = false;

  void start() override;
  void update() override;
  void newTrack();

  static void describe(Describer<StageMusic>& d) {
    d.field("thisMusic", &StageMusic::thisMusic)
        .field("changTrack", &StageMusic::changTrack)
        .field("plyWhMusic", &StageMusic::plyWhMusic)
        .field("isLeadIn", &StageMusic::isLeadIn)
        .field("keepIfSame", &StageMusic::keepIfSame)
        .op("newTrack", &StageMusic::newTrack);
  }

 private:
  float leadInVol_ = 0;  // where the lead-in ramp stands, whatever the switch lets be heard
};

class MusicTitle : public Behaviour {
 public:
  ObjRef thisSwi;  // a slider 0..1 in whole steps: 1 = on
  ObjRef thisMus;
  bool couldAdjustVal = false;

  void start() override;
  void lookMusic();
  void userCouldChange();
  void switched();

  static void describe(Describer<MusicTitle>& d) {
    d.field("thisSwi", &MusicTitle::thisSwi)
        .field("thisMus", &MusicTitle::thisMus)
        .op("lookMusic", &MusicTitle::lookMusic)
        .op("userCouldChange", &MusicTitle::userCouldChange)
        .op("switched", &MusicTitle::switched);
  }
};

// Our own: a tap on a two-position slider flips it (the slider's own change event does the
// rest), and an icon beside it shows which way it stands.
class SliderToggle : public Behaviour {
 public:
  ObjRef icon;
  Picture onPic, offPic;

  void update() override;
  void Flip();

  static void describe(Describer<SliderToggle>& d) {
    d.field("icon", &SliderToggle::icon)
        .field("onPic", &SliderToggle::onPic)
        .field("offPic", &SliderToggle::offPic)
        .op("Flip", &SliderToggle::Flip);
  }
};

}  // namespace sv
