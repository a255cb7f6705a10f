// Drawing only what changed must give the very picture a full redraw gives, and a frame that
// shows nothing new must not be drawn at all.
#include "platform/sdl/drawing/renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "../../../support/temp_dir.h"
#include "../../../support/world.h"
#include "core/autopilot.h"
#include "platform/game.h"
#include "platform/sdl/drawing/offscreen.h"

namespace sv::sdl {
namespace {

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
  Object& under = sprite("alien1_a", {5, 2, 0});
  Object& over = sprite("alien2_0", {5, 2, 0.1f});
  // Pictures of one colour: a band scaled from one, and a square at the target's own pixels.
  Object& band = sprite("white", {0, -4.4f, -4});
  band.localScale = {92, 0.25f, 1};
  band.sprite->color = {0.25f, 0.5f, 0.75f, 1};
  Object& square = sprite("white", {-6, 3, 0.3f});
  Object& text = game.createObject("score");
  text.localPosition = {-8, 4.5f, 5};
  text.text = Text{.text = "SCORE 000000", .size = 0.5f, .align = Align::Left};
  EXPECT_TRUE(partial.renderer().draw(game));
  ASSERT_EQ(differing(), 0);
  EXPECT_FALSE(partial.renderer().draw(game)) << "nothing changed, yet it drew";
  // The band shows its tint, at the very centre of the screen's width.
  SDL_Surface* a = partial.surface();
  const Vec2 mid = Letterbox::fit(a->w, a->h).toScreen({0, -4.4f});
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(a->pixels) +
                                              static_cast<int>(mid.y) * a->pitch)[a->w / 2],
            0xFF4080BFu);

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
      {"a turned one moved by a tenth of a pixel of the target",
       [&] { spin.localPosition.x += 0.1f / 48; }},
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
      {"a band of one colour fading and moved",
       [&] {
         band.sprite->color.a = 0.5f;
         band.localPosition.y += 0.3f;
       }},
      {"a square of one colour tinted and faded",
       [&] {
         square.sprite->color = {1, 0.5f, 0.2f, 0.7f};
       }},
      {"a square of one colour grown",
       [&] {
         square.localScale = {2.5f, 1.5f, 1};
       }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    EXPECT_EQ(partial.renderer().draw(game), s.shows);
    EXPECT_EQ(differing(), 0);
  }
}

// A sprite larger than any scaled copy is made for is scaled by the renderer itself: it shows,
// across the screen, and a redraw of only what changed gives the same picture.
TEST_F(PartialDrawing, ShowsASpriteLargerThanAnyScaledCopy) {
  sprite("bg_stage", {0, 0, -10});
  Object& big = sprite("alien1_a", {0, 1, 0});
  big.localScale = {300, 2, 1};
  big.setActive(false);
  EXPECT_TRUE(partial.renderer().draw(game));
  ASSERT_EQ(differing(), 0);
  SDL_Surface* s = partial.surface();
  const auto* p = static_cast<const uint8_t*>(s->pixels);
  const std::vector<uint8_t> without(p, p + s->pitch * s->h);
  big.setActive(true);
  EXPECT_TRUE(partial.renderer().draw(game));
  EXPECT_EQ(differing(), 0);
  int changed = 0;
  for (size_t i = 0; i < without.size(); i += 4)
    changed += std::memcmp(p + i, without.data() + i, 4) != 0;
  EXPECT_GT(changed, 20000) << "the grown sprite is not there";
}

// Without the font's files text is drawn as plain boxes, by the renderer itself: they show, and
// a redraw of only what changed gives the picture a full redraw gives.
TEST(TextWithoutAFont, ShowsAsBoxesAndRedrawsInPartsAlike) {
  const auto gen = test::freshTestDir("sv_nofont_");
  std::filesystem::create_directories(gen);
  std::filesystem::create_directory_symlink(std::filesystem::path(SV_GEN_DIR) / "sprites",
                                            gen / "sprites");
  Log log;
  log.setEcho(false);
  Store store{log};
  Registry reg;
  Game game{reg, nullptr, log, store};
  Offscreen partial{log}, full{log};
  std::string err;
  ASSERT_TRUE(partial.open(gen, 1280, 600, err)) << err;
  ASSERT_TRUE(full.open(gen, 1280, 600, err)) << err;
  EXPECT_FALSE(partial.renderer().fontLoaded());
  Object& bg = game.createObject("bg");
  bg.localPosition = {0, 0, -10};
  bg.sprite = Sprite{};
  bg.sprite->picture = Picture::named("bg_stage");
  Object& text = game.createObject("score");
  text.text = Text{.text = "SCORE 000000", .size = 0.6f, .align = Align::Center};
  auto rows = [](Offscreen& o) {
    SDL_Surface* s = o.surface();
    std::vector<uint8_t> v;
    for (int y = 0; y < s->h; ++y) {
      const auto* r = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
      v.insert(v.end(), r, r + s->w * 4);
    }
    return v;
  };
  text.setActive(false);
  partial.draw(game);
  const auto without = rows(partial);
  text.setActive(true);
  EXPECT_TRUE(partial.renderer().draw(game));
  full.draw(game);
  EXPECT_EQ(rows(partial), rows(full));
  EXPECT_NE(rows(partial), without) << "no boxes drawn";
  text.text->text = "SCORE 001250";
  text.localPosition.x += 0.37f;
  EXPECT_TRUE(partial.renderer().draw(game));
  full.draw(game);
  EXPECT_EQ(rows(partial), rows(full));
  std::filesystem::remove_all(gen);
}

