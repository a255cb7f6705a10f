/*
 * Asks the X server itself for a window's width and height, and returns false with w and h
 * untouched where that cannot be done.
 */
#include "platform/sdl/window/window_size.h"

#include <SDL_syswm.h>

namespace sv::sdl {

bool realWindowSize(SDL_Window* window, int& w, int& h) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL checks this version before filling info, so it is set first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  // SDL has the X library loaded already; ask it directly rather than link it ourselves.
  using GetAttributes = Status (*)(Display*, Window, XWindowAttributes*);
  // Looked up once; a failed lookup stays null, and later calls return false too.
  static GetAttributes get = [] {
    void* lib = SDL_LoadObject("libX11.so.6");
    return lib ? reinterpret_cast<GetAttributes>(SDL_LoadFunction(lib, "XGetWindowAttributes"))
               : nullptr;
  }();
  XWindowAttributes a{};
  if (!get || !get(info.info.x11.display, info.info.x11.window, &a) || a.width <= 0 ||
      a.height <= 0)
    return false;
  w = a.width;
  h = a.height;
  return true;
#else
  (void)window;
  (void)w;
  (void)h;
  return false;
#endif
}

}  // namespace sv::sdl
