// The only file of the tools that writes PNG: it turns an Image into a PNG file with libpng.
#include <png.h>

#include <cstring>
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
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(img.w());
  png.height = static_cast<png_uint_32>(img.h());
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, file.string().c_str(), 0, bytes.data(), img.w() * 4,
                               nullptr)) {
    std::string why = png.message[0] ? png.message : "failed";
    png_image_free(&png);
    throw std::runtime_error("cannot save " + file.string() + ": " + why);
  }
}

}  // namespace svtools