// The first stage as it is played, drawn one changed part at a time every game frame: every
// half second the picture is the one a full redraw gives (the formation sweeping and animating,
// shots, explosions, tinted aliens, the score counting up).
TEST(PartialDrawingOfAStage, MatchesAFullRedrawThroughThePlay) {
  test::World w;
  Log log;
  log.setEcho(false);
  Offscreen partial{log}, full{log};
  std::string err;
  ASSERT_TRUE(partial.open(SV_GEN_DIR, 1280, 600, err)) << err;
  ASSERT_TRUE(full.open(SV_GEN_DIR, 1280, 600, err)) << err;
  w.game->random().seed(7);
  ASSERT_TRUE(w.load("Stage1"));
  Autopilot pilot;
  int drawn = 0;
  for (int frame = 1; frame <= 1500; ++frame) {
    pilot.drive(*w.game);
    w.game->step(1.0f / 60);
    drawn += partial.renderer().draw(*w.game) ? 1 : 0;
    if (frame % 30 != 0) continue;
    full.draw(*w.game);
    SDL_Surface *a = partial.surface(), *b = full.surface();
    int differ = 0;
    for (int y = 0; y < a->h; ++y)
      differ += std::memcmp(static_cast<const uint8_t*>(a->pixels) + y * a->pitch,
                            static_cast<const uint8_t*>(b->pixels) + y * b->pitch,
                            static_cast<size_t>(a->w) * 4) != 0;
    ASSERT_EQ(differ, 0) << "rows differ at frame " << frame;
  }
  EXPECT_GT(drawn, 1000) << "the stage hardly moved: not the play this test is about";
}

// A turned sprite shows the unturned one's pixels turned about its centre: at a quarter turn
// either way and a half turn, mirrored or not. At 1080x504 the output is the target itself, and
// the sprite's centre sits on a pixel corner, so every pixel has an exact counterpart.
TEST(TurnedSprites, ShowTheUnturnedPixelsTurnedAboutTheCentre) {
  Log log;
  log.setEcho(false);
  Store store{log};
  Registry reg;
  Game game{reg, nullptr, log, store};
  Offscreen off{log};
  std::string err;
  ASSERT_TRUE(off.open(SV_GEN_DIR, 1080, 504, err)) << err;
  Object& ship = game.createObject("turned");
  ship.sprite = Sprite{};
  constexpr int cx = 540, cy = 252, r = 40;
  auto grab = [&] {
    off.draw(game);
    std::vector<uint32_t> px;
    SDL_Surface* s = off.surface();
    for (int y = cy - r; y < cy + r; ++y)
      for (int x = cx - r; x < cx + r; ++x)
        px.push_back(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                       y * s->pitch)[x] |
                     0xFF000000u);
    return px;
  };
  struct Case {
    const char* picture;
    int quarters;  // counter-clockwise, as the world turns
    bool mirrored;
  } cases[] = {
      // A ship is not the same upside down, an arrow not the same mirrored.
      {"ship0", 1, false},      {"ship0", 2, false},      {"button_left", 1, false},
      {"button_left", 1, true}, {"button_left", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " turned " + std::to_string(c.quarters * 90) +
                 (c.mirrored ? " mirrored" : ""));
    // The offset on the unturned picture shown at screen offset (ex, ey) from the centre.
    auto back = [&](float ex, float ey) {
      switch (c.quarters) {
        case 1:
          return std::pair{-ey, ex};
        case 2:
          return std::pair{-ex, -ey};
        default:
          return std::pair{ey, -ex};
      }
    };
    ship.sprite->picture = Picture::named(c.picture);
    ship.localScale = {c.mirrored ? -1.0f : 1.0f, 1, 1};
    ship.localEuler.z = 0;
    const auto flat = grab();
    ship.localEuler.z = static_cast<float>(c.quarters * 90);
    const auto turned = grab();
    int lit = 0;
    for (int j = 0; j < 2 * r; ++j)
      for (int i = 0; i < 2 * r; ++i) {
        auto [u, v] = back(static_cast<float>(i - r) + 0.5f, static_cast<float>(j - r) + 0.5f);
        const int fi = static_cast<int>(std::floor(u)) + r,
                  fj = static_cast<int>(std::floor(v)) + r;
        ASSERT_EQ(turned[static_cast<size_t>(j * 2 * r + i)],
                  flat[static_cast<size_t>(fj * 2 * r + fi)])
            << "pixel " << i - r << "," << j - r << " from the centre";
        lit += flat[static_cast<size_t>(j * 2 * r + i)] != 0xFF000000u;
      }
    EXPECT_GT(lit, 200) << "the ship should be there to turn";
  }
}

}  // namespace
}  // namespace sv::sdl
