#include "platform/scene/picture.h"

#include <deque>
#include <unordered_map>

namespace sv {
namespace {
// The one table of picture names. Names are few (the game's sprite set), so it only grows.
struct Names {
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
  auto it = n.ids.find(std::string(name));
  if (it != n.ids.end()) return Picture(it->second);
  int id = static_cast<int>(n.byId.size());
  n.byId.emplace_back(name);
  n.ids.emplace(std::string(name), id);
  return Picture(id);
}

const std::string& Picture::name() const { return names().byId[static_cast<size_t>(id_)]; }

}  // namespace sv
