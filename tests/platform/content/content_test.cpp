// The scene and template loader: what good files turn into, and the one message each kind of
// bad file gets.
#include "platform/content/content.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string_view>

namespace sv {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::string_view_literals;

// Test behaviours: Probe has a field of every kind.
struct Probe : Behaviour {
  bool flag = false;
  int count = 0;
  float speed = 0;
  std::string label;
  Vec2 aim;
  Vec3 spot;
  Color tint;
  // The parsed description holds this as a std::string with the object's name, not as an ObjRef,
  // and null in the file becomes the empty string. Tests have to ask for that type in get.
  ObjRef target;
  // Parsed into a std::vector<std::string> of names, in file order. Unlike target, an entry here
  // may not be null: the refusal table has a row for that.
  ObjList crew;
  TemplateRef shot;
  Picture look;
  // The body is empty because these tests check bindings by name and do not call the operation.
  // What matters is that "Fire" is registered for Probe and not for Door.
  void fire() {}
  static void describe(Describer<Probe>& d) {
    // These strings are what the JSON files write and what the expected messages quote. Renaming
    // "flag", for instance, breaks kStage1 as well as the row that suggests 'flag' for 'flg'.
    d.field("flag", &Probe::flag)
        .field("count", &Probe::count)
        .field("speed", &Probe::speed)
        .field("label", &Probe::label)
        .field("aim", &Probe::aim)
        .field("spot", &Probe::spot)
        .field("tint", &Probe::tint)
        .field("target", &Probe::target)
        .field("crew", &Probe::crew)
        .field("shot", &Probe::shot)
        .field("look", &Probe::look)
        .op("Fire", &Probe::fire);
  }
};

// A second type whose one operation differs from Probe's. With it the refusal rows can tell an
// operation that no type has ('Fier') from one that exists but is missing on the object concerned
// ('Fire' on a Door).
struct Door : Behaviour {
  bool open = false;
  void doOpen() { open = true; }
  static void describe(Describer<Door>& d) {
    d.field("open", &Door::open).op("Open", &Door::doOpen);
  }
};

// Gives each test its own content folder on disk, holding two templates, and a loader pointed at
// it. Tests add further files with write and then ask the loader for them by name, so a file has
// to be written before the call that reads it.
class ContentTest : public ::testing::Test {
 protected:
  ContentTest() {
    reg.add<Probe>("Probe");
    reg.add<Door>("Door");
    // The folder name joins the process id, the suite and the test name, so tests running at the
    // same time in separate processes do not delete or overwrite one another's files.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    base =
        fs::path(::testing::TempDir()) / (std::string("sv_content_") + std::to_string(::getpid()) +
                                          "_" + info->test_suite_name() + "_" + info->name());
    // Clears what an earlier run may have left under the same name, for example after a crash that
    // skipped the destructor. Otherwise stale scenes could make a missing-file check fail.
    fs::remove_all(base);
    fs::create_directories(base / "content" / "scenes");
    fs::create_directories(base / "content" / "templates");
    // The text opens with a // comment, so loading this template also exercises comment handling.
    // Its Probe targets "Gun", which resolves to the child listed further down in the same
    // template.
    write("templates/prf_Ship.json", R"(// the ship the tests build on
{
  "tag": "Player",
  "sprite": {"picture": "ship0", "order": 2},
  "collider": {"size": [1, 0.5]},
  "behaviours": [{"type": "Probe", "count": 3, "speed": 1.5, "target": "Gun", "shot": "prf_Shot"}],
  "children": [{"name": "Gun", "position": [0, 0.5]}]
})");
    // This template names itself as its own shot. A reference of that kind is legal, while a
    // template that contains an instance of itself is refused in the table below.
    write(
        "templates/prf_Shot.json",
        R"({"sprite": {"picture": "star"}, "behaviours": [{"type": "Probe", "shot": "prf_Shot"}]})");
    // Built last, once both behaviour types are registered and the folders and templates exist.
    content = std::make_unique<Content>(base / "content", reg);
  }
  ~ContentTest() override { fs::remove_all(base); }

  // Binary mode keeps line endings and other bytes as given. The temporary stream closes at the
  // end of the statement, so the file is complete before the next line runs. An existing file is
  // replaced, which the reload tests rely on, and the parent folder must already exist.
  void write(const std::string& rel, const std::string& text) {
    std::ofstream(base / "content" / rel, std::ios::binary) << text;
  }

