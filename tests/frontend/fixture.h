#pragma once
// Small helpers the front-end tests share: scenes from text, stand-in templates, counting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/world.h"
#include "core/prefs.h"

namespace sv::test {

class Front : public ::testing::Test {
 protected:
  // A stand-in sound: a tagged empty object, so a test can count how often it was played.
  void SetUp() override { templ("FtBeep", R"({"tag": "Beep"})"); }

  TemplateRef templ(const std::string& name, const std::string& text) {
    LoadError err;
    TemplateRef t = w.content->parseTemplate(text, name, err);
    EXPECT_TRUE(t) << err.message;
    return t;
  }

  // Loads a scene made of the given objects (JSON list items) and runs its first frame.
  void scene(const std::string& objects, const std::string& name = "Test") {
    ASSERT_TRUE(w.loadText(R"({"scene": ")" + name + R"(", "objects": [)" + objects + "]}"));
    w.frames(1);
  }

  int beeps() { return w.count("Beep"); }
  bool shown(const std::string& name) {
    Object* o = w.find(name);
    return o && o->activeInHierarchy();
  }
  int stored(std::string_view key) { return w.store.get(key); }
  void store(std::string_view key, int v) { w.store.set(key, v); }
  float timeScale() { return w.game->time().timeScale; }
  const std::string& sceneName() { return w.game->sceneName(); }
  void press(const std::string& button) {
    Object* b = w.find(button);
    ASSERT_NE(b, nullptr) << button;
    w.game->input().pressButton(*b);
    w.game->input().releaseButton(*b);
    w.frames(1);
  }

  World w;
};

}  // namespace sv::test
