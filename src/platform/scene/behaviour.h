#pragma once
// Behaviours: small classes with public fields and operations without arguments. Each class
// describes its fields and operations once (describe()), and that one description serves the
// scene loader, timed calls by name, button bindings and path events.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/scene/math.h"
#include "platform/scene/object.h"
#include "platform/scene/picture.h"

namespace sv {

class Game;
class Template;
using TemplateRef = std::shared_ptr<const Template>;
using ObjList = std::vector<ObjRef>;

enum class FieldKind {
  Bool,
  Int,
  Float,
  String,
  Vec2,
  Vec3,
  Color,
  Object,
  ObjectList,
  Template,
  Picture
};

const char* fieldKindName(FieldKind k);

class Behaviour;

struct FieldInfo {
  std::string name;
  FieldKind kind;
  std::function<void*(Behaviour&)> access;
};

struct OpInfo {
  std::string name;
  std::function<void(Behaviour&)> call;
};

struct TypeInfo {
  std::string name;
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;
  std::function<std::unique_ptr<Behaviour>()> make;
  // Whether the class has per-frame or late steps of its own (the frame calls no others).
  bool updates = true, lateUpdates = true;
  const FieldInfo* field(std::string_view n) const;
  const OpInfo* op(std::string_view n) const;
};

template <class T>
constexpr FieldKind kindOf() {
  if constexpr (std::is_same_v<T, bool>)
    return FieldKind::Bool;
  else if constexpr (std::is_same_v<T, int>)
    return FieldKind::Int;
  else if constexpr (std::is_same_v<T, float>)
    return FieldKind::Float;
  else if constexpr (std::is_same_v<T, std::string>)
    return FieldKind::String;
  else if constexpr (std::is_same_v<T, Vec2>)
    return FieldKind::Vec2;
  else if constexpr (std::is_same_v<T, Vec3>)
    return FieldKind::Vec3;
  else if constexpr (std::is_same_v<T, Color>)
    return FieldKind::Color;
  else if constexpr (std::is_same_v<T, ObjRef>)
    return FieldKind::Object;
  else if constexpr (std::is_same_v<T, ObjList>)
    return FieldKind::ObjectList;
  else if constexpr (std::is_same_v<T, TemplateRef>)
    return FieldKind::Template;
  else if constexpr (std::is_same_v<T, Picture>)
    return FieldKind::Picture;
  else
    static_assert(sizeof(T) == 0, "unsupported field type");
}

// Collects a behaviour class's fields and operations; used inside T::describe(Describer<T>&).
template <class T>
class Describer {
 public:
  explicit Describer(TypeInfo& info) : info_(info) {}
  template <class F>
  Describer& field(std::string name, F T::*member) {
    info_.fields.push_back({std::move(name), kindOf<F>(), [member](Behaviour& b) -> void* {
                              return &(static_cast<T&>(b).*member);
                            }});
    return *this;
  }
  Describer& op(std::string name, void (T::*fn)()) {
    info_.ops.push_back({std::move(name), [fn](Behaviour& b) { (static_cast<T&>(b).*fn)(); }});
    return *this;
  }

 private:
  TypeInfo& info_;
};

class Behaviour {
 public:
  virtual ~Behaviour() = default;

  // Hooks; override only those needed.
  virtual void awake() {}                         // the moment the object is created
  virtual void start() {}                         // set-up: once, before the object's first frame
  virtual void update() {}                        // every frame
  virtual void lateUpdate() {}                    // every frame, after all per-frame steps
  virtual void onTrigger(Object& /*other*/) {}    // a trigger contact begins
  virtual void onCollision(Object& /*other*/) {}  // a solid collision begins
  virtual void onEnable() {}
  virtual void onDisable() {}

  Object& object() const { return *object_; }
  Game& game() const { return *game_; }
  const TypeInfo& type() const { return *type_; }

  // Timed calls of this behaviour's own operations by name, on scaled time. They die with
  // the object. An unknown name is reported in the log and ignored.
  void invoke(std::string_view op, float delay);
  void invokeRepeating(std::string_view op, float delay, float period);
  void cancelInvokes();

 private:
  friend class Game;
  friend class Registry;
  friend class Behaviours;
  Object* object_ = nullptr;
  Game* game_ = nullptr;
  const TypeInfo* type_ = nullptr;
};

// All behaviour classes by name. Registering one is a single line: reg.add<T>("Name").
class Registry {
 public:
  template <class T>
  void add(std::string name) {
    auto info = std::make_unique<TypeInfo>();
    info->name = std::move(name);
    Describer<T> d(*info);
    T::describe(d);
    info->make = [] { return std::make_unique<T>(); };
    info->updates = !std::is_same_v<decltype(&T::update), void (Behaviour::*)()>;
    info->lateUpdates = !std::is_same_v<decltype(&T::lateUpdate), void (Behaviour::*)()>;
    types_.push_back(std::move(info));
  }
  const TypeInfo* find(std::string_view name) const;
  const std::vector<std::unique_ptr<TypeInfo>>& all() const { return types_; }

  // Makes a behaviour of the given type with its back-references filled in.
  std::unique_ptr<Behaviour> create(const TypeInfo& type) const;

 private:
  std::vector<std::unique_ptr<TypeInfo>> types_;
};

}  // namespace sv
