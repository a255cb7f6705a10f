#pragma once
// The window's size as the display server has it. SDL keeps its own idea, which a fullscreen
// switch without a window manager changes although the window stays as it was.
#include <SDL.h>

namespace sv::sdl {

// False when the video driver cannot say (then SDL's idea is all there is).
bool realWindowSize(SDL_Window* window, int& w, int& h);

}  // namespace sv::sdl
