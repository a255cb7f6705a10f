#pragma once
// The values of one content file: where a message points, the plain values (numbers, names,
// colours...), references to objects and operations (checked once the whole file is read), and
// components read from their own field descriptions. Inside the loader only.
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/content/document.h"
#include "platform/scene/behaviour.h"
#include "platform/scene/components.h"

namespace sv::content {

// Where a message points: the object and component being read.
struct Site {
  std::string object;  // already worded: "object 'Ship'" or "unnamed object #2"
  std::string component;
};

// What a reader checks names against.
struct Known {
  const Registry& registry;
  const std::set<std::string, std::less<>>& pictures;  // empty: any name
  const std::set<std::string, std::less<>>& sounds;    // empty: any name
};

class Reader {
 public:
  Reader(Known known, std::string file) : known_(known), file_(std::move(file)) {}

  const json& read(const std::string& text) {
    parseDocument(text, file_, doc_, lines_);
    return doc_;
  }
  const std::string& file() const { return file_; }

  [[noreturn]] void refuse(int line, const Site& s, std::string_view field,
                           const std::string& what) const;
  [[noreturn]] void expected(const json& v, const Site& s, std::string_view field,
                             const std::string& what) const {
    refuse(line(v), s, field, "expected " + what + ", " + found(v));
  }
  template <class Names>
  [[noreturn]] void unknownKey(const json& v, const Site& s, const std::string& key,
                               const Names& known) const {
    refuse(lines_.keyOf(v), s, "", "unknown key '" + key + "'" + suggest(key, known));
  }
  [[noreturn]] void unknownKey(const json& v, const Site& s, const std::string& key,
                               std::initializer_list<std::string_view> known) const {
    unknownKey<std::initializer_list<std::string_view>>(v, s, key, known);
  }
  int line(const json& v) const { return lines_.of(v); }
  int keyLine(const json& v) const { return lines_.keyOf(v); }
  // The line of the value being read, for a fault the checks above did not foresee.
  int lastLine() const { return last_; }
  void reading(const json& v) { last_ = line(v); }

  // ---- plain values ----

  bool boolean(const json& v, const Site& s, std::string_view f) const;
  std::string text(const json& v, const Site& s, std::string_view f) const;
  float number(const json& v, const Site& s, std::string_view f) const;
  int integer(const json& v, const Site& s, std::string_view f) const;
  Vec2 vec2(const json& v, const Site& s, std::string_view f) const;
  Vec3 vec3(const json& v, const Site& s, std::string_view f, float z = 0) const;
  Color color(const json& v, const Site& s, std::string_view f) const;
  Picture picture(const json& v, const Site& s, std::string_view f) const;
  std::string soundName(const json& v, const Site& s, std::string_view f) const;
  template <class E>
  E choice(const json& v, const Site& s, std::string_view f,
           const std::vector<std::pair<std::string_view, E>>& options) const {
    std::string list;
    for (const auto& option : options) {
      if (v.is_string() && v.get_ref<const std::string&>() == option.first) return option.second;
      list += (list.empty() ? "\"" : ", \"") + std::string(option.first) + "\"";
    }
    expected(v, s, f, "one of " + list);
  }

  // Every kind of component field, by the member's type.
  void value(const json& v, const Site& s, std::string_view f, bool& out) {
    out = boolean(v, s, f);
  }
  void value(const json& v, const Site& s, std::string_view f, int& out) { out = integer(v, s, f); }
  void value(const json& v, const Site& s, std::string_view f, float& out) {
    out = number(v, s, f);
  }
  void value(const json& v, const Site& s, std::string_view f, std::string& out) {
    out = text(v, s, f);
  }
  void value(const json& v, const Site& s, std::string_view f, Vec2& out) { out = vec2(v, s, f); }
  void value(const json& v, const Site& s, std::string_view f, Color& out) { out = color(v, s, f); }
  void value(const json& v, const Site& s, std::string_view f, Picture& out) {
    out = picture(v, s, f);
  }
  void value(const json& v, const Site& s, std::string_view f, std::vector<Picture>& out);
  void value(const json& v, const Site& s, std::string_view f, std::vector<Binding>& out) {
    out = bindings(v, s, f);
  }

  // ---- references ----

