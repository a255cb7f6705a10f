// Objects: their own keys, their components, their behaviours' fields, the templates they
// start from, and the references among the objects of one file.
#include <algorithm>
#include <map>

#include "platform/content/parser.h"

namespace sv {

using content::found;
using content::kMaxDepth;
using content::located;
using content::member;
using content::plainName;
using content::Refusal;
using content::suggest;

namespace fs = std::filesystem;

namespace {

// True when at least one behaviour offers the operation, so an object without behaviours gives
// false. object() asks this for bindings that name no object, finish() for those that do.
bool hasOp(const ObjectDesc& o, const std::string& op) {
  return std::any_of(o.behaviours.begin(), o.behaviours.end(),
                     [&](const BehaviourDesc& b) { return b.type && b.type->op(op); });
}

// Gathers operation names as candidates for suggest(). It is called only while wording a refusal,
// after hasOp has failed, so a good file never pays for the copies.
std::vector<std::string> opsOf(const ObjectDesc& o) {
  std::vector<std::string> ops;
  for (auto& b : o.behaviours)
    for (auto& op : b.type->ops) ops.push_back(op.name);
  return ops;
}

// A component the object may already have from its template: read over that.
template <class C>
bool readInto(content::Reader& r, const std::string& key, const char* name, const content::json& x,
              std::optional<C>& slot, const content::Site& s) {
  // Returning false leaves the slot untouched and lets the chain in component() try the next name.
  if (key != name) return false;
  // Without an inherited component the reading starts from a default C{}. The slot is assigned
  // only once r.component has returned, so it never holds a half-read component.
  slot = r.component(x, slot.value_or(C{}), s, name);
  return true;
}

}  // namespace

// The chain stops at the first name that matches, so one key fills at most one slot. False tells
// object() to go on with its remaining keys. "path" is left to pathComponent, which needs the
// scene's network.
bool Content::Parser::component(const std::string& k, const json& x, ObjectDesc& o, const Site& s) {
  return readInto(*this, k, "sprite", x, o.sprite, s) || readInto(*this, k, "text", x, o.text, s) ||
         readInto(*this, k, "image", x, o.image, s) ||
         readInto(*this, k, "slider", x, o.slider, s) ||
         readInto(*this, k, "button", x, o.button, s) ||
         readInto(*this, k, "sound", x, o.sound, s) || readInto(*this, k, "body", x, o.body, s) ||
         readInto(*this, k, "collider", x, o.collider, s);
}

// Resolves a name in three steps: its spelling, the templates already held in c_.templates_, then
// the file on disk. The spelling comes first because the name becomes part of a path: "../x" is
// refused for its dots and slash. object() passes needBody as true, since it copies the template's
// root; fieldValue() passes false, since it keeps only the reference.
TemplateRef Content::Parser::templateNamed(const json& v, const Site& s, std::string_view f,
                                           bool needBody) {
  const std::string name = text(v, s, f);
  if (!plainName(name))
    refuse(line(v), s, f,
           "template name '" + name + "' is not a plain name (letters, digits, _ and -)");
  if (auto it = c_.templates_.find(name); it != c_.templates_.end()) {
    // A name in c_.loading_ belongs to a template still being read, so there is no complete root
    // to copy yet. A field that merely refers to the template may still have it.
    if (needBody && c_.loading_.contains(name))
      refuse(line(v), s, f, "template '" + name + "' would contain an instance of itself");
    return it->second;
  }
  // The calls given ec report failure through it instead of throwing. If the templates folder is
  // missing, the file test is false and the listing below is empty, so the user gets the refusal
  // without a suggestion.
  std::error_code ec;
  const fs::path path = c_.root_ / "templates" / (name + ".json");
  const std::string shown = c_.label() + "/templates/" + name + ".json";
  if (fs::is_directory(path, ec))
    refuse(line(v), s, f, "template '" + name + "' is a folder, not a file (" + shown + ")");
  if (!fs::is_regular_file(path, ec)) {
    std::vector<std::string> have;
    for (const auto& entry : fs::directory_iterator(c_.root_ / "templates", ec))
      if (entry.path().extension() == ".json" && entry.is_regular_file(ec))
        have.push_back(entry.path().stem().string());
    refuse(line(v), s, f, "no template named '" + name + "' (" + shown + ")" + suggest(name, have));
  }
  // A null result means the template failed to load. Its error becomes a Refusal again, extended
  // with the file and line that asked for it, so the message shows both the fault and who needed
  // the template.
  LoadError err;
  TemplateRef t = c_.templ(name, err);
  if (!t) throw Refusal{err.message + " (needed at " + located(file_, line(v)) + ")"};
  return t;
}

// The registered kind of the field picks the reader, so the JSON type has to fit that kind. The
// result carries the address of fi, by which behaviours() later recognises two values of the same
// field.
FieldValue Content::Parser::fieldValue(const FieldInfo& fi, const json& x, const Site& s) {
  FieldValue fv{&fi, false};
  const std::string& f = fi.name;
  switch (fi.kind) {
    case FieldKind::Bool:
      fv.value = boolean(x, s, f);
      break;
    case FieldKind::Int:
      fv.value = integer(x, s, f);
      break;
    case FieldKind::Float:
      fv.value = number(x, s, f);
      break;
    case FieldKind::String:
      fv.value = text(x, s, f);
      break;
    case FieldKind::Vec2:
      fv.value = vec2(x, s, f);
      break;
    case FieldKind::Vec3:
      fv.value = vec3(x, s, f);
      break;
    case FieldKind::Color:
      fv.value = color(x, s, f);
      break;
    case FieldKind::Picture:
      fv.value = picture(x, s, f);
      break;
    case FieldKind::Object:
      // null is accepted and gives an empty name, meaning no object; inside an ObjectList it is
      // refused. Other names are queued by objectName for finish(), because the object may stand
      // further down the file.
      fv.value = objectName(x, s, f, true);
      break;
    case FieldKind::ObjectList: {
      if (!x.is_array()) expected(x, s, f, "list of object names");
      std::vector<std::string> names;
      for (const json& e : x) names.push_back(objectName(e, s, f, false));
      fv.value = std::move(names);
      break;
    }
    case FieldKind::Template:
      // needBody is false, so a template may refer to itself through a field, although it may not
      // contain itself.
      fv.value = x.is_null() ? TemplateRef() : templateNamed(x, s, f, false);
      break;
  }
  return fv;
}

// Reads "behaviours" into o. The first `inherited` entries came from a template: an entry of
// the same type changes only the fields it names; any other type is added.
void Content::Parser::behaviours(const json& v, ObjectDesc& o, size_t inherited, const Site& s) {
  if (!v.is_array()) expected(v, s, "behaviours", "list of behaviours");
  std::vector<std::string_view> typeNames;
  for (auto& t : c_.registry_.all()) typeNames.push_back(t->name);
  for (const json& b : v) {
    reading(b);
    if (!b.is_object()) expected(b, s, "behaviours", "behaviour ({\"type\": ..., fields...})");
    // Fetched ahead of the loop over the keys, because each other key is looked up in this type.
    const json* typeNode = member(b, "type");
    if (!typeNode) refuse(line(b), s, "", "behaviour without a \"type\"");
    const std::string typeName = text(*typeNode, s, "type");
    const TypeInfo* type = c_.registry_.find(typeName);
    if (!type)
      refuse(line(*typeNode), s, "",
             "unknown behaviour type '" + typeName + "'" + suggest(typeName, typeNames));
    BehaviourDesc* target = nullptr;
    // Only template entries are candidates, never ones added by this list. If the template has one
    // Mover and the list holds Mover, Mover, Spin, both Mover entries change the inherited one and
    // Spin is added, giving two behaviours.
    for (size_t i = 0; i < inherited && !target; ++i)
      if (o.behaviours[i].type == type) target = &o.behaviours[i];
    // emplace_back may move the whole vector, so target holds good only for this entry and is
    // found afresh for the next.
    if (!target) target = &o.behaviours.emplace_back(BehaviourDesc{type, {}});
    Site bs = s;
    bs.component = type->name;
    for (auto it = b.begin(); it != b.end(); ++it) {
      const std::string& k = it.key();
      const json& x = it.value();
      reading(x);
      if (k == "type") continue;
      const FieldInfo* fi = type->field(k);
      if (!fi) {
        std::vector<std::string_view> names;
        for (auto& fl : type->fields) names.push_back(fl.name);
        refuse(keyLine(x), bs, "", "unknown field '" + k + "'" + suggest(k, names));
      }
      FieldValue fv = fieldValue(*fi, x, bs);
      // Replaces a value the template already set instead of adding a second one: speed 2 from the
      // template and speed 5 here leave a single entry of 5.
      auto same = std::find_if(target->values.begin(), target->values.end(),
                               [fi](const FieldValue& e) { return e.field == fi; });
      if (same != target->values.end())
        *same = std::move(fv);
      else
        target->values.push_back(std::move(fv));
    }
  }
}

// Builds one object and, by recursion, its children. The order matters: the template's root is
// copied first, the object's own keys are read over it, then its bindings are checked against the
// finished behaviours, and children come last.
ObjectDesc Content::Parser::object(const json& j, const std::string& fallback,
                                   const std::string& place, int depth) {
  reading(j);
  Site s{place, ""};
  if (!j.is_object()) expected(j, s, "", "object ({...})");
  if (depth > kMaxDepth) refuse(line(j), s, "", "objects nested too deeply");
  ObjectDesc o;
  std::string name = fallback;
  // The object's own "name" wins, then the name of the template's root, then the fallback. An
  // explicit "name": "" counts as given, so such an object stays unnamed even if its template has
  // a name.
  const json* nameNode = member(j, "name");
  if (nameNode) name = text(*nameNode, s, "name");
  if (const json* t = member(j, "template")) {
    TemplateRef tr = templateNamed(*t, s, "template", true);
    o = tr->root;
    if (!nameNode) name = o.name;
  }
  if (!name.empty()) s.object = "object '" + name + "'";
  o.name = name;
  // Replaces the file and line copied from the template's root, so the object points to where it
  // is placed. Children copied along with the root keep their own.
  o.file = file_;
  o.line = line(j);
  // Has to be counted before any key is read, as behaviours() appends to the same vector.
  const size_t inherited = o.behaviours.size();

  std::vector<PendingBind> mine;
  // Empties ownerBinds_ for this object's keys. The swap after the loop restores it and leaves in
  // `mine` just what those keys queued; children are read after that, so their bindings never mix
  // with these.
  std::swap(mine, ownerBinds_);
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const json& x = it.value();
    reading(x);
    if (k == "name" || k == "template" || k == "children") continue;
    if (k == "tag") {
      o.tag = text(x, s, k);
    } else if (k == "active") {
      o.active = boolean(x, s, k);
    } else if (k == "keep") {
      o.keep = boolean(x, s, k);
    } else if (k == "position") {
      o.position = vec3(x, s, k);
    } else if (k == "rotation") {
      // A number turns about z: 45 gives {0, 0, 45}. A pair is refused here, although vec3 would
      // accept it.
      if (x.is_number())
        o.rotation = {0, 0, number(x, s, k)};
      else if (x.is_array() && x.size() == 3)
        o.rotation = vec3(x, s, k);
      else
        expected(x, s, k, "degrees about z or [x, y, z]");
    } else if (k == "scale") {
      if (x.is_number()) {
        const float f = number(x, s, k);
        o.scale = {f, f, f};
      } else {
        // The 1 stands in for a missing z: [2, 3] gives {2, 3, 1}, where a z of 0 would flatten
        // the object.
        o.scale = vec3(x, s, k, 1);
      }
    } else if (component(k, x, o, s)) {
    } else if (k == "behaviours") {
      behaviours(x, o, inherited, s);
    } else if (k == "path") {
      o.path = pathComponent(x, s);
    } else {
      unknownKey(x, s, k,
                 {"name", "tag", "active", "keep", "position", "rotation", "scale", "template",
                  "sprite", "text", "image", "slider", "button", "sound", "body", "collider",
                  "path", "behaviours", "children"});
    }
  }
  std::swap(mine, ownerBinds_);
  // A binding without an object name calls this object's own behaviours.
  for (const PendingBind& p : mine)
    if (!hasOp(o, p.binding.op))
      refuse(p.line, p.site, p.field,
             "this object has no behaviour with an operation '" + p.binding.op + "'" +
                 suggest(p.binding.op, opsOf(o)));

