#include "platform/scene/picture.h"

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace sv {
namespace {
// The one table of picture names. Names are few (the game's sprite set), so it only grows.
// Games on several threads share it (the board server's verifiers): a name is looked up under
// a shared lock and added under a lock of its own; a name, once in, stays where it is.
struct Names {
  std::shared_mutex m;
  std::deque<std::string> byId{""};
  std::unordered_map<std::string, int> ids{{"", 0}};
};
Names& names() {
  static Names n;
  return n;
}
}  // namespace

Picture Picture::named(std::string_view name) {
  auto& n = names();
  const std::string key(name);
  {
    std::shared_lock lock(n.m);
    auto it = n.ids.find(key);
    if (it != n.ids.end()) return Picture(it->second);
  }
  std::unique_lock lock(n.m);
  auto it = n.ids.find(key);
  if (it != n.ids.end()) return Picture(it->second);
  int id = static_cast<int>(n.byId.size());
  n.byId.emplace_back(name);
  n.ids.emplace(std::string(name), id);
  return Picture(id);
}

const std::string& Picture::name() const {
  auto& n = names();
  std::shared_lock lock(n.m);
  return n.byId[static_cast<size_t>(id_)];
}

}  // namespace sv
