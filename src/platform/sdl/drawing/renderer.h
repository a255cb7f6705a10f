#pragma once
// The drawing part owns the pictures on screen: the target and the letterboxed output, the
// software and accelerated paths, changed parts, row stretching, text and its font metrics,
// PNG files, offscreen drawing. The front end's first part: on the game only.
//
// Draws the running scene: every shown object's image, sprite, slider and text, far to near, into
// a picture at the art's own pixels times a whole number, then that picture once, scaled to the
// nearest pixel, into the letterboxed output. A frame that would draw what the last one drew is
// skipped; in software only the changed parts are drawn, a band of rows at a time, each band
// scaled into the output as soon as it is drawn (the output keeps the picture between frames).
#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/game.h"
#include "platform/sdl/drawing/font_metrics.h"
#include "platform/sdl/drawing/handles.h"
#include "platform/sdl/drawing/row_stretch.h"
#include "platform/sdl/drawing/view.h"

namespace sv::sdl {

// Where the drawing ends up: one of the three.
struct Output {
  SDL_Renderer* gpu = nullptr;     // a window's accelerated renderer
  SDL_Window* window = nullptr;    // a window drawn in software, through its surface
  SDL_Surface* surface = nullptr;  // a surface of our own (pictures without a window)
};

// The font's files (genDir/font/) as read: its metrics and its picture, or why they cannot be
// used. Reading them takes long enough at start-up to be done beside the display's.
struct FontFiles {
  FontMetrics metrics;
  SurfacePtr picture;
  std::string why;  // empty when both were read
};
FontFiles readFontFiles(const std::filesystem::path& genDir);

class Renderer {
 public:
  // Pictures come from genDir/sprites/NAME.png, the font from genDir/font/ (read here, or given
  // as read already).
  Renderer(Log& log, Output out, std::filesystem::path genDir);
  Renderer(Log& log, Output out, std::filesystem::path genDir, FontFiles font);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws the scene and composes the output, unless it would show exactly what it shows already;
  // force: all of it, always. Returns whether the output changed; present() then shows it.
  bool draw(const Game& game, bool force = false);
  void present();
  // The output was uncovered or resized: the next draw redraws all of it.
  void invalidate() { wholeOutput_ = true; }
  // The output's size in pixels, read afresh.
  void outputSize(int& w, int& h) const;
  // A window drawn in software whose surface is larger than the window really is: only this
  // much of it shows (0: all of it).
  void limitOutput(int w, int h) {
    limitW_ = w;
    limitH_ = h;
    wholeOutput_ = true;
  }
  // A copy of what the output shows (32-bit ARGB), as of the last draw.
  SurfacePtr capture() const;

  bool fontLoaded() const { return fontSurface_ != nullptr; }
  bool software() const { return out_.gpu == nullptr; }
  const Letterbox& view() const { return view_; }  // the output's, as of the last draw
  int multiple() const { return m_; }              // target pixels per art pixel
  // Loads a picture now (e.g. to warm the cache); returns false when its file is missing.
  bool preload(Picture p);

 private:
  struct Tex {
    SurfacePtr surface, greySurface;  // 32-bit ARGB; kept for scaled copies and greying
    TexturePtr tex, grey;  // accelerated: made with the picture; software: when first needed
    int w = 0, h = 0;
    bool loaded = false, missing = false, opaque = false;
    bool solid = false;  // every pixel the same
  };
  struct Item {
    DrawKey key;
    const Object* obj;
    friend bool operator<(const Item& a, const Item& b) { return a.key < b.key; }
  };
  // A picture or a line of text already scaled to its size in the target (software only).
  struct Scaled {
    SurfacePtr pixels;
    uint64_t used = 0;
    std::string text;    // for text entries: what it says (the key is only a hash)
    uint64_t check = 0;  // for text entries: its size, colour and alignment
    int dx = 0, dy = 0;  // for text entries: top left relative to the anchor, in pixels
    int w = 0, h = 0;
    bool cut = false;  // of part of a picture (a meter's fill)
  };
  // One copy (or, without a texture, one filled rectangle) into the target.
  struct Cmd {
    SDL_Texture* tex = nullptr;
    SDL_Rect src{};
    SDL_FRect dst{};  // target pixels
    float angle = 0;  // degrees clockwise
    uint8_t flip = 0, r = 255, g = 255, b = 255, a = 255;
    bool whole = false;  // dst is in whole pixels and src is the whole texture
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    uint64_t what = 0;  // what the texture shows, for the change signature
    // Software: a picture at exactly the target's multiple, drawn straight from its pixels
    // (no scaled copy kept; that is the big backgrounds and their fades).
    SDL_Surface* direct = nullptr;
    // Software: a picture or text already at its size in the target (dst is in whole pixels),
    // copied or blended by our own loops.
    SDL_Surface* pixels = nullptr;
    // Software: the picture's own pixels (32-bit ARGB), for turned and mirrored copies drawn by
    // our own loop; src is the part of it shown.
    SDL_Surface* art = nullptr;
    // Software: a picture of one colour, drawn as a rectangle of it (dst is in whole pixels),
    // blended as copyPixels blends; own: the alpha bits to add to it when blending.
    bool solid = false;
    Uint32 colour = 0, own = 0;
    // Whether our own loops draw it (else the renderer does).
    bool ours() const { return direct || pixels || art || solid; }
    // Whether it draws a picture (else it fills dst with its colour).
    bool picture() const { return tex || ours(); }
  };