  if (const json* kids = member(j, "children")) {
    if (!kids->is_array()) expected(*kids, s, "children", "list of objects");
    // An unnamed parent passes on its own wording, so places chain up: "unnamed object #2 under
    // unnamed object #1 under 'Menu'".
    const std::string parentName = name.empty() ? place : "'" + name + "'";
    size_t n = 0;
    for (const json& c : *kids) {
      ++n;
      // Appended after any children copied from the template; n counts only the ones listed here,
      // from 1.
      o.children.push_back(object(
          c, "", "unnamed object #" + std::to_string(n) + " under " + parentName, depth + 1));
    }
  }
  return o;
}

// Works off refs_ and binds_, so it must run after all objects of the file have been read. Names
// need not be unique, hence a list for each. The map holds pointers into the descriptions under
// roots, which must stay in place during the call.
void Content::Parser::finish(const std::vector<const ObjectDesc*>& roots) {
  std::map<std::string, std::vector<const ObjectDesc*>, std::less<>> named;
  std::vector<const ObjectDesc*> todo(roots.begin(), roots.end());
  while (!todo.empty()) {
    const ObjectDesc* o = todo.back();
    todo.pop_back();
    if (!o->name.empty()) named[o->name].push_back(o);
    for (const ObjectDesc& c : o->children) todo.push_back(&c);
  }
  std::vector<std::string_view> names;
  for (const auto& entry : named) names.push_back(entry.first);
  for (const PendingRef& r : refs_)
    if (!named.contains(r.name))
      refuse(r.line, r.site, r.field,
             "no object named '" + r.name + "' in " + scope_ + suggest(r.name, names));
  for (const PendingBind& b : binds_) {
    auto it = named.find(b.binding.object);
    if (it == named.end()) continue;  // made at run time or kept from another scene
    const auto& list = it->second;
    // One object of the name with the operation is enough: with two called 'Door', 'Door.Open'
    // passes if either can do Open. The list is never empty, so front() is valid for the
    // suggestion.
    if (std::none_of(list.begin(), list.end(),
                     [&](const ObjectDesc* o) { return hasOp(*o, b.binding.op); }))
      refuse(b.line, b.site, b.field,
             "object '" + b.binding.object + "' has no behaviour with an operation '" +
                 b.binding.op + "'" + suggest(b.binding.op, opsOf(*list.front())));
  }
}

}  // namespace sv