  // Members are destroyed in reverse order, so content, which was constructed with this registry,
  // goes away before it. Keep reg declared ahead of content.
  Registry reg;
  fs::path base;
  std::unique_ptr<Content> content;
};

// Finds the value parsed for a field, or null if the file gave none. It scans the whole list
// instead of stopping at the first match, because an override has to replace the template's value:
// count 3 from prf_Ship and 7 from the scene must leave one entry, not two.
const FieldValue* valueOf(const BehaviourDesc& b, const std::string& field) {
  const FieldValue* hit = nullptr;
  for (auto& v : b.values)
    if (v.field->name == field) {
      EXPECT_EQ(hit, nullptr) << "field '" << field << "' given twice";
      hit = &v;
    }
  return hit;
}
template <class T>
T get(const BehaviourDesc& b, const std::string& field) {
  // Uses EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
  // A missing field therefore fails the test and yields T{}. Asking for the wrong T makes std::get
  // throw std::bad_variant_access.
  const FieldValue* v = valueOf(b, field);
  EXPECT_NE(v, nullptr) << "no value for '" << field << "'";
  return v ? std::get<T>(v->value) : T{};
}

const char* kStage1 = R"({
  "scene": "Stage1",
  "objects": [
    {"name": "Hero", "template": "prf_Ship", "position": [1, 2],
     "sprite": {"color": "#ff000080"},
     "behaviours": [
       {"type": "Probe", "count": 7, "flag": true, "label": "hi", "aim": [1, 2], "spot": [1, 2],
        "tint": [0, 0.5, 1], "crew": ["Gun", "Panel"], "look": "star", "target": null},
       {"type": "Door", "open": true}
     ],
     "children": [{"name": "Shield", "scale": 2}]},
    {"name": "Panel", "rotation": 90,
     "button": {"key": "space", "onPress": ["Hero.Fire", "Hero.Open"], "onRelease": []}},
    {"name": "Meter", "slider": {"max": 10, "whole": true, "onValueChanged": ["Open"]},
     "behaviours": [{"type": "Door"}]}
  ]
})";

