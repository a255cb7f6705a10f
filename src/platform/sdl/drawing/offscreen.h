#pragma once
// Drawing without a window: the software renderer on a 32-bit surface. Needs no display.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/game.h"
#include "platform/sdl/drawing/handles.h"
#include "platform/sdl/drawing/png.h"
#include "platform/sdl/drawing/renderer.h"

namespace sv::sdl {

class Offscreen {
 public:
  explicit Offscreen(Log& log) : log_(log) {}
  ~Offscreen();
  Offscreen(const Offscreen&) = delete;
  Offscreen& operator=(const Offscreen&) = delete;

  bool open(const std::filesystem::path& genDir, int w, int h, std::string& err);
  // Draws the whole picture afresh; changed: only when what it shows changed.
  void draw(const Game& game, bool changed = false);
  bool savePng(const std::filesystem::path& file, std::string& err) const;
  Renderer& renderer() { return *renderer_; }
  SDL_Surface* surface() const { return surface_.get(); }

 private:
  Log& log_;
  SurfacePtr surface_;
  std::unique_ptr<Renderer> renderer_;
};

// Headless: draws the current scene with the software renderer offscreen and saves a PNG.
// Needs no display.
bool renderToPng(Game& game, const std::filesystem::path& genDir, int w, int h,
                 const std::filesystem::path& out, std::string& err);

}  // namespace sv::sdl
