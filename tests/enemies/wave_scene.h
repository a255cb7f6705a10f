#pragma once
// Scene text for the enemy tests: the stage's bounds and markers at the places every stage
// uses, and a formation whose wave-manager fields and aliens each test fills in.
#include <string>

namespace sv::test {

// Bounds at x = -10.5 and 10.5, top 5.6 and floor -4.6 (a step down of 10.2 / 40 = 0.255), the
// entry marker at y = 3. With physics = true the side bounds are tall trigger boxes.
inline std::string markers(bool physics = false) {
  const std::string box =
      physics ? R"(, "body": {"type": "static"}, "collider": {"size": [1, 30], "trigger": true})"
              : "";
  return R"({"name": "Entry", "position": [0, 3, 0]},
    {"name": "L", "tag": "L_Bnd", "position": [-10.5, 0, 0])" +
         box + R"(},
    {"name": "R", "tag": "R_Bnd", "position": [10.5, 0, 0])" +
         box + R"(},
    {"name": "T", "tag": "T_Bnd", "position": [0, 5.6, 0]},
    {"name": "B", "tag": "Floor", "position": [0, -4.6, 0]})";
}

// A formation at `pos` whose wave manager has the bound markers plus `fields` (a JSON member
// list, may be empty), holding `aliens` (a JSON list of objects, may be empty), followed by
// `extra` objects of the scene.
inline std::string waveScene(const std::string& pos, const std::string& fields,
                             const std::string& aliens, const std::string& extra = "",
                             bool physics = false) {
  return R"({"scene": "T", "objects": [
    {"name": "Wave", "position": )" +
         pos + R"(, "behaviours": [{"type": "AlnWveMan",
      "l_Bnd": "L", "r_Bnd": "R", "t_Bnd": "T", "b_Bnd": "B")" +
         (fields.empty() ? "" : ", " + fields) + R"(}],
     "children": [)" +
         aliens + R"(]},
    )" + markers(physics) +
         (extra.empty() ? "" : ", " + extra) + "]}";
}

// `n` plain objects tagged Alien0, enough for counting.
inline std::string plainAliens(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ", ";
    s += R"({"name": "A)" + std::to_string(i) + R"(", "tag": "Alien0", "position": [)" +
         std::to_string(i) + ", 0, 0]}";
  }
  return s;
}

}  // namespace sv::test
