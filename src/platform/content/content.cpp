/*
 * Finds the content folder and reads scenes, templates and settings from its JSON files. A scene
 * or template name is checked before it becomes part of a path, then looked up in a cache, and
 * only then read and parsed. Loading a template can lead to loading others, so nested loads share
 * a count and a list of fresh names, and a failed outermost load takes back all that it added.
 * Faults inside the parsing are thrown as Refusal and come out as text in err.message, together
 * with a null, empty or default result.
 */
#include "platform/content/content.h"

#include <algorithm>
#include <string_view>

#include "platform/content/parser.h"
#include "platform/store/log.h"
#include "platform/store/saved_file.h"

namespace sv {

using content::found;
using content::json;
using content::Lines;
using content::located;
using content::member;
using content::parseDocument;
using content::plainName;
using content::Refusal;
using content::Site;
using content::suggest;

namespace fs = std::filesystem;

namespace {

// What is at a content path, for the message when it is not a file that can be read: nothing,
// or something refused unread (a folder, a FIFO, a device, a file over kMaxContentFileBytes)
// with the reason.
struct Missing {
  // Looked at first by missing(); reason counts only when this is false.
  bool absent = false;
  std::string reason;
};

std::optional<std::string> readFile(const fs::path& p, Missing& why) {
  // Clears what an earlier read may have left in the caller's object.
  why = {};
  std::string bytes;
  switch (readRegularFile(p, kMaxContentFileBytes, bytes, why.reason)) {
    case FileOpen::ok:
      return bytes;
    case FileOpen::missing:
      why.absent = true;
      return std::nullopt;
    case FileOpen::refused:
      break;
  }
  // Depends on the wording that readRegularFile uses for its reason, as does the folder test in
  // missing(); a change to those texts has to be made here too.
  if (why.reason.starts_with("is over "))
    why.reason += ", far larger than any content file; not read";
  return std::nullopt;
}

// "content/scenes/X.json: no such scene file", or why the path is not one.
std::string missing(const std::string& file, const Missing& why, const char* kind) {
  if (why.absent) return file + ": no such " + kind + " file";
  if (why.reason == "is a folder, not a file")
    return file + ": is a folder, not a " + kind + " file";
  return file + ": " + why.reason;
}

// For faults outside the parsing, where no line is known; unforeseen is the one that gives a line.
std::string internalError(const std::string& file, const char* what) {
  return file + ": could not be read (" + what + ")";
}

// A fault our checks did not foresee (the JSON library's own, say): still a refusal, at the
// line of the value being read.
std::string unforeseen(const std::string& file, int line, const std::exception& e) {
  // The line can still be 0 when nothing has been read yet, so it is raised to 1.
  return located(file, std::max(line, 1)) + ": could not be read (" + e.what() + ")";
}

}  // namespace

Content::Content(std::filesystem::path root, const Registry& registry)
    : root_(std::move(root)), registry_(registry) {}

Content::~Content() {
  // Templates can refer to each other in a loop, and shared pointers in a loop never reach a count
  // of zero. Emptying the roots breaks such loops. A template still held elsewhere stays alive,
  // but with an empty root.
  for (auto& [name, t] : templates_) t->root = ObjectDesc();
  for (auto& t : replaced_) t->root = ObjectDesc();
}

std::string Content::label() const {
  fs::path p = root_.lexically_normal();
  // A root with a trailing slash, such as "data/content/", has an empty last part, so its parent
  // path supplies the name "content".
  if (p.filename().empty()) p = p.parent_path();
  std::string l = p.filename().string();
  return l.empty() || l == "." ? "content" : l;
}

bool Content::hasScene(const std::string& name) const {
  if (!plainName(name)) return false;
  std::error_code ec;
  // Passing ec makes a missing or unreadable folder answer false instead of throwing.
  return fs::is_regular_file(root_ / "scenes" / (name + ".json"), ec);
}

std::vector<std::string> Content::sceneNames() const {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(root_ / "scenes", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    // Leaves out files whose names scene() would refuse, so that a listed name can also be asked
    // for.
    if (p.extension() == ".json" && plainName(p.stem().string()) && it->is_regular_file(ec))
      out.push_back(p.stem().string());
  }
  // Directory order is unspecified; sorting gives the same list on each system.
  std::sort(out.begin(), out.end());
  return out;
}

std::shared_ptr<const SceneDesc> Content::scene(const std::string& name, LoadError& err) {
  try {
    // Comes first, before the name is used as a cache key or joined to a path.
    if (!plainName(name)) {
      err.message =
          "scene name '" + printable(name) + "' is not a plain name (letters, digits, _ and -)";
      return nullptr;
    }
    // A cached scene is returned without looking at the file again, so later edits on disk do not
    // show. A failed load is not cached and is tried afresh on the next call.
    if (auto it = scenes_.find(name); it != scenes_.end()) return it->second;
    const std::string file = label() + "/scenes/" + name + ".json";
    Missing why;
    auto text = readFile(root_ / "scenes" / (name + ".json"), why);
    if (!text) {
      err.message = missing(file, why, "scene");
      return nullptr;
    }
    auto loaded = parseScene(*text, file, err);
    if (!loaded) return nullptr;
    auto shared = std::make_shared<const SceneDesc>(std::move(*loaded));
    scenes_.emplace(name, shared);
    return shared;
  } catch (const std::exception& e) {
    err.message = internalError("scene '" + name + "'", e.what());
  }
  return nullptr;
}

std::optional<SceneDesc> Content::parseScene(const std::string& text, const std::string& file,
                                             LoadError& err) {
  // The path is only taken apart here, not opened: "content/scenes/Title.json" gives the stem
  // "Title" for the messages and the name check.
  const fs::path path(file);
  const std::string stem = path.stem().string();
  Parser p(*this, file, "scene '" + stem + "'");
  try {
    const json& doc = p.read(text);
    const Site top;
    if (!doc.is_object())
      p.expected(doc, top, "", "scene ({\"scene\": \"" + stem + "\", \"objects\": [...]})");
    SceneDesc loaded;
    loaded.file = file;
    const json* nameNode = member(doc, "scene");
    if (!nameNode) p.refuse(p.line(doc), top, "", "missing \"scene\": \"" + stem + "\"");
    loaded.name = p.text(*nameNode, top, "scene");
    // A scene of the content folder must be called like its file; texts from tests need not.
    if (path.parent_path().filename() == "scenes" && loaded.name != stem)
      p.refuse(p.line(*nameNode), top, "scene",
               "the scene is called '" + loaded.name + "' but its file is '" + stem + ".json'");
    // Unknown keys are refused, not skipped, so a misspelt "objects" is reported instead of giving
    // an empty scene.
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "scene" && it.key() != "objects" && it.key() != "paths" &&
          it.key() != "nodes")
        p.unknownKey(it.value(), top, it.key(), {"scene", "objects", "paths", "nodes"});
    p.paths(doc);  // before the objects, which may ride them
    loaded.paths = p.network();
    if (const json* objects = member(doc, "objects")) {
      if (!objects->is_array()) p.expected(*objects, top, "objects", "list of objects");
      size_t n = 0;
      // The count goes up before it is used, so the first object is #1.
      for (const json& o : *objects)
        loaded.objects.push_back(p.object(o, "", "unnamed object #" + std::to_string(++n)));
    }
    // Gathered only once the list is complete, because a growing vector moves its objects and
    // would leave these pointers dangling.
    std::vector<const ObjectDesc*> roots;
    for (const ObjectDesc& o : loaded.objects) roots.push_back(&o);
    p.finish(roots);
    return loaded;
  } catch (const Refusal& r) {
    err.message = r.message;
  } catch (const std::exception& e) {
    err.message = unforeseen(file, p.lastLine(), e);
  }
  return std::nullopt;
}

