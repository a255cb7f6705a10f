// Makes every picture of the game: hand-drawn grids from content/art/*.txt plus the ones
// drawn by code (explosions, backgrounds, panels, logo). Writes one PNG per picture and
// index.json with the sizes, and fails when a picture the game asks for is missing.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "artgen/grids.hpp"
#include "artgen/procedural.hpp"

namespace fs = std::filesystem;
using namespace svtools;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: sv_artgen ART_DIR REQUIRED_LIST OUT_DIR STAMP\n";
    return 2;
  }
  try {
    const fs::path art_dir = argv[1], required_list = argv[2], out_dir = argv[3];
    const Palette pal = Palette::load(art_dir / "palette.json");

    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(art_dir))
      if (f.path().extension() == ".txt") files.push_back(f.path());
    std::sort(files.begin(), files.end());

    std::map<std::string, Image> pics;
    for (const fs::path& f : files) load_grid_file(f, pal, pics);
    add_procedural(pal, pics);
    // Templates and helper pieces are not pictures of the game.
    std::erase_if(pics, [](const auto& kv) { return kv.first[0] == '_'; });

    std::vector<std::string> missing;
    std::istringstream req(read_text(required_list));
    for (std::string line; std::getline(req, line);) {
      std::istringstream names(line.substr(0, line.find('#')));
      for (std::string name; names >> name;)
        if (!pics.count(name)) missing.push_back(name);
    }
    if (!missing.empty()) {
      std::cerr << "sv_artgen: pictures the game needs are missing:";
      for (const auto& m : missing) std::cerr << ' ' << m;
      std::cerr << '\n';
      return 1;
    }

    fs::create_directories(out_dir);
    // Old pictures that no longer exist would be loaded by mistake; clear them out.
    for (const auto& f : fs::directory_iterator(out_dir))
      if (f.path().extension() == ".png" && !pics.count(f.path().stem().string()))
        fs::remove(f.path());

    nlohmann::ordered_json index = nlohmann::ordered_json::object();
    for (const auto& [name, img] : pics) {
      save_png(img, out_dir / (name + ".png"));
      index[name] = {{"w", img.w()}, {"h", img.h()}};
    }
    write_text(out_dir / "index.json", index.dump(1) + "\n");
    write_text(argv[4], std::to_string(pics.size()) + " pictures\n");
  } catch (const std::exception& e) {
    std::cerr << "sv_artgen: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
