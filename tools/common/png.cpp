// The only file of the tools that writes PNG: it turns an Image into a PNG file with libpng.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/image.hpp"

namespace svtools {
namespace {

// libpng reports a failure by jumping back in here, so this owns nothing and changes nothing
// of its caller's but the file.
bool writeRows(png_structp png, png_infop info, std::FILE* f, png_uint_32 w, png_uint_32 h,
               png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

// Rows go in unfiltered: flat runs of a few colours, as pixel art is, pack smaller that way
// than with the per-row predictors, and the game unpacks them about twice as fast at start-up.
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
  const auto w = static_cast<png_uint_32>(img.w()), h = static_cast<png_uint_32>(img.h());
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = bytes.data() + static_cast<size_t>(y) * w * 4;
  const std::string name = file.string();
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot save " + name + ": cannot open it for writing");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info && writeRows(png, info, f, w, h, rows.data());
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (std::fclose(f) != 0) ok = false;
  if (!ok) throw std::runtime_error("cannot save " + name + ": writing the PNG failed");
}

}  // namespace svtools