TEST_F(ContentTest, InstanceStartsFromItsTemplateThenAppliesOverrides) {
  write("scenes/Stage1.json", kStage1);
  LoadError err;
  // Reads the file written above, pulls in prf_Ship for Hero and, through the template's shot
  // field, prf_Shot as well.
  auto scene = content->scene("Stage1", err);
  ASSERT_TRUE(scene) << err.message;
  EXPECT_EQ(scene->name, "Stage1");
  // An ASSERT, because the checks below index objects 0 to 2 and would read past the end if one
  // were missing.
  ASSERT_EQ(scene->objects.size(), 3u);

  const ObjectDesc& hero = scene->objects[0];
  EXPECT_EQ(hero.name, "Hero");
  EXPECT_EQ(hero.file, "content/scenes/Stage1.json");
  EXPECT_EQ(hero.line, 4);
  EXPECT_EQ(hero.tag, "Player");  // from the template
  // The file gives [1, 2]; a position with two numbers gets z = 0.
  EXPECT_EQ(hero.position, (Vec3{1, 2, 0}));
  ASSERT_TRUE(hero.sprite && hero.collider);
  EXPECT_EQ(hero.sprite->picture.name(), "ship0");  // kept: only the colour was given
  EXPECT_EQ(hero.sprite->order, 2);
  // "#ff000080" is read as pairs of hex digits: ff is 255/255 = 1, 00 is 0, and the last pair, 80,
  // is the alpha, 128/255.
  EXPECT_EQ(hero.sprite->color, (Color{1, 0, 0, 128 / 255.0f}));

  // The template has one Probe and the scene lists a Probe and a Door. The Probe entry is merged
  // into the template's by type and the Door is added after it, which gives two and not three.
  ASSERT_EQ(hero.behaviours.size(), 2u);
  const BehaviourDesc& probe = hero.behaviours[0];
  EXPECT_EQ(probe.type->name, "Probe");
  EXPECT_EQ(get<int>(probe, "count"), 7);
  // The scene does not mention speed, so the template's 1.5 has to survive the merge.
  EXPECT_FLOAT_EQ(get<float>(probe, "speed"), 1.5f);
  EXPECT_EQ(get<bool>(probe, "flag"), true);
  EXPECT_EQ(get<std::string>(probe, "label"), "hi");
  EXPECT_EQ(get<Vec2>(probe, "aim"), (Vec2{1, 2}));
  EXPECT_EQ(get<Vec3>(probe, "spot"), (Vec3{1, 2, 0}));
  // A colour of three parts gets alpha 1.
  EXPECT_EQ(get<Color>(probe, "tint"), (Color{0, 0.5f, 1, 1}));
  // The template set target to "Gun" and the scene gives null. Null is an override that clears the
  // reference, which differs from leaving the key out, as that would have kept "Gun".
  EXPECT_EQ(get<std::string>(probe, "target"), "");
  EXPECT_EQ(get<std::vector<std::string>>(probe, "crew"),
            (std::vector<std::string>{"Gun", "Panel"}));
  EXPECT_EQ(get<Picture>(probe, "look").name(), "star");
  LoadError terr;
  // Compares the references, not the contents: asking for prf_Shot by name must give the same
  // template that the field already points at, not a second copy.
  EXPECT_EQ(get<TemplateRef>(probe, "shot"), content->templ("prf_Shot", terr));
  EXPECT_EQ(hero.behaviours[1].type->name, "Door");
  EXPECT_EQ(get<bool>(hero.behaviours[1], "open"), true);

  // Children are added to rather than replaced: Gun from the template comes first, then Shield
  // from the scene.
  ASSERT_EQ(hero.children.size(), 2u);
  EXPECT_EQ(hero.children[0].name, "Gun");
  // A child that came from the template keeps the template's path, while Hero itself reports the
  // scene file. The origin of each object therefore stays traceable after the merge.
  EXPECT_EQ(hero.children[0].file, "content/templates/prf_Ship.json");
  EXPECT_EQ(hero.children[1].name, "Shield");
  // A single number for scale fills the three axes.
  EXPECT_EQ(hero.children[1].scale, (Vec3{2, 2, 2}));

  const ObjectDesc& panel = scene->objects[1];
  // A single number for rotation is a turn about z, in degrees.
  EXPECT_EQ(panel.rotation, (Vec3{0, 0, 90}));
  ASSERT_TRUE(panel.button);
  EXPECT_EQ(panel.button->key, "space");
  // "Hero.Open" is accepted because the scene gave Hero a Door; prf_Ship alone has no operation of
  // that name. Bindings must therefore be checked against the merged object.
  ASSERT_EQ(panel.button->onPress.size(), 2u);
  EXPECT_EQ(panel.button->onPress[0].object, "Hero");
  EXPECT_EQ(panel.button->onPress[0].op, "Fire");

  const ObjectDesc& meter = scene->objects[2];
  ASSERT_TRUE(meter.slider);
  EXPECT_TRUE(meter.slider->wholeNumbers);
  EXPECT_EQ(meter.slider->max, 10);
  ASSERT_EQ(meter.slider->onValueChanged.size(), 1u);
  // A binding without a dot names an operation on the object that owns it, and the object name is
  // left empty. Here that is Meter's own Door.
  EXPECT_EQ(meter.slider->onValueChanged[0].object, "");
  EXPECT_EQ(meter.slider->onValueChanged[0].op, "Open");

  // The template itself is untouched by the instance.
  TemplateRef ship = content->templ("prf_Ship", terr);
  ASSERT_TRUE(ship);
  EXPECT_EQ(ship->root.name, "prf_Ship");
  EXPECT_EQ(ship->root.behaviours.size(), 1u);
  // Hero's count became 7, so a 3 here shows that the merge worked on a copy and did not write
  // into the shared template.
  EXPECT_EQ(get<int>(ship->root.behaviours[0], "count"), 3);
  EXPECT_EQ(ship->root.children.size(), 1u);
}

TEST_F(ContentTest, TemplatesReferToThemselvesAndToEachOther) {
  // Ping and Pong refer to each other, so neither can be finished before the other is begun.
  // Loading has to hand out a reference to a template that is still being read, or it would
  // recurse without end.
  write("templates/prf_Ping.json", R"({"behaviours": [{"type": "Probe", "shot": "prf_Pong"}]})");
  write("templates/prf_Pong.json", R"({"behaviours": [{"type": "Probe", "shot": "prf_Ping"}]})");
  LoadError err;
  TemplateRef ping = content->templ("prf_Ping", err);
  ASSERT_TRUE(ping) << err.message;
  TemplateRef pong = get<TemplateRef>(ping->root.behaviours[0], "shot");
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong, content->templ("prf_Pong", err));
  // Following the two references leads back to the very template it started from, so the loop is
  // closed with one object per name.
  EXPECT_EQ(get<TemplateRef>(pong->root.behaviours[0], "shot"), ping);
  TemplateRef shot = content->templ("prf_Shot", err);
  ASSERT_TRUE(shot) << err.message;
  EXPECT_EQ(get<TemplateRef>(shot->root.behaviours[0], "shot"), shot);
}

