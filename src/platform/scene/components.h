#pragma once
// The data an object may carry besides its behaviours: what the front end draws and plays,
// and what the physics world simulates. Plain data; the engine and the front end read it.
//
// Each component lists the fields a scene file may set, once, in describe(d), the way a
// behaviour describes itself: d.field(name, member) for a value read by the member's type,
// d.choice() for one of a few words, d.sound() for a sound name, d.rule() for a check of the
// whole component. The loader reads every component from that list alone, so a new field is
// one line here.
#include <string>
#include <vector>

#include "platform/scene/math.h"
#include "platform/scene/picture.h"

namespace sv {

class Object;

// A named operation of a behaviour on some object, called when an on-screen control fires.
struct Binding {
  std::string object;  // scene object name; empty means the object that owns the control
  std::string op;      // operation name of one of that object's behaviours
};

struct SpriteAnim {
  std::vector<Picture> frames;  // played in order
  float fps = 12;
  bool loop = false;
  float clock = 0;  // advanced by the engine on scaled time
};

struct Sprite {
  Picture picture;
  Color color;
  bool enabled = true;
  bool flipX = false;
  int order = 0;    // drawn after lower orders at the same depth
  SpriteAnim anim;  // optional frame animation (empty frames: none)

  template <class D>
  static void describe(D& d) {
    d.field("picture", &Sprite::picture)
        .field("color", &Sprite::color)
        .field("enabled", &Sprite::enabled)
        .field("flipX", &Sprite::flipX)
        .field("order", &Sprite::order)
        .field("frames", &Sprite::anim, &SpriteAnim::frames)
        .field("fps", &Sprite::anim, &SpriteAnim::fps)
        .field("loop", &Sprite::anim, &SpriteAnim::loop);
  }
};

enum class Align { Left, Center, Right };

struct Text {
  std::string text;
  Color color;
  float size = 0.5f;  // glyph height in world units
  Align align = Align::Center;
  bool enabled = true;

  template <class D>
  static void describe(D& d) {
    d.field("text", &Text::text)
        .field("color", &Text::color)
        .field("size", &Text::size)
        .choice("align", &Text::align,
                {{"left", Align::Left}, {"center", Align::Center}, {"right", Align::Right}})
        .field("enabled", &Text::enabled);
  }
};

struct Image {
  Picture picture;
  Color color;
  bool enabled = true;

  template <class D>
  static void describe(D& d) {
    d.field("picture", &Image::picture)
        .field("color", &Image::color)
        .field("enabled", &Image::enabled);
  }
};

// A meter or a switch: a clamped value with a change event.
struct Slider {
  float min = 0, max = 1;
  bool wholeNumbers = false;
  float value = 0;
  Picture background, fill;
  Color fillColor;     // tints the fill picture, so meters of one picture can differ in colour
  Vec2 size{2, 0.3f};  // world units at scale 1
  std::vector<Binding> onValueChanged;
  bool interactable = true;

  template <class D>
  static void describe(D& d) {
    d.field("min", &Slider::min)
        .field("max", &Slider::max)
        .field("whole", &Slider::wholeNumbers)
        .field("value", &Slider::value)
        .field("size", &Slider::size)
        .field("background", &Slider::background)
        .field("fill", &Slider::fill)
        .field("fillColor", &Slider::fillColor)
        .field("onValueChanged", &Slider::onValueChanged)
        .field("interactable", &Slider::interactable)
        .rule([](const Slider& s) { return s.min > s.max ? "min is greater than max" : nullptr; });
  }
};

struct Button {
  bool interactable = true;
  Vec2 size{1, 1};  // touch area in world units at scale 1
  std::vector<Binding> onPress;
  std::vector<Binding> onRelease;
  std::string key;        // optional keyboard shortcut (a key name of Input) that presses it
  bool focusable = true;  // the arrows can put the focus on it (not the in-play controls)
  bool held = false;      // set by the engine between press and release

  template <class D>
  static void describe(D& d) {
    d.field("interactable", &Button::interactable)
        .field("size", &Button::size)
        .field("key", &Button::key)
        .field("focusable", &Button::focusable)
        .field("onPress", &Button::onPress)
        .field("onRelease", &Button::onRelease);
  }
};

struct Sound {
  std::string clip;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool music = false;  // a music track (keeps playing across scene loads with its object)

  template <class D>
  static void describe(D& d) {
    d.sound("clip", &Sound::clip)
        .field("volume", &Sound::volume)
        .field("pitch", &Sound::pitch)
        .field("loop", &Sound::loop)
        .field("music", &Sound::music);
  }
};

enum class BodyType { Dynamic, Kinematic, Static };

struct RigidBody {
  BodyType type = BodyType::Dynamic;
  float mass = 1;
  float gravityScale = 1;
  float linearDrag = 0;
  bool fixedRotation = true;
  Vec2 velocity;  // read: current; write through Object::setVelocity

  template <class D>
  static void describe(D& d) {
    d.choice("type", &RigidBody::type,
             {{"dynamic", BodyType::Dynamic},
              {"kinematic", BodyType::Kinematic},
              {"static", BodyType::Static}})
        .field("mass", &RigidBody::mass)
        .field("gravityScale", &RigidBody::gravityScale)
        .field("drag", &RigidBody::linearDrag)
        .field("fixedRotation", &RigidBody::fixedRotation);
  }
};

struct BoxCollider {
  Vec2 size{1, 1};
  Vec2 offset;
  bool trigger = false;
  bool enabled = true;

  template <class D>
  static void describe(D& d) {
    d.field("size", &BoxCollider::size)
        .field("offset", &BoxCollider::offset)
        .field("trigger", &BoxCollider::trigger)
        .field("enabled", &BoxCollider::enabled);
  }
};

}  // namespace sv
