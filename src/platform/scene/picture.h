#pragma once
// A picture is a name from the game's sprite set, interned to a small number so that
// comparing and assigning pictures every frame costs nothing.
#include <cstdint>
#include <string>
#include <string_view>

namespace sv {

class Picture {
 public:
  Picture() = default;
  static Picture named(std::string_view name);  // interns; "" gives the empty picture
  const std::string& name() const;
  int id() const { return id_; }
  bool empty() const { return id_ == 0; }
  friend bool operator==(Picture a, Picture b) { return a.id_ == b.id_; }

 private:
  explicit Picture(int id) : id_(id) {}
  int id_ = 0;
};

}  // namespace sv
