#pragma once
// A whole game for tests: every behaviour registered, the real content folder, an in-memory
// store, quiet log, fixed frame time. Scenes come from the content folder or from JSON text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/register_all.h"
#include "core/shared_state.h"
#include "platform/game.h"
#include "platform/services/services_local.h"

namespace sv::test {

class World {
 public:
  World() {
    log.setEcho(false);
    registerAll(reg);
    content = std::make_unique<Content>(std::string(SV_SOURCE_DIR) + "/content", reg);
    game = std::make_unique<Game>(reg, content.get(), log, store);
    game->setState(std::make_unique<SharedState>());
    auto& s = game->services();
    s.leaderboard = std::make_unique<LocalLeaderboard>(log, std::filesystem::path(), "Tester");
    s.ads = std::make_unique<HouseAds>(log, [g = game.get()] { return g->time().unscaledTime; });
    auto links = std::make_unique<SystemLinks>(log);
    links->launcher = [this](const std::string& url) {
      opened.push_back(url);
      return true;
    };
    s.links = std::move(links);
    s.app = std::make_unique<LocalApp>();
  }

  SharedState& S() { return shared(*game); }

  // Loads a scene from JSON text ({"scene": "...", "objects": [...]}); fails the test on error.
  bool loadText(const std::string& json) {
    LoadError err;
    auto desc = content->parseScene(json, "test.json", err);
    EXPECT_TRUE(desc.has_value()) << err.message;
    if (!desc) return false;
    return game->loadSceneDesc(*desc);
  }
  // Loads a scene of the content folder by name; fails the test on error.
  bool load(const std::string& name) {
    bool ok = game->loadSceneNow(name);
    EXPECT_TRUE(ok) << game->lastError();
    return ok;
  }
  void frames(int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) game->step(dt);
  }
  // Runs whole frames until at least this much scaled time has passed.
  void run(double seconds, float dt = kDt) {
    double end = game->time().time + seconds - 1e-9;
    for (int guard = 0; game->time().time < end && guard < 10000000; ++guard) game->step(dt);
  }
  Object* find(const std::string& name) { return game->findByName(name); }
  template <class T>
  T* behaviour(const std::string& objectName) {
    Object* o = find(objectName);
    return o ? o->get<T>() : nullptr;
  }
  int count(const std::string& tag) {
    std::vector<Object*> v;
    game->findAllWithTag(tag, v);
    return static_cast<int>(v.size());
  }

  static constexpr float kDt = 1.0f / 60;
  Registry reg;
  Log log;
  Store store{log};
  std::unique_ptr<Content> content;
  std::unique_ptr<Game> game;
  std::vector<std::string> opened;
};

}  // namespace sv::test
