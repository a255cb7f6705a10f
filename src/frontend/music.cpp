#include "frontend/music.h"

#include <algorithm>

#include "core/prefs.h"
#include "core/tags.h"
#include "platform/game.h"

namespace sv {

namespace {

constexpr float kOnVolume = 0.47f;
constexpr float kLeadInPeak = 0.2f;
constexpr float kLeadInUp = 0.0002f;    // per frame, not per second
constexpr float kLeadInDown = 0.0001f;  // per frame

void setVolume(const ObjRef& o, float v) {
  if (o && o->sound) o->sound->volume = v;
}

}  // namespace

void StageMusic::start() {
  if (!changTrack) return;
  thisMusic = game().findWithTag(tags::GameMusic);
  if (keepIfSame && thisMusic && thisMusic->sound && plyWhMusic && plyWhMusic->root.sound &&
      thisMusic->sound->clip == plyWhMusic->root.sound->clip)
    return;
  if (thisMusic) game().destroy(*thisMusic.get());
  invoke("newTrack", 0.01f);
}

void StageMusic::newTrack() {
  if (!plyWhMusic) return;
  Object* m = game().instantiate(plyWhMusic, plyWhMusic->root.position);
  thisMusic = m;
  if (!m) return;
  if (prefs(game()).musStatus() == 1) setVolume(thisMusic, 0);
  if (isLeadIn && m->sound) {
    m->sound->volume = 0;
    m->sound->pitch = 1.05f;
    leadInVol_ = 0;
  }
  game().keepAcrossLoads(*m);
}

void StageMusic::update() {
  if (!isLeadIn || !thisMusic || !thisMusic->sound) return;
  // Counted in frames, so the ramp also runs while the game is paused.
  leadInVol_ = tnUpVol ? leadInVol_ + kLeadInUp : std::max(0.0f, leadInVol_ - kLeadInDown);
  if (leadInVol_ >= kLeadInPeak && tnUpVol) tnUpVol = false;
  // Music switched off stays off: the ramp runs its course unheard.
  thisMusic->sound->volume = prefs(game()).musStatus() == 1 ? 0.0f : leadInVol_;
}

void MusicTitle::start() {
  invoke("lookMusic", 0.02f);
  invoke("userCouldChange", 0.11f);
}

void MusicTitle::lookMusic() {
  thisMus = game().findWithTag(tags::GameMusic);
  // Setting the switch here fires its change event; it is ignored until userCouldChange.
  const int status = prefs(game()).musStatus();
  if (status == 0) {
    setVolume(thisMus, kOnVolume);
    if (thisSwi) thisSwi->setSliderValue(1);
  } else if (status == 1) {
    setVolume(thisMus, 0);
    if (thisSwi) thisSwi->setSliderValue(0);
  }
}

void MusicTitle::userCouldChange() { couldAdjustVal = true; }

void MusicTitle::switched() {
  if (!couldAdjustVal) return;
  // Goes by the stored setting, not by what the switch shows.
  const int status = prefs(game()).musStatus();
  if (status == 0) {
    prefs(game()).set(keys::Mus_Status, 1);
    setVolume(thisMus, 0);
  } else if (status == 1) {
    prefs(game()).set(keys::Mus_Status, 0);
    setVolume(thisMus, kOnVolume);
  }
}

void SliderToggle::Flip() {
  Object& o = object();
  if (!o.slider || !o.slider->interactable) return;
  o.setSliderValue(o.slider->value >= o.slider->max ? o.slider->min : o.slider->max);
}

void SliderToggle::update() {
  const Object& o = object();
  if (!o.slider || !icon || !icon->sprite) return;
  const bool on = o.slider->value >= o.slider->max;
  icon->sprite->picture = on ? onPic : offPic;
}

}  // namespace sv