TEST_F(ContentTest, FailedTemplateLoadLeavesNoHalfReadTemplateBehind) {
  // prf_Good is read while prf_Bad loads and points back at it; prf_Bad then fails.
  write("templates/prf_Good.json", R"({"behaviours": [{"type": "Probe", "shot": "prf_Bad"}]})");
  // The shot reference is valid and the count is not, so this load has to fail even though its
  // partner file is fine.
  write("templates/prf_Bad.json",
        R"({"behaviours": [{"type": "Probe", "shot": "prf_Good", "count": "x"}]})");
  LoadError err;
  EXPECT_FALSE(content->templ("prf_Bad", err));
  EXPECT_NE(err.message, "");
  // Rewrites the file with a valid count. The next load can pass only if the failed attempt is not
  // remembered and the file is read again.
  write("templates/prf_Bad.json",
        R"({"behaviours": [{"type": "Probe", "shot": "prf_Good", "count": 1}]})");
  TemplateRef good = content->templ("prf_Good", err);
  ASSERT_TRUE(good) << err.message;
  // Reaches prf_Bad through prf_Good. Had prf_Good been kept from the failed load, this reference
  // could still lead to the discarded, half-filled template.
  TemplateRef bad = get<TemplateRef>(good->root.behaviours[0], "shot");
  ASSERT_TRUE(bad);
  ASSERT_EQ(bad->root.behaviours.size(), 1u);
  // The value 1 occurs only in the corrected file, so it proves which version was read.
  EXPECT_EQ(get<int>(bad->root.behaviours[0], "count"), 1);
}

TEST_F(ContentTest, ScenesAreFoundByPlainNameOnly) {
  write("scenes/Menu.json", R"({"scene": "Menu", "objects": []})");
  fs::create_directories(base / "secret");
  std::ofstream(base / "secret" / "x.json") << R"({"scene": "x"})";
  EXPECT_TRUE(content->hasScene("Menu"));
  EXPECT_FALSE(content->hasScene("Nope"));
  EXPECT_FALSE(content->hasScene("../secret/x"));
  LoadError err;
  EXPECT_TRUE(content->scene("Menu", err)) << err.message;
  EXPECT_FALSE(content->scene("Nope", err));
  // There is no line number here, since there was no text to read. The path starts at "content/",
  // not at the temporary folder, so messages do not depend on where the folder lies.
  EXPECT_EQ(err.message, "content/scenes/Nope.json: no such scene file");
}

TEST_F(ContentTest, SettingsComeFromTheContentFolder) {
  LoadError err;
  // A missing settings file is not an error: the message stays empty and the defaults are
  // returned.
  ContentSettings none = content->loadSettings(err);
  EXPECT_EQ(err.message, "");
  EXPECT_EQ(none.playerName, "Player");

  write("settings.json", R"({"adsGameId": "42", // the test id
  "privacyPage": "https://example.com/p"})");
  ContentSettings s = content->loadSettings(err);
  EXPECT_EQ(err.message, "");
  EXPECT_EQ(s.adsGameId, "42");
  EXPECT_EQ(s.privacyPage, "https://example.com/p");
  // Keys absent from the file keep their defaults, even when other keys are given.
  EXPECT_EQ(s.playerName, "Player");

  write("settings.json", "{\"adsGameId\": \"42\",\n \"playerName\": 7}");
  content->loadSettings(err);
  EXPECT_EQ(err.message,
            "content/settings.json:2: field 'playerName': expected text, found number 7");
}

TEST_F(ContentTest, LocateLooksInTheWorkingFolderThenUpFromTheExecutable) {
  const fs::path exeDir = base / "build" / "debug";
  fs::create_directories(exeDir);
  // The working folder belongs to the whole process. It is put back before the first ASSERT,
  // because a failing ASSERT returns at once and would leave later tests in a folder that the
  // destructor removes.
  const fs::path was = fs::current_path();
  fs::current_path(exeDir);  // no content folder here
  // From build/debug the search climbs through build to base, where the content folder lies.
  auto found = Content::locate(exeDir);
  auto lost = Content::locate("/nonexistent/a/b/c/d/e");
  fs::current_path(was);
  ASSERT_TRUE(found);
  // Compares what the paths lead to instead of their spelling, as the temporary folder may be
  // reached through a symbolic link.
  EXPECT_TRUE(fs::equivalent(*found, base / "content"));
  EXPECT_FALSE(lost);
}

