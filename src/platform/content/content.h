#pragma once
// The loader part owns reading content/: scenes, templates and settings. On scene, motion (paths)
// and services (settings). Its pieces: document.h reads JSON with comments and notes lines,
// reader.h reads values and components (from each component's describe()), parser.h with
// objects.cpp and paths.cpp reads a file's objects and paths; this file has the entry points.
//
// Scenes and object templates as data: JSON files (comments allowed) in content/scenes/ and
// content/templates/. The loader checks everything against the registered behaviour
// descriptions and refuses a bad file with one message naming the file, line, object,
// component and field, what was expected and what was found.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/motion/path.h"
#include "platform/scene/behaviour.h"
#include "platform/scene/components.h"
#include "platform/services/services.h"

namespace sv {

// The largest content file (a scene, a template, the settings) read: ours are tens of KB, so
// anything near this is not one, and is refused unread.
inline constexpr size_t kMaxContentFileBytes = size_t(4) << 20;

struct FieldValue {
  const FieldInfo* field = nullptr;
  // For Object fields: the referenced object's name; for ObjectList: the names.
  std::variant<bool, int, float, std::string, Vec2, Vec3, Color, Picture, TemplateRef,
               std::vector<std::string>>
      value;
};

struct BehaviourDesc {
  const TypeInfo* type = nullptr;
  std::vector<FieldValue> values;
};

struct ObjectDesc {
  std::string name, tag;
  bool active = true;
  bool keep = false;
  Vec3 position, rotation, scale{1, 1, 1};
  std::optional<Sprite> sprite;
  std::optional<Text> text;
  std::optional<Image> image;
  std::optional<Slider> slider;
  std::optional<Button> button;
  std::optional<Sound> sound;
  std::optional<RigidBody> body;
  std::optional<BoxCollider> collider;
  std::optional<PathFollow> path;  // scene objects only: rides one of the scene's paths
  std::vector<BehaviourDesc> behaviours;
  std::vector<ObjectDesc> children;
  std::string file;  // where it was written, for messages
  int line = 0;
};

class Template {
 public:
  std::string name;
  ObjectDesc root;
};

struct SceneDesc {
  std::string name;
  std::string file;
  std::vector<ObjectDesc> objects;
  std::shared_ptr<const PathNetwork> paths;  // the scene's paths and nodes (may be empty)
};

struct LoadError {
  std::string
      message;  // "file:line: object 'X', component 'Y', field 'Z': expected ..., found ..."
};

class Content {
 public:
  Content(std::filesystem::path root, const Registry& registry);
  // Templates may refer to each other in loops; the Content empties every template it made
  // when it goes, so it has to outlive the game that uses them.
  ~Content();
  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;
  const std::filesystem::path& root() const { return root_; }
  // Loads (and caches) a scene by name; on failure returns nullptr and sets err. Every caller
  // shares the one cached description (a scene's is a few hundred KB: no copies of it).
  std::shared_ptr<const SceneDesc> scene(const std::string& name, LoadError& err);
  TemplateRef templ(const std::string& name, LoadError& err);
  // Parses a scene from text (for tests and fixtures).
  std::optional<SceneDesc> parseScene(const std::string& text, const std::string& file,
                                      LoadError& err);
  TemplateRef parseTemplate(const std::string& text, const std::string& name, LoadError& err);
  bool hasScene(const std::string& name) const;
  std::vector<std::string> sceneNames() const;  // every scene file's name, sorted
  // Known picture and sound names (from content/art and content/sfx|music); empty sets mean
  // "accept any name" (used by small test fixtures).
  std::set<std::string, std::less<>> pictures, sounds;
  ContentSettings loadSettings(LoadError& err) const;

  // Finds the content folder: ./content, or next to the executable, or one or two levels up.
  static std::optional<std::filesystem::path> locate(const std::filesystem::path& exeDir);

 private:
  class Parser;  // parser.h: reads one file
  TemplateRef loadTemplate(const std::string& name, const std::string& text, LoadError& err);
  std::string label() const;  // the root as it appears in messages ("content")

  std::filesystem::path root_;
  const Registry& registry_;
  std::map<std::string, std::shared_ptr<Template>, std::less<>> templates_;
  std::set<std::string, std::less<>> loading_;
  std::map<std::string, std::shared_ptr<const SceneDesc>, std::less<>> scenes_;
  // Templates cached while the outermost template load runs; dropped again if it fails, so
  // no half-read template stays behind.
  std::vector<std::string> fresh_;
  int nesting_ = 0;
  std::vector<std::shared_ptr<Template>> replaced_;  // read again by parseTemplate()
};

}  // namespace sv
