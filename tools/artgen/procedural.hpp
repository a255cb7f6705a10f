// Pictures drawn by code rather than by hand.
#pragma once

#include <map>
#include <string>

#include "common/image.hpp"

namespace svtools {

// Adds the code-drawn pictures. Some are made from hand-drawn ones already in `pics`
// (the boss flash and damage from "boss", the logo from the "_logo_*" letters).
void add_procedural(const Palette& pal, std::map<std::string, Image>& pics);

}  // namespace svtools
