#pragma once
// Draws the running scene with any SDL renderer (a window's or an offscreen surface's): every
// shown object's image, sprite, slider and text, far to near, letterboxed into the output.
#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/game.h"
#include "platform/sdl/font_metrics.h"
#include "platform/sdl/handles.h"
#include "platform/sdl/view.h"

namespace sv::sdl {

class Renderer {
 public:
  // Pictures come from genDir/sprites/NAME.png, the font from genDir/font/. targetFormat is the
  // pixel layout drawn into (for software drawing, where matching it makes copies cheap).
  Renderer(Log& log, SDL_Renderer* target, std::filesystem::path genDir,
           Uint32 targetFormat = SDL_PIXELFORMAT_ARGB8888);
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Clears the output to black and draws the scene. Does not present.
  void draw(const Game& game);

  bool fontLoaded() const { return fontSurface_ != nullptr; }
  const Letterbox& view() const { return view_; }  // as of the last draw
  SDL_Renderer* target() const { return r_; }
  // Loads a picture now (e.g. to warm the cache); returns false when its file is missing.
  bool preload(Picture p);

 private:
  struct Tex {
    SurfacePtr surface, greySurface;  // 32-bit ARGB; kept for scaled copies and greying
    TexturePtr tex, grey;
    int w = 0, h = 0;
    bool loaded = false, missing = false, opaque = false;
  };
  struct Item {
    DrawKey key;
    const Object* obj;
    friend bool operator<(const Item& a, const Item& b) { return a.key < b.key; }
  };
  // A picture or a line of text already scaled to its size on screen (software drawing only).
  struct Scaled {
    TexturePtr tex;
    uint64_t used = 0;
    std::string text;    // for text entries: what it says (the key is only a hash)
    uint64_t check = 0;  // for text entries: its size, colour and alignment
    int dx = 0, dy = 0;  // for text entries: top left relative to the anchor, in pixels
    int w = 0, h = 0;
  };

  Tex& texture(Picture p);
  SDL_Surface* greySurface(Tex& t);
  SDL_Texture* greyTexture(Tex& t);
  void loadFont();
  void drawObject(const Object& o);
  // A picture centred at a world point, size in world units, rotation in degrees (world,
  // counter-clockwise), mirrored as asked; greyed draws it desaturated and darkened.
  void drawPicture(Picture p, Vec2 centre, Vec2 size, float rotation, bool mirrorX, bool mirrorY,
                   Color c, bool greyed);
  // The left cropW source columns of a picture into an output rectangle.
  void copyPicture(Picture p, Tex& t, SDL_FRect dst, int cropW, float rotation, bool mirrorX,
                   bool mirrorY, Color c, bool greyed);
  struct PicKey {
    int pic, w, h, cropW;
    uint32_t rgb;
    uint8_t flags;
    friend bool operator==(const PicKey&, const PicKey&) = default;
  };
  struct PicKeyHash {
    size_t operator()(const PicKey& k) const;
  };
  SDL_Texture* scaledPicture(Tex& t, const PicKey& key);
  void drawSlider(const Object& o);
  void drawText(const Object& o, const Text& t);
  const Scaled* scaledText(const Text& t, float k);
  void trimCache();

  Log& log_;
  SDL_Renderer* r_;
  std::filesystem::path genDir_;
  // Software renderers scale slowly, so there every picture is scaled once per size and kept.
  bool prescale_ = false;
  Uint32 targetFormat_;
  std::vector<Tex> textures_;  // by Picture id
  SurfacePtr fontSurface_;
  TexturePtr fontTex_;
  FontMetrics font_;
  nlohmann::json index_;  // picture sizes, for placeholders of missing files
  bool indexRead_ = false;
  std::vector<Item> items_;
  Letterbox view_;
  std::unordered_map<PicKey, Scaled, PicKeyHash> scaledPictures_;
  std::unordered_map<uint64_t, Scaled> scaledTexts_;
  uint64_t frame_ = 0;
  float cachedScale_ = 0;
};

}  // namespace sv::sdl
