#pragma once
// The motion part owns what moves objects over time: tweens (here) and paths (path.h). On scene.
//
// Tweens: timed changes of an object's position, scale, rotation or opacity. A tween, even one
// of duration 0, takes effect in the tween phase of the frame that started it, never during the
// call. "By" tweens add (or, for scale, multiply) their change on top of whatever else moves the
// object, so several tweens of one kind on one object combine instead of fighting.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/scene/object.h"

namespace sv {

// Penner's easing set.
enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};
float ease(Ease e, float t);  // t in 0..1; 0 -> 0 and 1 -> 1

enum class Loop { None, Restart, PingPong };

struct TweenParams {
  float duration = 1;
  float delay = 0;
  Ease ease = Ease::OutExpo;
  Loop loop = Loop::None;
};

// The axes a call names; the others stay unchanged.
struct Axes {
  std::optional<float> x, y, z;
};

class TweenSet {
 public:
  void moveTo(Object& o, Axes target, TweenParams p = {});         // world position
  void moveBy(Object& o, Axes offset, TweenParams p = {});         // world units
  void scaleTo(Object& o, Axes target, TweenParams p = {});        // local scale
  void scaleBy(Object& o, Axes factor, TweenParams p = {});        // multiplies the local scale
  void rotateBy(Object& o, Axes turns, TweenParams p = {});        // 1 turn = 360 degrees
  void shakePosition(Object& o, Axes amount, TweenParams p = {});  // dies away linearly
  void fadeTo(Object& o, float opacity, TweenParams p = {});       // sprite, text or image
  void stopAll(Object& o);
  // Calm: shakes are started as nothing (the player asked for less flashing and shaking).
  void setCalm(bool on) { calm_ = on; }

  // Advances every tween by the scaled frame time and applies it. Tweens started since the
  // last call are applied at their start (their clock begins with this call).
  void advance(float dt);
  // Applies the tweens started since the last advance() at their start, as advance() would,
  // without moving any clock: what a set-up started at once shows before the frame is drawn.
  void settleFresh();
  size_t count() const { return tweens_.size(); }
  void clear() { tweens_.clear(); }

 private:
  bool calm_ = false;
  enum class Kind : uint8_t { MoveTo, MoveBy, ScaleTo, ScaleBy, RotateBy, Shake, Fade };
  struct Tween {
    ObjRef target;
    Kind kind = Kind::MoveTo;
    TweenParams p;
    Axes axes;  // targets, offsets, factors, turns or amounts; a fade keeps its opacity in x
    float elapsed = 0;  // since the delay ended; kept within one cycle when looping
    float delayLeft = 0;
    bool begun = false;
    bool fresh = true;  // started since the last advance(); its clock starts there
    Vec3 from;          // "to": the start values. "by": the values underneath our own change
    Vec3 applied;       // "by": our change as last written (a factor for scale, else an offset)
    Vec3 last;          // "by": what the object read right after our last write
    uint32_t seed = 0;  // the shake's own noise, so the game's random stream is untouched
  };
  void add(Object& o, Kind k, Axes axes, TweenParams p);
  bool step(Tween& t, float dt);  // false when finished or the object is gone
  void apply(Tween& t, Object& o, float progress);
  std::vector<Tween> tweens_;
  uint32_t seq_ = 0;
};

}  // namespace sv
