/*
 * Draws the game's scene into a surface in memory and saves it as a PNG. open() makes the surface
 * and then a renderer on top of it, and has to succeed before draw(), which needs that renderer.
 */
#include "platform/sdl/drawing/offscreen.h"

namespace sv::sdl {

Offscreen::~Offscreen() {
  renderer_.reset();  // it draws into the surface
  surface_.reset();
}

bool Offscreen::open(const std::filesystem::path& genDir, int w, int h, std::string& err) {
  // The old renderer draws into the old surface, so it has to go before that surface is replaced.
  renderer_.reset();
  surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!surface_) {
    err = std::string("cannot make a ") + std::to_string(w) + "x" + std::to_string(h) +
          " drawing surface: " + SDL_GetError();
    return false;
  }
  renderer_ = std::make_unique<Renderer>(log_, Output{.surface = surface_.get()}, genDir);
  return true;
}

void Offscreen::draw(const Game& game, bool changed) { renderer_->draw(game, !changed); }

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
