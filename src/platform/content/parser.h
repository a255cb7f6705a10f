#pragma once
// Reads one scene or template file into descriptions: objects with their components and
// behaviours (objects.cpp), a scene's paths (paths.cpp), and the checks that need the whole
// file. Inside the loader only.
#include <memory>
#include <string>
#include <vector>

#include "platform/content/content.h"
#include "platform/content/reader.h"

namespace sv {

class Content::Parser : public content::Reader {
 public:
  using json = content::json;
  using Site = content::Site;

  Parser(Content& c, std::string file, std::string scope)
      : Reader({c.registry_, c.pictures, c.sounds}, std::move(file)),
        c_(c),
        scope_(std::move(scope)) {}

  // ---- objects (objects.cpp) ----

  // `fallback` names a template's root; `place` words an unnamed object for messages.
  ObjectDesc object(const json& j, const std::string& fallback, const std::string& place,
                    int depth = 0);
  // Checks what needed the whole file: named objects exist, bound objects have the operation.
  void finish(const std::vector<const ObjectDesc*>& roots);

  // ---- paths (paths.cpp) ----

  // The scene's "paths" ({name, points, closed, events}) and "nodes" ({name, connections}).
  void paths(const json& doc);
  std::shared_ptr<const PathNetwork> network() const { return network_; }

 private:
  // Objects.
  bool component(const std::string& key, const json& x, ObjectDesc& o, const Site& s);
  void behaviours(const json& v, ObjectDesc& o, size_t inherited, const Site& s);
  FieldValue fieldValue(const FieldInfo& fi, const json& x, const Site& s);
  TemplateRef templateNamed(const json& v, const Site& s, std::string_view f, bool needBody);

  // Paths.
  PathEvent pathEvent(const json& e, const Site& s);
  NodeConnection connection(const json& c, const Site& s, const PathNetwork& net);
  PathFollow pathComponent(const json& v, Site s);

  Content& c_;
  std::string scope_;                     // "scene 'X'" or "template 'X'", for messages
  std::shared_ptr<PathNetwork> network_;  // a scene's paths; none while reading a template
};

}  // namespace sv
