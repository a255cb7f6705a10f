/*
 * Draws a game into memory and saves it as a PNG. open() stacks a surface, an SDL software
 * renderer that paints into it and the Renderer on top, each needing the one before. draw() and
 * savePng() need a successful open(); renderToPng() runs the whole chain once.
 */
#include "platform/sdl/offscreen.h"

#include <SDL_image.h>

#include "platform/sdl/desktop.h"

namespace sv::sdl {

Offscreen::~Offscreen() {
  renderer_.reset();  // its textures belong to the SDL renderer
  sdl_.reset();       // which draws into the surface
  surface_.reset();
}

bool Offscreen::open(const std::filesystem::path& genDir, int w, int h, std::string& err) {
  renderer_.reset();
  sdl_.reset();
  surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!surface_) {
    err = std::string("cannot make a ") + std::to_string(w) + "x" + std::to_string(h) +
          " drawing surface: " + SDL_GetError();
    return false;
  }
  sdl_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
  if (!sdl_) {
    err = std::string("cannot make the software renderer: ") + SDL_GetError();
    return false;
  }
  renderer_ = std::make_unique<Renderer>(log_, sdl_.get(), genDir);
  return true;
}

void Offscreen::draw(const Game& game) {
  renderer_->draw(game);
  // SDL may queue its drawing commands; the flush puts them into the surface before savePng()
  // reads it.
  SDL_RenderFlush(sdl_.get());
}

bool savePng(SDL_Surface* s, const std::filesystem::path& file, std::string& err) {
  std::error_code ec;
  // An error here is not reported by itself: if the directory is still missing, the PNG write
  // fails and fills err.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (IMG_SavePNG(s, file.string().c_str()) != 0) {
    err = "cannot write " + file.string() + ": " + IMG_GetError();
    return false;
  }
  return true;
}

bool Offscreen::savePng(const std::filesystem::path& file, std::string& err) const {
  return sdl::savePng(surface_.get(), file, err);
}

bool renderToPng(Game& game, const std::filesystem::path& genDir, int w, int h,
                 const std::filesystem::path& out, std::string& err) {
  Offscreen off(game.log());
  if (!off.open(genDir, w, h, err)) return false;
  off.draw(game);
  return off.savePng(out, err);
}

}  // namespace sv::sdl
