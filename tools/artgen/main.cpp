// Makes every picture of the game: hand-drawn grids from content/art/*.txt plus the ones
// drawn by code (explosions, backgrounds, panels, logo). Writes one PNG per picture and
// index.json with the sizes, and fails when a picture the game asks for is missing.
// With --icon it makes the desktop's icon set instead: one picture blown up by whole pixels.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

#include "artgen/grids.hpp"
#include "artgen/procedural.hpp"

namespace fs = std::filesystem;
using namespace svtools;

namespace {

std::map<std::string, Image> draw_all(const fs::path& art_dir) {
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
  return pics;
}

// The picture on a square of `size` pixels: scaled by the largest whole factor that leaves a
// margin of a sixteenth of the side, unless that makes it more than a quarter smaller than the
// factor that fills the square (small icons: a 16 px ship in a 32 px icon would look lost).
// Centred, the rest transparent.
Image icon_of(const Image& pic, int size) {
  const int room = size - size / 16;
  const int fill = std::max(1, std::min(size / pic.w(), size / pic.h()));
  const int margin = std::max(1, std::min(room / pic.w(), room / pic.h()));
  const int k = 4 * margin >= 3 * fill ? margin : fill;
  Image big = pic.scaled(k);
  Image out(size, size);
  out.blit(big, (size - big.w()) / 2, (size - big.h()) / 2);
  return out;
}

// sv_artgen --icon ART_DIR PICTURE OUT_DIR NAME SIZE...: OUT_DIR/SIZExSIZE/apps/NAME.png, the
// layout of an icon theme.
int make_icons(int argc, char** argv) {
  if (argc < 7) {
    std::cerr << "usage: sv_artgen --icon ART_DIR PICTURE OUT_DIR NAME SIZE...\n";
    return 2;
  }
  const auto pics = draw_all(argv[2]);
  auto it = pics.find(argv[3]);
  if (it == pics.end() || it->second.w() <= 0 || it->second.h() <= 0) {
    std::cerr << "sv_artgen: no picture named '" << argv[3] << "' for the icon\n";
    return 1;
  }
  for (int i = 6; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 8 || size > 1024) {
      std::cerr << "sv_artgen: icon size '" << argv[i] << "' is not a number from 8 to 1024\n";
      return 2;
    }
    const std::string px = std::to_string(size);
    const fs::path dir = fs::path(argv[4]) / (px + "x" + px) / "apps";
    fs::create_directories(dir);
    save_png(icon_of(it->second, size), dir / (std::string(argv[5]) + ".png"));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--icon") {
    try {
      return make_icons(argc, argv);
    } catch (const std::exception& e) {
      std::cerr << "sv_artgen: " << e.what() << '\n';
      return 1;
    }
  }
  if (argc != 5) {
    std::cerr << "usage: sv_artgen ART_DIR REQUIRED_LIST OUT_DIR STAMP\n";
    return 2;
  }
  try {
    const fs::path art_dir = argv[1], required_list = argv[2], out_dir = argv[3];
    auto pics = draw_all(art_dir);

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
