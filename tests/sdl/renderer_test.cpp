// Drawing only what changed must give the very picture a full redraw gives, and a frame that
// shows nothing new must not be drawn at all.
#include "platform/sdl/renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/game.h"
#include "platform/sdl/offscreen.h"

namespace sv::sdl {
namespace {

// Draws one game into two offscreen targets and compares them pixel by pixel. The `partial` target
// keeps its picture from draw to draw, while `full` is the reference the test trusts. Each check
// changes the scene, draws `partial` for its answer whether anything was drawn, then calls
// `differing()`, which redraws only the reference. The log, store and registry are declared before
// the game because it is built from them.
struct PartialDrawing : ::testing::Test {
  Log log;
  Store store{log};
  Registry reg;
  Game game{reg, nullptr, log, store};
  Offscreen partial{log}, full{log};

  void SetUp() override {
    log.setEcho(false);
    std::string err;
    ASSERT_TRUE(partial.open(SV_GEN_DIR, 1280, 600, err)) << err;
    ASSERT_TRUE(full.open(SV_GEN_DIR, 1280, 600, err)) << err;
    ASSERT_TRUE(partial.renderer().fontLoaded()) << "build the content first";
  }
  Object& sprite(const char* pic, Vec3 pos) {
    Object& o = game.createObject(pic);
    o.localPosition = pos;
    o.sprite = Sprite{};
    o.sprite->picture = Picture::named(pic);
    return o;
  }
  // Both pictures, byte for byte; returns how many pixels differ.
  int differing() {
    full.draw(game);
    SDL_Surface *a = partial.surface(), *b = full.surface();
    int n = 0;
    for (int y = 0; y < a->h; ++y) {
      // Rows are reached by the pitch, which counts bytes and may exceed the width times four, so
      // the offset is added before the cast to 32-bit pixels.
      auto* ra =
          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(a->pixels) + y * a->pitch);
      auto* rb =
          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(b->pixels) + y * b->pitch);
      for (int x = 0; x < a->w; ++x) n += ra[x] != rb[x];
    }
    return n;
  }
};

TEST_F(PartialDrawing, MatchesAFullRedrawThroughMovesFadesTurnsTextsAndRemovals) {
  Object& bg = sprite("bg_stage", {0, 0, -10});
  Object& alien = sprite("alien0_a", {-3, 1, 0});
  Object& spin = sprite("expl_green_1", {3, -1, 0.5f});
  Object& fade = sprite("ship0", {0, -4, 1});
  // These two share x and y and differ only in depth, 0 against 0.1. Raising `under` to 0.2 later
  // changes which one covers the other without moving either on the screen.
  Object& under = sprite("alien1_a", {5, 2, 0});
  Object& over = sprite("alien2_0", {5, 2, 0.1f});
  Object& text = game.createObject("score");
  text.localPosition = {-8, 4.5f, 5};
  text.text = Text{.text = "SCORE 000000", .size = 0.5f, .align = Align::Left};
  EXPECT_TRUE(partial.renderer().draw(game));
  ASSERT_EQ(differing(), 0);
  EXPECT_FALSE(partial.renderer().draw(game)) << "nothing changed, yet it drew";

  // The steps build on one another, so their order matters: `spin` is destroyed near the end and
  // no later step may touch it. With a pixel at 1/48 of a unit, the first move of 0.005 is about a
  // quarter of one.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool shows = true;  // whether it changes any pixel
  } steps[] = {
      {"less than a pixel of the target", [&] { alien.localPosition.x += 0.005f; }, false},
      {"a pixel of the target", [&] { alien.localPosition.x += 1 / 48.0f; }},
      {"a move by pixels",
       [&] {
         alien.localPosition.x += 0.4f;
         alien.localPosition.y -= 0.3f;
       }},
      {"a turn", [&] { spin.localEuler.z = 33; }},
      {"a fade", [&] { fade.sprite->color.a = 0.4f; }},
      {"a tint",
       [&] {
         alien.sprite->color = {1, 0.5f, 0.25f, 1};
       }},
      {"the background fading", [&] { bg.sprite->color.a = 0.6f; }},
      {"a grown sprite",
       [&] {
         fade.localScale = {1.5f, 1.5f, 1};
       }},
      {"a new text", [&] { text.text->text = "SCORE 000150"; }},
      {"a new object",
       [&] {
         sprite("bullet_player", {1, 0, 0.5f});
       }},
      {"one under the other now over it", [&] { under.localPosition.z = 0.2f; }},
      {"a removal",
       [&] {
         game.destroy(spin);
         game.step(0);
       }},
      {"a hidden one", [&] { over.setActive(false); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    // The partial target must be drawn before the comparison. For the step that shows nothing, no
    // drawing and no difference together prove that skipping the frame was right.
    EXPECT_EQ(partial.renderer().draw(game), s.shows);
    EXPECT_EQ(differing(), 0);
  }
}

}  // namespace
}  // namespace sv::sdl