TEST_F(ContentTest, FixtureSceneOfTheRealContentFolderLoads) {
  // With no behaviour types registered, a scene that named one would be refused. The Fixture scene
  // has to manage with the built-in components.
  Registry none;
  Content real(fs::path(SV_SOURCE_DIR) / "content", none);
  LoadError err;
  auto scene = real.scene("Fixture", err);
  ASSERT_TRUE(scene) << err.message;
  // Both pointers look into scene->objects and stay valid while scene lives and its list is
  // unchanged.
  const ObjectDesc* thing = nullptr;
  const ObjectDesc* floor = nullptr;
  for (auto& o : scene->objects) {
    if (o.name == "Thing") thing = &o;
    if (o.name == "Floor") floor = &o;
  }
  ASSERT_TRUE(thing && floor);
  ASSERT_TRUE(thing->body && thing->collider);
  EXPECT_EQ(thing->body->type, BodyType::Dynamic);
  ASSERT_TRUE(floor->body && floor->collider);
  EXPECT_EQ(floor->body->type, BodyType::Static);
  EXPECT_GT(thing->position.y, floor->position.y);
}

// ---- refusals ----

enum class Input { Scene, Template, SceneName };

// One refusal case: the input, how to feed it to the loader, and the complete message expected.
// The whole message is compared, so a change of wording in the loader has to be made here too.
struct Bad {
  const char* what;
  Input kind;
  // A string_view carries its own length. The row with a NUL in a comment depends on that and on
  // its sv suffix; as a plain C string the text would end at the NUL.
  std::string_view text;  // scene or template text, or the scene name asked for
  const char* message;
};

const std::string kDeepScene = "{\"scene\": \"Stage1\",\n \"objects\": " + std::string(70, '[') +
                               "\n" + std::string(70, ']') + "}";

