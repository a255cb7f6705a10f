// The game's objects made from their descriptions: a scene's objects and a template's copies
// built, their references to other objects filled in, behaviours added by name and woken.
#include <string>
#include <vector>

#include "platform/game.h"
#include "platform/motion/path.h"

namespace sv {

// Builds one object (and its children) from its description. References to other objects are
// filled in afterwards, once every object of the tree exists.
Object& Game::build(const ObjectDesc& desc, Object* parent, std::vector<Object*>& created) {
  // The new object goes on the waiting list for start() here, before its parent's children are
  // built, so a parent always comes before its children in creation order.
  Object& o = createObject(desc.name);
  o.tag = desc.tag;
  o.active_ = desc.active;
  o.keep_ = desc.keep;
  o.localPosition = desc.position;
  o.localEuler = desc.rotation;
  o.localScale = desc.scale;
  o.sprite = desc.sprite;
  o.text = desc.text;
  o.image = desc.image;
  o.slider = desc.slider;
  o.button = desc.button;
  o.sound = desc.sound;
  o.body = desc.body;
  o.collider = desc.collider;
  if (parent) o.setParent(parent);
  if (desc.path) o.setPath(std::make_unique<PathFollower>(o, *desc.path));  // places the object
  for (const BehaviourDesc& bs : desc.behaviours) {
    auto b = registry_.create(*bs.type);
    b->object_ = &o;
    b->game_ = this;
    // Only the values the description lists are written; other fields keep what the behaviour was
    // created with. The kind must match the type held in the value, as std::get throws on a
    // mismatch.
    for (const FieldValue& fv : bs.values) {
      void* p = fv.field->access(*b);
      switch (fv.field->kind) {
        case FieldKind::Bool:
          *static_cast<bool*>(p) = std::get<bool>(fv.value);
          break;
        case FieldKind::Int:
          *static_cast<int*>(p) = std::get<int>(fv.value);
          break;
        case FieldKind::Float:
          *static_cast<float*>(p) = std::get<float>(fv.value);
          break;
        case FieldKind::String:
          *static_cast<std::string*>(p) = std::get<std::string>(fv.value);
          break;
        case FieldKind::Vec2:
          *static_cast<Vec2*>(p) = std::get<Vec2>(fv.value);
          break;
        case FieldKind::Vec3:
          *static_cast<Vec3*>(p) = std::get<Vec3>(fv.value);
          break;
        case FieldKind::Color:
          *static_cast<Color*>(p) = std::get<Color>(fv.value);
          break;
        case FieldKind::Picture:
          *static_cast<Picture*>(p) = std::get<Picture>(fv.value);
          break;
        case FieldKind::Template:
          *static_cast<TemplateRef*>(p) = std::get<TemplateRef>(fv.value);
          break;
        case FieldKind::Object:
        case FieldKind::ObjectList:
          break;  // resolved by resolveFields
      }
    }
    // Added in description order, because resolveFields() pairs behaviours with their descriptions
    // by index.
    o.behaviours.push_back(std::move(b));
  }
  created.push_back(&o);
  for (const ObjectDesc& c : desc.children) build(c, &o, created);
  return o;
}

namespace {
Object* findInTree(Object& root, std::string_view name) {
  if (root.name == name) return &root;
  return root.findChild(name);
}
}  // namespace

// Looks a name up in the object's own tree first, then in the scope's, and for a scene among all
// living objects. Template copies pass sceneScope false, so a name missing from the copy stays
// empty rather than binding to a stranger.
void Game::resolveFields(const ObjectDesc& desc, Object& o, Object& scope, bool sceneScope) {
  auto lookup = [&](const std::string& name) -> Object* {
    if (name.empty()) return nullptr;
    if (Object* f = findInTree(*Game::topOf(o), name)) return f;
    if (Object* f = findInTree(scope, name)) return f;
    return sceneScope ? findByName(name) : nullptr;
  };
  for (size_t i = 0; i < desc.behaviours.size(); ++i) {
    Behaviour& b = *o.behaviours[i];
    for (const FieldValue& fv : desc.behaviours[i].values) {
      if (fv.field->kind == FieldKind::Object) {
        *static_cast<ObjRef*>(fv.field->access(b)) =
            ObjRef(lookup(std::get<std::string>(fv.value)));
      } else if (fv.field->kind == FieldKind::ObjectList) {
        auto& list = *static_cast<ObjList*>(fv.field->access(b));
        // A name not found still takes its place as an empty reference: for "a", "missing", "c"
        // the list has three entries and "c" stays at index 2.
        list.clear();
        for (auto& n : std::get<std::vector<std::string>>(fv.value))
          list.push_back(ObjRef(lookup(n)));
      }
    }
  }
  size_t k = 0;
  // Children are matched to their descriptions by position, so this must run before any hook can
  // add, remove or reorder them.
  for (Object* c : o.children()) {
    if (k >= desc.children.size()) break;
    resolveFields(desc.children[k++], *c, scope, sceneScope);
  }
}

// Three separate passes: each awake() finds the whole set built, linked and attached, and each
// onEnable() finds all of them awake. Hidden objects are woken too but get no onEnable() here.
void Game::awaken(const std::vector<Object*>& created) {
  for (Object* o : created) attach(*o);
  for (Object* o : created)
    for (auto& b : o->behaviours) b->awake();
  for (Object* o : created)
    if (o->activeInHierarchy())
      for (auto& b : o->behaviours) b->onEnable();
}

Object* Game::instantiate(const TemplateRef& t, Vec3 position, float rotationZ) {
  if (!t) {
    log_.line("cannot create an object: no template given");
    return nullptr;
  }
  return instantiate(*t, position, rotationZ);
}

Object* Game::instantiate(const Template& t, Vec3 position, float rotationZ) {
  std::vector<Object*> created;
  Object& root = build(t.root, nullptr, created);
  // The caller's pose replaces the template's own position and all three angles, while its scale
  // stays. It is set before awaken(), so physics and awake() already see the final place.
  root.localPosition = position;
  root.localEuler = {0, 0, rotationZ};
  resolveFields(t.root, root, root, false);
  // start() has not run on return: a copy made in a per-frame step gets it at the end of that
  // frame, one made in a contact handler right after that batch of contacts.
  awaken(created);
  return &root;
}

Behaviour* Game::addBehaviour(Object& o, std::string_view typeName) {
  const TypeInfo* t = registry_.find(typeName);
  if (!t) {
    log_.line("no behaviour type '" + std::string(typeName) + "'");
    return nullptr;
  }
  auto b = registry_.create(*t);
  b->object_ = &o;
  b->game_ = this;
  // Taken before the move, which leaves b empty.
  Behaviour* raw = b.get();
  o.behaviours.push_back(std::move(b));
  raw->awake();
  return raw;
}

}  // namespace sv
