#pragma once
// SDL handles owned by unique_ptr, each with the matching SDL release call.
#include <SDL.h>

#include <memory>

namespace sv::sdl {

struct SdlDeleter {
  void operator()(SDL_Window* p) const { SDL_DestroyWindow(p); }
  void operator()(SDL_Renderer* p) const { SDL_DestroyRenderer(p); }
  void operator()(SDL_Texture* p) const { SDL_DestroyTexture(p); }
  void operator()(SDL_Surface* p) const { SDL_FreeSurface(p); }
  void operator()(SDL_GameController* p) const { SDL_GameControllerClose(p); }
};

using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlDeleter>;
using ControllerPtr = std::unique_ptr<SDL_GameController, SdlDeleter>;

// SDL_free'd memory (e.g. SDL_GetPrefPath's answer, SDL_LoadWAV's buffer).
struct SdlFree {
  void operator()(void* p) const { SDL_free(p); }
};
template <class T>
using SdlMem = std::unique_ptr<T, SdlFree>;

}  // namespace sv::sdl
