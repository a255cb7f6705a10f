#pragma once
// PNG files to and from 32-bit ARGB surfaces, straight through libpng (our pictures are PNG only).
#include <filesystem>
#include <string>

#include "platform/sdl/drawing/handles.h"

namespace sv::sdl {

// Reads a PNG as 32-bit ARGB; on failure returns nullptr and why says what went wrong.
SurfacePtr loadPng(const std::filesystem::path& file, std::string& why);

// Writes a surface (any format SDL can convert) as PNG, making the folder first.
bool savePng(SDL_Surface* s, const std::filesystem::path& file, std::string& err);

}  // namespace sv::sdl
