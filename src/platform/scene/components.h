#pragma once
// The data an object may carry besides its behaviours: what the front end draws and plays,
// and what the physics world simulates. Plain data; the engine and the front end read it.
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
};

enum class Align { Left, Center, Right };

struct Text {
  std::string text;
  Color color;
  float size = 0.5f;  // glyph height in world units
  Align align = Align::Center;
  bool enabled = true;
};

struct Image {
  Picture picture;
  Color color;
  bool enabled = true;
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
};

struct Button {
  bool interactable = true;
  Vec2 size{1, 1};  // touch area in world units at scale 1
  std::vector<Binding> onPress;
  std::vector<Binding> onRelease;
  std::string key;    // optional keyboard shortcut (a key name of Input) that presses it
  bool held = false;  // set by the engine between press and release
};

struct Sound {
  std::string clip;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool music = false;  // a music track (keeps playing across scene loads with its object)
};

enum class BodyType { Dynamic, Kinematic, Static };

struct RigidBody {
  BodyType type = BodyType::Dynamic;
  float mass = 1;
  float gravityScale = 1;
  float linearDrag = 0;
  bool fixedRotation = true;
  Vec2 velocity;  // read: current; write through Object::setVelocity
};

struct BoxCollider {
  Vec2 size{1, 1};
  Vec2 offset;
  bool trigger = false;
  bool enabled = true;
};

}  // namespace sv