  Tex& texture(Picture p);
  SDL_Surface* greySurface(Tex& t);
  SDL_Texture* plainTexture(Tex& t);
  SDL_Texture* greyTexture(Tex& t);
  // Whether the picture can be drawn on this path (it has its pixels, or its texture).
  bool drawable(const Tex& t) const;
  void useFont(FontFiles font);
  bool fitTarget(int outW, int outH);
  bool makeStrip(bool whole);
  // Software: SDL's own renderer, drawing into all of the target (made when first wanted).
  SDL_Renderer* softRenderer();
  // Software: a row of the target, inside the band drawn now.
  Uint32* targetRow(int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(strip_->pixels) +
                                     (y - stripY_) * strip_->pitch);
  }
  void touching(const PixelRect& p, std::vector<uint32_t>& out) const;
  void drawPart(const PixelRect& p, bool covered, const std::vector<uint32_t>& steps);
  void dropTextures();
  void drawObject(const Object& o);
  // The outline of the button that has the keyboard and gamepad focus.
  void drawFocus(const Object& o);
  // A picture centred at a world point, size in world units, rotation in degrees (world,
  // counter-clockwise), mirrored as asked; greyed draws it desaturated and darkened.
  void drawPicture(Picture p, Vec2 centre, Vec2 size, float rotation, bool mirrorX, bool mirrorY,
                   Color c, bool greyed);
  // The left cropW source columns of a picture into a target rectangle.
  void copyPicture(Picture p, Tex& t, SDL_FRect dst, int cropW, float rotation, bool mirrorX,
                   bool mirrorY, Color c, bool greyed);
  struct PicKey {
    int pic, w, h, cropW;
    uint32_t rgb;
    uint8_t flags;  // mirrored across (1), down (2), greyed (4), kForDirect
    friend bool operator==(const PicKey&, const PicKey&) = default;
  };
  struct PicKeyHash {
    size_t operator()(const PicKey& k) const;
  };
  // A tinted copy at the picture's own size, drawn straight from its pixels: 32-bit ARGB always.
  static constexpr uint8_t kForDirect = 8;
  SDL_Surface* scaledPicture(Tex& t, const PicKey& key);
  void drawSlider(const Object& o);
  void drawText(const Object& o, const Text& t);
  const Scaled* scaledText(const Text& t, float k, uint64_t& key);
  void trimCache();
  uint64_t describe();
  void run(const Cmd& c, const PixelRect& clip);
  void blendDirect(const Cmd& c, int x0, int x1, int y0, int y1);
  void copyPixels(const Cmd& c, const PixelRect& clip);
  void fillSolid(const Cmd& c, const PixelRect& clip);
  void sameLayout(Uint32& colour, Uint32& own);
  void turnPixels(const Cmd& c, const PixelRect& clip);
  void composeGpu();
  bool beginCompose(SDL_Surface* out);
  void composePart(SDL_Surface* out, const PixelRect& p);
  void endCompose(SDL_Surface* out, bool stretched);

  Log& log_;
  Output out_;
  std::filesystem::path genDir_;
  // The renderer that draws the scene: the window's (into target_), or in software SDL's own
  // one (into strip_ when it holds all of the target; none until something needs it). Software
  // renderers scale slowly: in software our own loops draw, a picture at the target's own
  // multiple straight from its pixels, one at any other size from a copy scaled once per size
  // and kept while it is drawn.
  SDL_Renderer* r_ = nullptr;
  RendererPtr soft_;
  TexturePtr target_;
  // Software: the target is never held whole (it would take more memory than all the rest of
  // the drawing), but drawn a band of kStripPixels at a time into strip_, its rows from stripY_.
  static constexpr int kStripPixels = 1 << 15;
  SurfacePtr strip_;
  int stripY_ = 0;
  bool wholeStrip_ = false;  // strip_ holds all of the target (soft_ draws into it)
  std::vector<DrawnBox> boxes_, shownBoxes_;  // what this frame draws, what the output shows
  Uint32 sceneFormat_ = SDL_PIXELFORMAT_ARGB8888;
  int m_ = 0, outW_ = 0, outH_ = 0, limitW_ = 0, limitH_ = 0;
  SDL_Surface* lastOut_ = nullptr;
  bool wholeOutput_ = true, trimPending_ = false;
  uint64_t lastSig_ = 0;
  std::string lastScene_;
  std::vector<SDL_Rect> updates_;  // software window: what present() sends
  std::vector<Uint32> widened_;    // software: a picture row widened to the target's multiple
  bool pending_ = false;
  RowStretch stretchX_, stretchY_;  // target pixels -> output pixels, across the letterbox

  std::vector<Tex> textures_;  // by Picture id
  SurfacePtr fontSurface_;
  TexturePtr fontTex_;
  FontMetrics font_;
  nlohmann::json index_;  // picture sizes, for placeholders of missing files
  bool indexRead_ = false;
  std::vector<Item> items_;
  std::vector<Cmd> cmds_;
  std::vector<uint32_t> partCmds_;  // the steps touching the part drawn now
  Letterbox view_, tview_;          // the output's and the target's
  std::unordered_map<PicKey, Scaled, PicKeyHash> scaledPictures_;
  std::unordered_map<uint64_t, Scaled> scaledTexts_;
  // Colours converted to the target's layout (by layout and colour), and their alpha bits.
  std::unordered_map<uint64_t, std::pair<Uint32, Uint32>> inLayout_;
  uint64_t frame_ = 0;
};

}  // namespace sv::sdl
