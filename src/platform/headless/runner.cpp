/*
 * Turns input script text into InputEvents, plays them into a Game one frame at a time and writes
 * the game's state as JSON lines. readInputScript loads the text and parseInputScript checks it
 * line by line; runHeadless then repeats applyInput, step and, at the wanted frames, snapshot.
 * Input has to be fed before the step that is to see it. Failures come back as text in err, and
 * outer functions put the script's name in front.
 */
#include "platform/headless/runner.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "platform/store/log.h"
#include "platform/store/saved_file.h"

namespace sv {
namespace {
// Splits on whitespace of any kind, so tabs and a trailing carriage return disappear and a blank
// line gives an empty list.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> w;
  std::istringstream in{std::string(line)};
  std::string s;
  while (in >> s) w.push_back(s);
  return w;
}

// The whole of s must be one decimal number: "12x" stops early and fails the end check, while an
// empty string, a sign, a leading space or an overflow also fails.
bool toU64(std::string_view s, uint64_t& v) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

// Events are appended to out in line order, and those read before a bad line stay there when it
// returns false.
bool parseInputScript(std::string_view text, std::vector<InputEvent>& out, std::string& err) {
  int lineNo = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    // The cut is made wherever the '#' stands, even inside a word, so no key or button name can
    // contain one.
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    auto w = words(line);
    if (w.empty()) {
      if (end == text.size()) break;
      continue;
    }
    auto bad = [&](const std::string& why) {
      err = "input line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    InputEvent e;
    e.line = lineNo;
    // Frame 0 is refused because runHeadless counts from 1 and would never apply it.
    if (!toU64(w[0], e.frame) || e.frame == 0)
      return bad("expected a frame number from 1, found '" + printable(w[0]) + "'");
    if (w.size() < 3)
      return bad("expected 'FRAME down|up|press KEY' or 'FRAME button NAME press|release'");
    const std::string& verb = w[1];
    if (verb == "down" || verb == "up" || verb == "press") {
      // A key's name may be two words ("left shift").
      std::string key = w[2];
      for (size_t k = 3; k < w.size(); ++k) key += " " + w[k];
      // Four words are the limit: "5 press left shift" gives the key "left shift". Names the
      // game's own input does not know may still pass validKeyName, since bindings translate them
      // later.
      if (w.size() > 4 || (Input::keyIndex(key) < 0 && !validKeyName(key)))
        return bad(w.size() > 4 ? "too many words after the key"
                                : "unknown key '" + printable(key) + "'");
      e.kind = verb == "down" ? InputEvent::Kind::Down
               : verb == "up" ? InputEvent::Kind::Up
                              : InputEvent::Kind::Press;
      e.key = key;
    } else if (verb == "button") {
      // Exactly four words means a button whose name contains a space cannot be scripted.
      if (w.size() != 4 || (w[3] != "press" && w[3] != "release"))
        return bad("expected 'FRAME button NAME press|release'");
      e.kind = InputEvent::Kind::Button;
      e.key = w[2];
      e.press = w[3] == "press";
    } else {
      return bad("unknown action '" + printable(verb) + "' (down, up, press or button)");
    }
    out.push_back(std::move(e));
    if (end == text.size()) break;
  }
  return true;
}

bool readInputScript(const std::filesystem::path& file, std::vector<InputEvent>& out,
                     std::string& err) {
  const std::string name = file.string();
  std::string text, why;
  switch (readRegularFile(file, kMaxInputScriptBytes, text, why)) {
    case FileOpen::ok:
      break;
    case FileOpen::missing:
      err = "input script '" + name + "' does not exist";
      return false;
    case FileOpen::refused:
      err = "input script '" + name + "' " + why;
      return false;
  }
  if (!parseInputScript(text, out, err)) {
    err = name + ": " + err;
    return false;
  }
  return true;
}

bool applyInput(Game& game, const std::vector<InputEvent>& events, uint64_t frame,
                std::string& err) {
  // The whole list is scanned each frame, so a script need not be in frame order; events of the
  // same frame apply in script order.
  for (const InputEvent& e : events) {
    if (e.frame != frame) continue;
    switch (e.kind) {
      case InputEvent::Kind::Down:
      case InputEvent::Kind::Up:
      case InputEvent::Kind::Press: {
        // Keys are named as a keyboard names them and go through the player's bindings, as
        // they do in a window.
        const KeyTargets t = translateKey(game.settings().bindings, e.key);
        for (int i = 0; i < t.count; ++i) {
          // A press is a tap that needs no release, while a down on a held key lasts until its up.
          if (e.kind == InputEvent::Kind::Press)
            game.input().tapKey(t.keys[static_cast<size_t>(i)]);
          else
            game.input().setKey(t.keys[static_cast<size_t>(i)], e.kind == InputEvent::Kind::Down);
        }
        // Takes the name before translation, for screens that bind keys. Input keeps just one, so
        // the last press of a frame wins.
        if (e.kind != InputEvent::Kind::Up) game.input().physicalPress(e.key);
        break;
      }
      case InputEvent::Kind::Button: {
        // Looked up only when its frame comes, so the button may be created during the run. Events
        // applied earlier in this frame are not undone on failure.
        Object* b = game.findByName(e.key);
        if (!b || !b->button) {
          err = "input line " + std::to_string(e.line) + ": frame " + std::to_string(frame) +
                ": no button named '" + printable(e.key) + "' in scene '" +
                printable(game.sceneName()) + "'";
          return false;
        }
        if (e.press)
          game.input().pressButton(*b);
        else
          game.input().releaseButton(*b);
        break;
      }
    }
  }
  return true;
}

nlohmann::json snapshot(const Game& game, uint64_t frame,
                        const std::vector<std::string_view>& keys) {
  using nlohmann::json;
  json j;
  j["frame"] = frame;
  j["time"] = game.time().time;
  j["timeScale"] = game.time().timeScale;
  j["scene"] = game.sceneName();
  json shared = json::object();
  if (game.state()) game.state()->dump(shared);
  j["shared"] = shared;
  json persisted = json::object();
  auto& store = const_cast<Game&>(game).store();
  // The requested keys go in first so that they appear even when the store holds no entry for
  // them; all() then adds the rest.
  for (auto k : keys) persisted[std::string(k)] = store.get(k);
  for (auto& [k, v] : store.all()) persisted[k] = v;
  j["persisted"] = persisted;
  json objs = json::array();
  for (auto& op : game.objects()) {
    const Object& o = *op;
    if (o.destroyed()) continue;
    json jo;
    jo["name"] = o.name;
    jo["tag"] = o.tag;
    jo["active"] = o.activeInHierarchy();
    Vec3 p = o.position();
    jo["position"] = {p.x, p.y, p.z};
    Vec3 s = o.worldScale();
    jo["scale"] = {s.x, s.y, s.z};
    // Mixed on purpose of use: x and y are the object's local angles, z is its world rotation.
    jo["rotation"] = {o.localEuler.x, o.localEuler.y, o.worldRotationZ()};
    jo["opacity"] = o.opacity();
    // Optional parts add their field only when present, so a disabled sprite still differs from an
    // object without one.
    if (o.sprite) jo["sprite"] = o.sprite->enabled ? o.sprite->picture.name() : "";
    if (o.text) jo["text"] = o.text->text;
    if (o.slider) jo["slider"] = o.slider->value;
    if (o.button) jo["interactable"] = o.button->interactable;
    if (o.sound)
      jo["sound"] = {
          {"clip", o.sound->clip}, {"volume", o.sound->volume}, {"pitch", o.sound->pitch}};
    json bs = json::array();
    for (auto& b : o.behaviours) bs.push_back(b->type().name);
    jo["behaviours"] = bs;
    objs.push_back(std::move(jo));
  }
  j["objects"] = objs;
  return j;
}

// "5,1,5" gives 1, 5. An empty piece fails the list, so "1,,2", "1," and "" are all refused, as is
// a space after a comma.
bool parseFrameList(std::string_view text, std::vector<uint64_t>& out) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(',', pos);
    if (end == std::string_view::npos) end = text.size();
    uint64_t v = 0;
    if (!toU64(text.substr(pos, end - pos), v)) return false;
    out.push_back(v);
    pos = end + 1;
    if (end == text.size()) break;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return !out.empty();
}

int runHeadless(Game& g, const HeadlessRun& run, std::string& err) {
  // Sorted in a copy because dumpNext only moves forward and would miss a frame listed out of
  // order.
  std::vector<uint64_t> at = run.dumpAt;
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  auto dumpNext = at.begin();
  for (uint64_t f = 1; f <= run.frames; ++f) {
    if (!applyInput(g, run.events, f, err)) {
      err = run.inputName + ": " + err;
      return 2;
    }
    if (run.beforeStep) run.beforeStep(g);
    g.step(run.dt);
    // Quitting ends the run with 0 before this frame's snapshot and afterStep.
    if (g.services().app && g.services().app->quitRequested()) break;
    while (dumpNext != at.end() && *dumpNext < f) ++dumpNext;
    // With {0, 3}, the 0 is passed over at frame 1 and 3 waits for its turn. The line is written
    // before afterStep, so a frame that fails there is still dumped.
    if (dumpNext != at.end() && *dumpNext == f && run.dump)
      *run.dump << snapshot(g, f, run.keys).dump() << "\n";
    if (run.afterStep && !run.afterStep(g, f, err)) return 4;
  }
  return 0;
}

}  // namespace sv
