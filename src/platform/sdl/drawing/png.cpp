/*
 * Both directions go through libpng's simplified API, where one png_image carries the size, pixel
 * format and error text between calls. The pixels have no buffer of their own: libpng decodes
 * into, and encodes from, the memory of an ARGB8888 surface.
 */
#include "platform/sdl/drawing/png.h"

#include <png.h>

#include <cstring>

namespace sv::sdl {

SurfacePtr loadPng(const std::filesystem::path& file, std::string& why) {
  png_image img;
  // libpng needs the struct zeroed and its version set before the first call.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, file.string().c_str())) {
    why = img.message[0] ? img.message : "not a PNG file";
    png_image_free(&img);
    return nullptr;
  }
  // B, G, R, A in memory is SDL's ARGB8888 on a little-endian machine, A, R, G, B on a big one.
  img.format = SDL_BYTEORDER == SDL_LIL_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
  // The header has been read by now, so width and height are known, but no pixels are decoded yet.
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(
      0, static_cast<int>(img.width), static_cast<int>(img.height), 32, SDL_PIXELFORMAT_ARGB8888));
  if (!s) {
    why = std::string("no memory for the picture: ") + SDL_GetError();
    // The read is still open here, so its state must be released by hand.
    png_image_free(&img);
    return nullptr;
  }
  // The stride counts components, one byte each here, so SDL's byte pitch fits as it is: 10 pixels
  // take at least 40.
  if (!png_image_finish_read(&img, nullptr, s->pixels, s->pitch, nullptr)) {
    why = img.message[0] ? img.message : "damaged PNG data";
    png_image_free(&img);
    return nullptr;
  }
  return s;
}

bool savePng(SDL_Surface* s, const std::filesystem::path& file, std::string& err) {
  std::error_code ec;
  // ec goes unread: if the folder cannot be made, the write below fails and fills err.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  SurfacePtr argb(SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) {
    err = "cannot write " + file.string() + ": " + SDL_GetError();
    return false;
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(argb->w);
  img.height = static_cast<png_uint_32>(argb->h);
  img.format = SDL_BYTEORDER == SDL_LIL_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
  if (!png_image_write_to_file(&img, file.string().c_str(), 0, argb->pixels, argb->pitch,
                               nullptr)) {
    err = "cannot write " + file.string() + ": " + (img.message[0] ? img.message : "failed");
    png_image_free(&img);
    return false;
  }
  return true;
}

}  // namespace sv::sdl