// Scene texts are read as content/scenes/Stage1.json, template texts as prf_T.
const Bad kBad[] = {
    {"malformed JSON names the line", Input::Scene,
     "{\"scene\": \"Stage1\",\n \"objects\": [\n  {\"name\": \"A\"}\n  {\"name\": \"B\"}\n]}",
     "content/scenes/Stage1.json:4: malformed JSON: syntax error while parsing array - unexpected "
     "'{'; expected ']'"},
    {"truncated file", Input::Scene, "{\"scene\": \"Stage1\",\n \"objects\": [",
     "content/scenes/Stage1.json:2: malformed JSON: syntax error while parsing value - unexpected "
     "end of input; "
     "expected '[', '{', or a literal"},
    {"unknown behaviour type", Input::Scene,
     "{\"scene\": \"Stage1\", \"objects\": [\n {\"name\": \"Ship\",\n  \"behaviours\": [{\"type\": "
     "\"Prob\"}]}]}",
     "content/scenes/Stage1.json:3: object 'Ship': unknown behaviour type 'Prob' (did you mean "
     "'Probe'?)"},
    {"unknown field", Input::Scene,
     "{\"scene\": \"Stage1\", \"objects\": [{\"name\": \"Ship\", \"behaviours\": [{\"type\": "
     "\"Probe\",\n"
     "  \"flg\": true}]}]}",
     "content/scenes/Stage1.json:2: object 'Ship', component 'Probe': unknown field 'flg' (did you "
     "mean 'flag'?)"},
    {"boolean", Input::Template, R"({"behaviours": [{"type": "Probe", "flag": "yes"}]})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'Probe', field 'flag': expected "
     "boolean, found string "
     "\"yes\""},
    {"integer given 1.5", Input::Template, R"({"behaviours": [{"type": "Probe", "count": 1.5}]})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'Probe', field 'count': expected "
     "integer, found number "
     "1.5"},
    {"integer too large", Input::Template,
     R"({"behaviours": [{"type": "Probe", "count": 3000000000}]})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'Probe', field 'count': expected "
     "integer from "
     "-2147483648 to 2147483647, found number 3000000000"},
    {"number", Input::Template, R"({"behaviours": [{"type": "Probe", "speed": [1]}]})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'Probe', field 'speed': expected "
     "number, found array "
     "[1]"},
    {"text", Input::Template, R"({"behaviours": [{"type": "Probe", "label": 5}]})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'Probe', field 'label': expected "
     "text, found number 5"},
    {"[x, y]", Input::Template, R"({"behaviours": [{"type": "Probe", "aim": [1, 2, 3]}]})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'Probe', field 'aim': expected [x, "
     "y], found array "
     "[1,2,3]"},
    {"[x, y, z]", Input::Template, R"({"behaviours": [{"type": "Probe", "spot": {"x": 1}}]})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'Probe', field 'spot': expected "
     "[x, y] or [x, y, z], "
     "found object {\"x\":1}"},
    {"colour text", Input::Template, R"({"behaviours": [{"type": "Probe", "tint": "#12345"}]})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'Probe', field 'tint': expected "
     "colour ([r, g, b], [r, "
     "g, b, a] from 0 to 1, or \"#rrggbb\", \"#rrggbbaa\"), found string \"#12345\""},
    {"colour out of range", Input::Template, R"({"sprite": {"color": [2, 0, 0]}})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'sprite', field 'color': colour "
     "parts go from 0 to 1, "
     "found array [2,0,0]"},
    {"object name", Input::Template, R"({"behaviours": [{"type": "Probe", "target": 3}]})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'Probe', field 'target': expected "
     "object name or null, "
     "found number 3"},
    {"object list", Input::Template,
     R"({"behaviours": [{"type": "Probe", "crew": ["prf_T", null]}]})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'Probe', field 'crew': expected "
     "object name, found "
     "null"},
    {"missing object in a template", Input::Template,
     "{\"children\": [{\"name\": \"Gun\"}],\n \"behaviours\": [{\"type\": \"Probe\",\n  "
     "\"target\": \"Gnu\"}]}",
     "content/templates/prf_T.json:3: object 'prf_T', component 'Probe', field 'target': no object "
     "named 'Gnu' in "
     "template 'prf_T' (did you mean 'Gun'?)"},
    {"missing object in a scene", Input::Scene,
     "{\"scene\": \"Stage1\", \"objects\": [\n {\"name\": \"A\", \"template\": \"prf_Ship\"},\n"
     " {\"name\": \"B\", \"behaviours\": [{\"type\": \"Probe\", \"crew\": [\"A\", \"Gun\", "
     "\"C\"]}]}]}",
     "content/scenes/Stage1.json:3: object 'B', component 'Probe', field 'crew': no object named "
     "'C' in scene "
     "'Stage1'"},
    {"missing template", Input::Template,
     R"({"behaviours": [{"type": "Probe", "shot": "prf_Shp"}]})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'Probe', field 'shot': no template "
     "named 'prf_Shp' "
     "(content/templates/prf_Shp.json) (did you mean 'prf_Ship'?)"},
    {"template containing itself", Input::Template, R"({"children": [{"template": "prf_T"}]})",
     "content/templates/prf_T.json:1: unnamed object #1 under 'prf_T', field 'template': template "
     "'prf_T' would contain "
     "an instance of itself"},
    {"unknown picture", Input::Template, R"({"sprite": {"frames": ["star", "stra"]}})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'sprite', field 'frames': unknown "
     "picture 'stra' (did "
     "you mean 'star'?)"},
    {"unknown object key", Input::Scene,
     "{\"scene\": \"Stage1\", \"objects\": [{\"name\": \"A\",\n \"sprit\": {}}]}",
     "content/scenes/Stage1.json:2: object 'A': unknown key 'sprit' (did you mean 'sprite'?)"},
    {"unknown component key", Input::Template, R"({"collider": {"trigger": true, "sise": [1, 1]}})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'collider': unknown key 'sise' "
     "(did you mean 'size'?)"},
    {"bad body type", Input::Template, R"({"body": {"type": "floaty"}})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'body', field 'type': expected one "
     "of \"dynamic\", "
     "\"kinematic\", \"static\", found string \"floaty\""},
    {"operation nobody has", Input::Template, R"({"button": {"onPress": ["Ship.Fier"]}})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'button', field 'onPress': no "
     "behaviour has an "
     "operation 'Fier' (did you mean 'Fire'?)"},
    {"operation the owner lacks", Input::Template,
     R"({"behaviours": [{"type": "Door"}], "slider": {"onValueChanged": ["Fire"]}})",
     "content/templates/prf_T.json:1: object 'prf_T', component 'slider', field 'onValueChanged': "
     "this object has no "
     "behaviour with an operation 'Fire'"},
    {"operation the named object lacks", Input::Scene,
     "{\"scene\": \"Stage1\", \"objects\": [{\"name\": \"Gate\", \"behaviours\": [{\"type\": "
     "\"Door\"}]},\n"
     " {\"name\": \"Key\", \"button\": {\"onPress\": [\"Gate.Fire\"]}}]}",
     "content/scenes/Stage1.json:2: object 'Key', component 'button', field 'onPress': object "
     "'Gate' has no behaviour "
     "with an operation 'Fire'"},
    {"scene name differs from the file", Input::Scene, "{\n \"scene\": \"Stage2\"}",
     "content/scenes/Stage1.json:2: field 'scene': the scene is called 'Stage2' but its file is "
     "'Stage1.json'"},
    {"unknown scene key", Input::Scene, "{\"scene\": \"Stage1\", \"object\": []}",
     "content/scenes/Stage1.json:1: unknown key 'object' (did you mean 'objects'?)"},
    {"a list where the scene belongs", Input::Scene, "// Stage 1\n[{\"scene\": \"Stage1\"}]",
     "content/scenes/Stage1.json:2: expected scene ({\"scene\": \"Stage1\", \"objects\": [...]}), "
     "found array "
     "[{\"scene\":\"Stage1\"}]"},
    {"path for a scene name", Input::SceneName, "../secret",
     "scene name '../secret' is not a plain name (letters, digits, _ and -)"},
    {"a number too large to hold", Input::Scene,
     "{\"scene\": \"Stage1\", \"objects\": [\n {\"name\": \"A\",\n  \"position\": [1e309, 0]}]}",
     "content/scenes/Stage1.json:3: a number too large to hold: '1e309'"},
    {"a comment ended by a lone CR (old line endings)", Input::Scene,
     "{\"scene\": \"Stage1\", // the first stage\r \"objects\": [\r {\"name\": \"A\",\r  "
     "\"sprit\": {}}]}",
     "content/scenes/Stage1.json:4: object 'A': unknown key 'sprit' (did you mean 'sprite'?)"},
    {"a comment ended by a NUL", Input::Scene,
     "{\"scene\": \"Stage1\", // the first stage\0 \"objects\": [\n {\"name\": \"A\",\n  "
     "\"sprit\": {}}]}"sv,
     "content/scenes/Stage1.json:3: object 'A': unknown key 'sprit' (did you mean 'sprite'?)"},
    {"CR LF and lone CR count one line each", Input::Scene,
     "{\"scene\": \"Stage1\",\r\n \"objects\": [\r {\"name\": \"A\"}\r\n {\"name\": \"B\"}]}",
     "content/scenes/Stage1.json:4: malformed JSON: syntax error while parsing array - unexpected "
     "'{'; expected ']'"},
    {"a scene file that is a folder", Input::SceneName, "Hall",
     "content/scenes/Hall.json: is a folder, not a scene file"},
    {"a scene file that is a FIFO", Input::SceneName, "Pipe",
     "content/scenes/Pipe.json: is a FIFO (named pipe), not a regular file"},
    {"a scene file of 5 MB", Input::SceneName, "Huge",
     "content/scenes/Huge.json: is over 4 MB, far larger than any content file; not read"},
    {"a key given twice names its line", Input::Scene,
     "{\"scene\": \"Stage1\",\n \"objects\": [],\n \"scene\": \"Stage2\"}",
     "content/scenes/Stage1.json:3: the key \"scene\" is given twice"},
    {"a key given twice in a template", Input::Template,
     "{\"behaviours\": [{\"type\": \"Probe\",\n \"count\": 1, \"count\": 2}]}",
     "content/templates/prf_T.json:2: the key \"count\" is given twice"},
    {"nested past 64 levels", Input::Scene, kDeepScene,
     "content/scenes/Stage1.json:2: nested too deeply (more than 64 levels)"},
    {"a template that is a folder", Input::Template,
     R"({"children": [{"template": "prf_Alien0"}]})",
     "content/templates/prf_T.json:1: unnamed object #1 under 'prf_T', field 'template': template "
     "'prf_Alien0' is a folder, not a file (content/templates/prf_Alien0.json)"},
};

