// Pictures drawn by hand as text grids, one character per palette colour.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/image.hpp"

namespace svtools {

// Reads every entry of one grid file and adds the finished pictures to `out`.
// Entries whose name starts with '_' are templates: usable with from=, never written.
//
//   @name [sym | sym=odd] [from=other] [mirror=other] [map=1a2b...]
//   rows...
//
// sym: the rows are the left half, mirrored to the right (odd: the last column is the middle).
// from: take the rows of another entry; map: recolour characters (pairs "from to").
void load_grid_file(const std::filesystem::path& file, const Palette& pal,
                    std::map<std::string, Image>& out);

}  // namespace svtools