TemplateRef Content::templ(const std::string& name, LoadError& err) {
  try {
    if (!plainName(name)) {
      err.message =
          "template name '" + printable(name) + "' is not a plain name (letters, digits, _ and -)";
      return {};
    }
    // This also finds a template whose body is still being read. The caller then gets a reference
    // whose root is filled in later, which is what lets templates refer to each other in a loop.
    if (auto it = templates_.find(name); it != templates_.end()) return it->second;
    Missing why;
    auto text = readFile(root_ / "templates" / (name + ".json"), why);
    if (!text) {
      err.message = missing(label() + "/templates/" + name + ".json", why, "template");
      return {};
    }
    return loadTemplate(name, *text, err);
  } catch (const std::exception& e) {
    err.message = internalError("template '" + name + "'", e.what());
  }
  return {};
}

// Does not consult the cache: the given text is loaded even if the name is known, and takes the
// place of the cached template.
TemplateRef Content::parseTemplate(const std::string& text, const std::string& name,
                                   LoadError& err) {
  if (!plainName(name)) {
    err.message = "template name '" + name + "' is not a plain name (letters, digits, _ and -)";
    return {};
  }
  return loadTemplate(name, text, err);
}

TemplateRef Content::loadTemplate(const std::string& name, const std::string& text,
                                  LoadError& err) {
  const std::string file = label() + "/templates/" + name + ".json";
  std::shared_ptr<Template> t;
  bool ok = false;
  try {
    // Cached before its body is read, so that the body (or the templates it names) can refer
    // back to it.
    t = std::make_shared<Template>();
    t->name = name;
    // Things loaded earlier may still refer to the old template, so it is kept; the destructor
    // then empties it along with the others.
    if (auto old = templates_.find(name); old != templates_.end()) replaced_.push_back(old->second);
    templates_[name] = t;
    // Gathers the names added since the outermost load began, so that they can be dropped
    // together.
    fresh_.push_back(name);
    loading_.insert(name);
    // Counts loads within loads. If A names B and B names A, A runs at 1 and B at 2, where B finds
    // A in the cache instead of loading it again.
    ++nesting_;
    Parser p(*this, file, "template '" + name + "'");
    try {
      t->root = p.object(p.read(text), name, "object '" + name + "'");
      p.finish({&t->root});
      ok = true;
    } catch (const Refusal& r) {
      err.message = r.message;
    } catch (const std::exception& e) {
      err.message = unforeseen(file, p.lastLine(), e);
    }
    --nesting_;
    loading_.erase(name);
    // Only the outermost load settles the outcome. On failure it drops even templates that were
    // read without fault, because they may refer to the one that failed; in the example, B goes
    // together with A.
    if (nesting_ == 0) {
      if (!ok)
        for (const std::string& n : fresh_) {
          if (auto it = templates_.find(n); it != templates_.end()) {
            it->second->root = ObjectDesc();  // breaks loops between the dropped templates
            templates_.erase(it);
          }
        }
      fresh_.clear();
    }
  } catch (const std::exception& e) {
    err.message = internalError(file, e.what());
    ok = false;
  }
  // A failed load returns a null reference, with the reason in err.
  return ok ? t : TemplateRef();
}