TEST_F(ContentTest, RefusesBadContentWithOneClearMessage) {
  // A folder bearing a scene file's name. The path exists, so a check for existence alone would
  // not catch it.
  fs::create_directories(base / "content" / "scenes" / "Hall.json");
  fs::create_directories(base / "content" / "templates" / "prf_Alien0.json");
  // Opening a FIFO for reading normally blocks until someone writes to it. A loader that opened
  // this one without checking its kind first would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((base / "content" / "scenes" / "Pipe.json").c_str(), 0644), 0);
  // Valid JSON padded with 5 << 20 = 5242880 spaces, past the 4 MB limit of 4194304 bytes. Size is
  // thus the one reason to refuse it.
  write("scenes/Huge.json",
        "{\"scene\": \"Huge\", \"objects\": []," + std::string(5 << 20, ' ') + "}");
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.what);
    // The picture names the loader accepts. Both must be listed: prf_Ship uses ship0, prf_Shot
    // uses star, and the 'stra' row expects 'star' as the suggestion.
    content->pictures = {"ship0", "star"};
    LoadError err;
    bool loaded = false;
    switch (b.kind) {
      case Input::Scene:
        // Parses the text directly, without a file. The path still matters: it opens the messages,
        // and its file name is what the "scene" key is compared with.
        loaded =
            content->parseScene(std::string(b.text), "content/scenes/Stage1.json", err).has_value();
        break;
      case Input::Template:
        loaded = content->parseTemplate(std::string(b.text), "prf_T", err) != nullptr;
        break;
      case Input::SceneName:
        // Goes through the disk, which is why the Hall, Pipe and Huge entries had to be created
        // before the loop.
        loaded = content->scene(std::string(b.text), err) != nullptr;
        break;
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(err.message, b.message);
  }
}

