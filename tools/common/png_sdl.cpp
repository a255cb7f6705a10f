// The only file of the tools that talks to SDL: it turns an Image into a PNG file.
#include <SDL.h>
#include <SDL_image.h>

#include <stdexcept>

#include "common/image.hpp"

namespace svtools {

void save_png(const Image& img, const std::filesystem::path& file) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::vector<std::uint8_t> bytes;
  bytes.reserve(img.pixels().size() * 4);
  for (const Rgba& p : img.pixels()) {
    bytes.push_back(p.r);
    bytes.push_back(p.g);
    bytes.push_back(p.b);
    bytes.push_back(p.a);
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(bytes.data(), img.w(), img.h(), 32,
                                                            img.w() * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) throw std::runtime_error(std::string("surface: ") + SDL_GetError());
  const int rc = IMG_SavePNG(surface, file.string().c_str());
  SDL_FreeSurface(surface);
  if (rc != 0) throw std::runtime_error("cannot save " + file.string() + ": " + IMG_GetError());
}

}  // namespace svtools