ContentSettings Content::loadSettings(LoadError& err) const {
  ContentSettings s;
  const std::string file = label() + "/settings.json";
  int at = 0;  // the line of the value being read
  try {
    std::error_code ec;
    // The settings file is optional: without one the defaults are returned and err is left
    // untouched.
    if (!fs::exists(root_ / "settings.json", ec)) return s;
    Missing why;
    auto text = readFile(root_ / "settings.json", why);
    if (!text) {
      err.message = missing(file, why, "settings");
      return s;
    }
    Lines lines;
    json doc;
    parseDocument(*text, file, doc, lines);
    at = lines.of(doc);
    // Throws, so nothing after a call to it runs for that value.
    auto refuse = [&](const json& v, const std::string& what) {
      throw Refusal{located(file, lines.of(v)) + ": " + what};
    };
    if (!doc.is_object())
      refuse(doc, "expected settings ({\"playerName\": ..., ...}), " + found(doc));
    // Filled apart from s, so a fault halfway through the file returns plain defaults and not a
    // mix of read and default values.
    ContentSettings read;
    // A new setting needs a row here; the same table decides which keys are known and feeds the
    // suggestion for a misspelt one.
    const std::pair<const char*, std::string ContentSettings::*> keys[] = {
        {"iosStorePage", &ContentSettings::iosStorePage},
        {"androidStorePage", &ContentSettings::androidStorePage},
        {"privacyPage", &ContentSettings::privacyPage},
        {"adsGameId", &ContentSettings::adsGameId},
        {"playerName", &ContentSettings::playerName},
        {"worldBoard", &ContentSettings::worldBoard}};
    for (auto entry = doc.begin(); entry != doc.end(); ++entry) {
      const std::string& k = entry.key();
      const json& x = entry.value();
      // Moved along with each entry, so an unforeseen fault is reported at the value that caused
      // it.
      at = lines.of(x);
      auto it =
          std::find_if(std::begin(keys), std::end(keys), [&k](auto& e) { return k == e.first; });
      if (it == std::end(keys)) {
        std::vector<std::string_view> names;
        for (auto& e : keys) names.push_back(e.first);
        // Points at the line of the key, while a wrong type is reported at the line of the value;
        // the two can differ.
        throw Refusal{located(file, lines.keyOf(x)) + ": unknown key '" + k + "'" +
                      suggest(k, names)};
      }
      if (!x.is_string()) refuse(x, "field '" + k + "': expected text, " + found(x));
      read.*(it->second) = x.get<std::string>();
    }
    return read;
  } catch (const Refusal& r) {
    err.message = r.message;
  } catch (const std::exception& e) {
    err.message = unforeseen(file, at, e);
  }
  return s;
}

std::optional<std::filesystem::path> Content::locate(const std::filesystem::path& exeDir) {
  try {
    std::error_code ec;
    std::vector<fs::path> candidates;
    fs::path cwd = fs::current_path(ec);
    // The working directory is tried first. If it cannot be read, the relative path stands in for
    // it.
    candidates.push_back(ec ? fs::path("content") : cwd / "content");
    fs::path up = exeDir;
    // Tries the program's own folder and three above it. From /g/build/bin these are
    // /g/build/bin/content, /g/build/content, /g/content and /content.
    for (int i = 0; i < 4; ++i) {
      candidates.push_back((up / "content").lexically_normal());
      up /= "..";
    }
    // The first candidate with a "scenes" folder inside wins, so an unrelated folder called
    // "content" is passed over.
    for (const fs::path& c : candidates)
      if (fs::is_directory(c / "scenes", ec)) return c;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace sv