// Every refusal of a damaged file names the file and the line.
TEST_F(ContentTest, DamagedFilesAreRefusedNeverThrown) {
  const std::string good = kStage1;
  const std::regex withLine("content/(scenes/Stage1|templates/prf_Fuzz)\\.json:[1-9][0-9]*: .*");
  // Feeds one text to both parsers. Success is allowed, because some of the edits below leave a
  // valid file; what is checked is that nothing is thrown and that a refusal names its place.
  auto tryScene = [&](const std::string& text) {
    LoadError err;
    bool ok = false;
    EXPECT_NO_THROW(ok = content->parseScene(text, "content/scenes/Stage1.json", err).has_value());
    if (!ok) {
      EXPECT_TRUE(std::regex_match(err.message, withLine)) << err.message << "\n" << text;
    }
    LoadError terr;
    EXPECT_NO_THROW(ok = content->parseTemplate(text, "prf_Fuzz", terr) != nullptr);
    if (!ok) {
      EXPECT_TRUE(std::regex_match(terr.message, withLine)) << terr.message << "\n" << text;
    }
  };
  // Cuts the text off at each possible length, from the empty text to one byte short of the whole.
  for (size_t n = 0; n < good.size(); ++n) tryScene(good.substr(0, n));
  // Replaces one byte in five with a fragment that upsets the structure, overflows a number or
  // opens a comment. The s suffix keeps the NUL in the last fragment, which a plain C string would
  // lose.
  for (size_t i = 0; i < good.size(); i += 5)
    for (const std::string& swap : {"["s, "{"s, "\""s, "1e999"s, "1e309"s, "-1"s, "null"s, "[[]]"s,
                                    "{}"s, "//\r"s, "//\0"s}) {
      std::string t = good;
      t.replace(i, 1, swap);
      tryScene(t);
    }
  // A reader that recurses once per bracket without a limit could exhaust the stack here, and that
  // would end the process instead of throwing.
  tryScene(std::string(100000, '[') + std::string(100000, ']'));
  tryScene("{\"scene\": \"Stage1\", \"objects\": [" + std::string(5000, '{') + "}]}");
  std::string deep = "{}";
  // Wraps the object 200 times, adding an object and an array each time, so about 400 levels.
  // Every level is well-formed, so unlike the bracket runs above this gets past a plain syntax
  // check.
  for (int i = 0; i < 200; ++i) deep = "{\"children\": [" + deep + "]}";
  tryScene("{\"scene\": \"Stage1\", \"objects\": [" + deep + "]}");
  // Starts with a UTF-8 byte order mark and has a two-byte letter in a name. The number 1e308 fits
  // a double but not a float, so it tests the narrowing step and not the JSON reader.
  tryScene(
      "\xEF\xBB\xBF{\"scene\": \"Stage1\", \"objects\": [{\"name\": \"\xC3\xA9\", \"position\": "
      "[1e308, 1]}]}");
}

}  // namespace
}  // namespace sv