  // An object name; checked against the file's objects in finish().
  std::string objectName(const json& v, const Site& s, std::string_view f, bool nullable);
  // "Object.Operation" or "Operation" (of the object itself), checked in finish() and by
  // the object reader.
  std::vector<Binding> bindings(const json& v, const Site& s, std::string_view f);
  // Some registered behaviour has the operation; says which ones there are when none has.
  void checkOperation(const json& v, const Site& s, std::string_view f,
                      const std::string& op) const;

  // ---- components ----

  // Reads a component over `out` (a template's, or the defaults) from its own description.
  template <class C>
  C component(const json& v, C out, Site s, const char* name);

 protected:
  struct PendingRef {
    std::string name;
    int line;
    Site site;
    std::string field;
  };
  struct PendingBind {
    Binding binding;
    int line;
    Site site;
    std::string field;
  };

  Known known_;
  std::string file_;
  json doc_;
  Lines lines_;
  int last_ = 0;
  std::vector<PendingRef> refs_;
  std::vector<PendingBind> binds_, ownerBinds_;
};

// Collects a component's fields from C::describe(d), as Describer does for behaviours: each
// field becomes a name and a way to read it into the component.
template <class C>
class ComponentFields {
 public:
  using ReadField = std::function<void(Reader&, const json&, const Site&, C&)>;
  struct Field {
    std::string_view name;
    ReadField read;
  };

  template <class F>
  ComponentFields& field(std::string_view name, F C::*member) {
    fields_.push_back({name, [name, member](Reader& r, const json& v, const Site& s, C& c) {
                         r.value(v, s, name, c.*member);
                       }});
    return *this;
  }
  // A field of a part of the component (the sprite's animation).
  template <class P, class F>
  ComponentFields& field(std::string_view name, P C::*part, F P::*member) {
    fields_.push_back({name, [name, part, member](Reader& r, const json& v, const Site& s, C& c) {
                         r.value(v, s, name, (c.*part).*member);
                       }});
    return *this;
  }
  // One of a few words.
  template <class E>
  ComponentFields& choice(std::string_view name, E C::*member,
                          std::vector<std::pair<std::string_view, E>> options) {
    fields_.push_back({name, [name, member, options = std::move(options)](Reader& r, const json& v,
                                                                          const Site& s, C& c) {
                         c.*member = r.choice<E>(v, s, name, options);
                       }});
    return *this;
  }
  // The name of one of the game's sounds.
  ComponentFields& sound(std::string_view name, std::string C::*member) {
    fields_.push_back({name, [name, member](Reader& r, const json& v, const Site& s, C& c) {
                         c.*member = r.soundName(v, s, name);
                       }});
    return *this;
  }
  // A rule the whole component keeps: the fault, or nullptr.
  ComponentFields& rule(const char* (*check)(const C&)) {
    rules_.push_back(check);
    return *this;
  }

  const Field* find(std::string_view name) const {
    for (const Field& f : fields_)
      if (f.name == name) return &f;
    return nullptr;
  }
  std::vector<std::string_view> names() const {
    std::vector<std::string_view> n;
    for (const Field& f : fields_) n.push_back(f.name);
    return n;
  }
  const std::vector<const char* (*)(const C&)>& rules() const { return rules_; }

  // Each component's fields, collected once.
  static const ComponentFields& of() {
    static const ComponentFields fields = [] {
      ComponentFields f;
      C::describe(f);
      return f;
    }();
    return fields;
  }

 private:
  std::vector<Field> fields_;
  std::vector<const char* (*)(const C&)> rules_;
};

template <class C>
C Reader::component(const json& v, C out, Site s, const char* name) {
  s.component = name;
  if (!v.is_object()) expected(v, s, "", "object ({...})");
  const ComponentFields<C>& fields = ComponentFields<C>::of();
  for (auto it = v.begin(); it != v.end(); ++it) {
    const json& x = it.value();
    reading(x);
    const auto* f = fields.find(it.key());
    if (!f) unknownKey(x, s, it.key(), fields.names());
    f->read(*this, x, s, out);
  }
  for (auto check : fields.rules())
    if (const char* fault = check(out)) refuse(line(v), s, "", fault);
  return out;
}

}  // namespace sv::content
