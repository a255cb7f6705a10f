// The desktop camera, drawing order, button hit tests and frame pacing: the parts of the front
// end that are plain arithmetic.
#include "platform/sdl/drawing/view.h"

#include <gtest/gtest.h>

#include "platform/game.h"

namespace sv::sdl {
namespace {

// The scale is the smaller of width / 22.5 and height / 10.5, so one side fills the window and the
// other gets two equal bars. For 2520x588 both the height and the result give 56 pixels a unit,
// the picture is 22.5 * 56 = 1260 wide, and each side bar is (2520 - 1260) / 2 = 630.
TEST(Letterbox, FitsThePlayfieldWithoutStretching) {
  struct Case {
    int w, h;
    float x, y, scale;
  } cases[] = {
      {1260, 588, 0, 0, 56},     // the playfield's own shape: no bars
      {2520, 588, 630, 0, 56},   // too wide: bars left and right
      {1260, 1000, 0, 206, 56},  // too tall: bars top and bottom
      {2560, 1200, 0, (1200 - 10.5f * 2560 / 22.5f) / 2, 2560 / 22.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Letterbox b = Letterbox::fit(c.w, c.h);
    EXPECT_NEAR(b.scale, c.scale, 1e-3);
    EXPECT_NEAR(b.x, c.x, 1e-3);
    EXPECT_NEAR(b.y, c.y, 1e-3);
    EXPECT_NEAR(b.w / b.h, kViewWidth / kViewHeight, 1e-4);  // never stretched
    EXPECT_NEAR(b.x * 2 + b.w, static_cast<float>(c.w), 1e-2);
    EXPECT_NEAR(b.y * 2 + b.h, static_cast<float>(c.h), 1e-2);
  }
}

// World (0, 0) is the middle of the playfield and y is flipped: screen x = 1260 + 56 * x and
// screen y = 294 - 56 * y, which takes (1, 1) to (1316, 238). Going back through toWorld must
// return the starting point, since clicks travel that way.
TEST(Letterbox, MapsWorldCornersAndBack) {
  Letterbox b = Letterbox::fit(2520, 588);
  struct Case {
    Vec2 world, screen;
  } cases[] = {
      {{0, 0}, {1260, 294}},
      {{-11.25f, 5.25f}, {630, 0}},     // top left of the playfield
      {{11.25f, -5.25f}, {1890, 588}},  // bottom right
      {{1, 1}, {1316, 238}},            // y up in the world is up on screen
  };
  for (const Case& c : cases) {
    Vec2 s = b.toScreen(c.world);
    EXPECT_NEAR(s.x, c.screen.x, 1e-3);
    EXPECT_NEAR(s.y, c.screen.y, 1e-3);
    Vec2 back = b.toWorld(s);
    EXPECT_NEAR(back.x, c.world.x, 1e-4);
    EXPECT_NEAR(back.y, c.world.y, 1e-4);
  }
  EXPECT_FALSE(b.inside({100, 100}));  // in the bar
  EXPECT_TRUE(b.inside({700, 100}));
}

// The art is drawn into a target that is a whole multiple of its size, then copied once to the
// letterbox with nearest sampling. The smallest windows still expect a multiple of 1, so there the
// copy may have to shrink.
TEST(DrawTarget, WholeMultipleOfTheArtAndOneNearestCopyThatMatchesTheCamera) {
  struct Case {
    int w, h, multiple;
  } cases[] = {{1280, 600, 3}, {1920, 1080, 5}, {800, 600, 2}, {1440, 672, 4},
               {320, 150, 1},  {200, 100, 1},   {2520, 588, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const int m = targetMultiple(c.w, c.h);
    EXPECT_EQ(m, c.multiple);
    const PixelRect box = letterboxPixels(c.w, c.h);
    const int tw = kArtWidth * m, th = kArtHeight * m;
    // Each map has one entry per output pixel, holding the target pixel shown there; mappedSpan
    // turns it round into the half-open range of output pixels that show a given target pixel.
    const auto mx = nearestMap(tw, box.w), my = nearestMap(th, box.h);
    // Every target pixel shows when the copy grows it, and a whole factor copies evenly.
    if (box.w >= tw) {
      // An empty span would mean a column of the art vanished. This holds only when the copy does
      // not shrink, as a smaller box has too few pixels to show every column.
      for (int x = 0; x < tw; ++x) {
        EXPECT_LT(mappedSpan(mx, x, x + 1).first, mappedSpan(mx, x, x + 1).second);
      }
    }
    // At a factor of 2, for example, output pixels 0 and 1 show target pixel 0, and 2 and 3 show
    // target pixel 1.
    if (box.w % tw == 0) {
      for (int i = 0; i < box.w; ++i) ASSERT_EQ(mx[static_cast<size_t>(i)], i / (box.w / tw));
    }
    // A click lands on the world point whose target pixel the window shows there.
    const Letterbox lb = Letterbox::fit(c.w, c.h), tb = Letterbox::fit(tw, th);
    // The uneven strides sample points across the box without testing every pixel pair.
    for (int i = 0; i < box.w; i += 37)
      for (int j = 0; j < box.h; j += 29) {
        // The half pixel aims at pixel centres. The window's camera gives the world point and the
        // target's camera places it again; nearest sampling snaps to whole pixels, hence the
        // tolerance of one target pixel.
        const Vec2 world = lb.toWorld({box.x + i + 0.5f, box.y + j + 0.5f});
        const Vec2 t = tb.toScreen(world);
        EXPECT_NEAR(t.x, mx[static_cast<size_t>(i)] + 0.5f, 1.0f);
        EXPECT_NEAR(t.y, my[static_cast<size_t>(j)] + 0.5f, 1.0f);
      }
    // The bars and the playfield tile the output.
    long area = static_cast<long>(box.w) * box.h;
    for (const PixelRect& b : barRects(c.w, c.h)) area += static_cast<long>(b.w) * b.h;
    EXPECT_EQ(area, static_cast<long>(c.w) * c.h);
  }
}

// Boxes match by number and rectangle together, and duplicates count: two equal boxes becoming one
// still reports that box. A move reports both the old place and the new one, since both need
// repainting. A pure swap reports no box, only the reordered flag.
TEST(ChangedBoxes, WhatOnlyOneFrameDrawsAndOrderChanges) {
  const PixelRect a{0, 0, 10, 10}, b{20, 0, 10, 10}, c{40, 0, 10, 10}, moved{22, 0, 10, 10};
  struct Case {
    const char* what;
    std::vector<DrawnBox> before, now;
    std::vector<PixelRect> changed;
    bool reordered;
  } cases[] = {
      {"same", {{1, a}, {2, b}}, {{1, a}, {2, b}}, {}, false},
      {"moved", {{1, a}, {2, b}}, {{1, a}, {3, moved}}, {b, moved}, false},
      {"gone and new", {{1, a}, {2, b}}, {{2, b}, {4, c}}, {a, c}, false},
      {"twice the same", {{1, a}, {1, a}}, {{1, a}}, {a}, false},
      {"swapped", {{1, a}, {2, b}}, {{2, b}, {1, a}}, {}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    bool reordered = false;
    auto got = changedBoxes(k.before, k.now, reordered);
    auto less = [](const PixelRect& p, const PixelRect& q) { return p.x < q.x; };
    // The test leaves the order of the result open, so it is sorted by left edge, which differs
    // between the boxes of each case.
    std::sort(got.begin(), got.end(), less);
    EXPECT_EQ(got, k.changed);
    EXPECT_EQ(reordered, k.reordered);
  }
}

// Boxes are clipped to the area and grown to whole tiles. The box at (-3, 45) keeps x 0 to 6 and y
// 45 to 47, which touch the tiles at x 0 and 4 in row 44, giving {0, 44, 8, 4}. Joining near tiles
// may cover untouched ones: tiles 0 and 12 become one rectangle 16 wide.
TEST(DirtyRects, CoverEveryChangedPixelOnceInFewRectangles) {
  const int w = 64, h = 48, tile = 4;
  struct Case {
    const char* what;
    std::vector<PixelRect> boxes;
    std::vector<PixelRect> want;
  } cases[] = {
      {"nothing", {}, {}},
      {"one pixel: its tile", {{5, 6, 1, 1}}, {{4, 4, 4, 4}}},
      {"a box over tiles, clipped", {{-3, 45, 10, 10}}, {{0, 44, 8, 4}}},
      {"near ones join", {{0, 0, 1, 1}, {12, 0, 1, 1}}, {{0, 0, 16, 4}}},
      {"far ones stay apart", {{0, 0, 1, 1}, {40, 0, 1, 1}}, {{0, 0, 4, 4}, {40, 0, 4, 4}}},
      {"a column joins down", {{8, 0, 4, 12}}, {{8, 0, 4, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = dirtyRects(c.boxes, w, h, tile);
    EXPECT_EQ(got, c.want);
    // No pixel twice, every changed pixel once.
    std::vector<int> seen(w * h, 0);
    for (const PixelRect& r : got)
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) ++seen[static_cast<size_t>(y * w + x)];
    // A pixel outside the boxes may be covered once through rounding or joining, but an overlap
    // would paint it twice.
    for (int v : seen) ASSERT_LE(v, 1);
    for (const PixelRect& b : c.boxes)
      for (int y = std::max(0, b.y); y < std::min(h, b.y + b.h); ++y)
        for (int x = std::max(0, b.x); x < std::min(w, b.x + b.w); ++x)
          ASSERT_EQ(seen[static_cast<size_t>(y * w + x)], 1);
  }
}

// Many boxes, overlapping and near one another, on small tiles: still every changed pixel once
// and no other pixel twice, and every rectangle starts and ends on a touched tile.
TEST(DirtyRects, ManyBoxesOnSmallTiles) {
  const int w = 360, h = 168, tile = 3;
  std::vector<PixelRect> boxes;
  uint32_t seed = 12345;
  auto next = [&](int n) {
    // Unsigned arithmetic wraps by definition, so the fixed seed gives the same boxes on every
    // run. The shift drops the low bits, which repeat quickly in a generator of this kind.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  // Left edges run from -10 to 369 and top edges from -10 to 177, so some boxes hang over an edge
  // or lie wholly outside and must be clipped.
  for (int i = 0; i < 120; ++i)
    boxes.push_back({next(w + 20) - 10, next(h + 20) - 10, 1 + next(40), 1 + next(30)});
  const auto got = dirtyRects(boxes, w, h, tile);
  std::vector<int> seen(w * h, 0), touched(w * h, 0);
  // A touched tile is marked at its top left pixel: pixel (7, 5) with 3-pixel tiles marks (6, 3).
  for (const PixelRect& b : boxes)
    for (int y = std::max(0, b.y); y < std::min(h, b.y + b.h); ++y)
      for (int x = std::max(0, b.x); x < std::min(w, b.x + b.w); ++x)
        touched[static_cast<size_t>(y / tile * tile * w + x / tile * tile)] = 1;
  for (const PixelRect& r : got) {
    ASSERT_EQ(r.x % tile, 0);
    ASSERT_EQ(r.y % tile, 0);
    // Each tile row is checked at both ends, so a rectangle may bridge a gap inside but may not
    // stick out past what changed in that row.
    for (int y = r.y; y < r.y + r.h; y += tile) {
      EXPECT_TRUE(touched[static_cast<size_t>(y * w + r.x)]) << r.x << "," << y;
      EXPECT_TRUE(touched[static_cast<size_t>(y * w + (r.x + r.w - 1) / tile * tile)]);
    }
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) ++seen[static_cast<size_t>(y * w + x)];
  }
  for (int v : seen) ASSERT_LE(v, 1);
  for (const PixelRect& b : boxes)
    for (int y = std::max(0, b.y); y < std::min(h, b.y + b.h); ++y)
      for (int x = std::max(0, b.x); x < std::min(w, b.x + b.w); ++x)
        ASSERT_EQ(seen[static_cast<size_t>(y * w + x)], 1) << x << "," << y;
}

// The frame is clock * fps rounded down. Past the end it stays at the last one, or wraps when
// looping: 0.45 s at 10 fps is frame 4, and 4 % 3 = 1.
TEST(AnimFrame, LoopsOrHoldsTheLastFrame) {
  SpriteAnim a;
  EXPECT_EQ(animFrame(a), -1);  // no frames: the sprite's own picture
  a.frames = {Picture::named("f0"), Picture::named("f1"), Picture::named("f2")};
  a.fps = 10;
  struct Case {
    float clock;
    bool loop;
    int frame;
  } cases[] = {{0, false, 0},    {0.05f, false, 0}, {0.15f, false, 1}, {0.29f, false, 2},
               {5.0f, false, 2}, {0.31f, true, 0},  {0.45f, true, 1},  {1.0f, true, 1}};
  for (const Case& c : cases) {
    a.clock = c.clock;
    a.loop = c.loop;
    EXPECT_EQ(animFrame(a), c.frame) << "clock " << c.clock << (c.loop ? " looping" : "");
  }
}

// A cap of 0 means no cap, and a refresh of 0 falls back to 60. With vsync the lower of cap and
// refresh wins, so 240 on a 60 Hz display gives 60; without it the cap alone counts and gives 240.
TEST(PacedFrameRate, CapAndDisplayRefresh) {
  struct Case {
    int maxFps;
    bool vsync;
    int refresh, expected;
  } cases[] = {
      {0, true, 60, 60},  {0, true, 144, 144}, {0, false, 60, 60},
      {30, true, 60, 30}, {240, true, 60, 60}, {240, false, 60, 240},
      {0, true, 0, 60},   {0, false, 0, 60},   {144, false, 0, 144},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pacedFrameRate(c.maxFps, c.vsync, c.refresh), c.expected)
        << c.maxFps << " " << c.vsync << " " << c.refresh;
}

class SceneOrder : public ::testing::Test {
 protected:
  SceneOrder() { log.setEcho(false); }
  // Creation order breaks drawing ties, so the order in which a test calls this is part of its
  // setup.
  Object& at(const char* name, Vec3 pos, int spriteOrder = 0) {
    Object& o = game.createObject(name);
    o.localPosition = pos;
    o.sprite = Sprite{};
    o.sprite->order = spriteOrder;
    return o;
  }
  Object& button(const char* name, Vec3 pos, Vec2 size = {2, 1}) {
    Object& o = at(name, pos);
    o.button = Button{};
    o.button->size = size;
    return o;
  }
  // The game is built from the three members above it, so it must stay declared last: members are
  // constructed in this order and destroyed in reverse.
  Log log;
  Store store{log};
  Registry reg;
  Game game{reg, nullptr, log, store};
};

TEST_F(SceneOrder, FarFirstThenSpriteOrderThenCreation) {
  Object& nearer = at("nearer", {0, 0, 2});
  Object& first = at("first", {0, 0, 0});
  Object& second = at("second", {0, 0, 0});
  Object& raised = at("raised", {0, 0, 0}, 1);
  Object& far = at("far", {0, 0, -3}, 5);
  std::vector<Object*> v{&nearer, &first, &second, &raised, &far};
  // std::sort does not keep equal elements in order, so the key itself must tell "first" from
  // "second". Depth outranks sprite order: "far" at z -3 is drawn first despite its order of 5.
  std::sort(v.begin(), v.end(), [](Object* a, Object* b) { return drawKey(*a) < drawKey(*b); });
  std::vector<std::string> names;
  for (Object* o : v) names.push_back(o->name);
  EXPECT_EQ(names, (std::vector<std::string>{"far", "first", "second", "raised", "nearer"}));
}

// Areas are centred on the object: "back" spans x -2 to 2 and "front" 0 to 2. The parent's scale
// makes "scaled" 4 by 2 around x -6, so it spans -8 to -4; a negative scale must not turn the area
// inside out.
TEST_F(SceneOrder, ButtonHitsUseScaledAreaAndTheTopmostInteractableOne) {
  Object& back = button("back", {0, 0, 0}, {4, 2});
  Object& front = button("front", {1, 0, 1});
  Object& parent = game.createObject("parent");
  parent.localPosition = {-6, 0, 0};
  parent.localScale = {-2, 2, 1};  // mirrored and doubled: the area grows, stays centred
  Object& scaled = button("scaled", {0, 0, 0});
  scaled.setParent(&parent);
  const auto& objs = game.objects();

  struct Case {
    Vec2 at;
    const char* hit;
  } cases[] = {
      {{0.5f, 0}, "front"},  // both cover it: the nearer wins
      {{-1.5f, 0}, "back"},  // only the back one
      {{2.1f, 0}, nullptr},  // outside both
      {{-7.9f, 0.9f}, "scaled"}, {{-8.1f, 0}, nullptr},
  };
  for (const Case& c : cases) {
    Object* o = buttonAt(objs, c.at);
    // A miss is spelled "(none)" on both sides, so hits and misses compare as text and a failure
    // prints the name.
    EXPECT_EQ(o ? o->name : "(none)", c.hit ? c.hit : "(none)") << c.at.x << "," << c.at.y;
  }

  // The changes below build on one another: with "front" greyed the same point reaches "back", and
  // once that is hidden too nothing is left there.
  front.button->interactable = false;  // a greyed button lets the touch through
  EXPECT_EQ(buttonAt(objs, {0.5f, 0}), &back);
  back.setActive(false);  // a hidden one takes no touches
  EXPECT_EQ(buttonAt(objs, {0.5f, 0}), nullptr);
  // The child's own active flag is untouched here, so the hit test has to take its parent into
  // account.
  parent.setActive(false);  // nor does one under a hidden parent
  EXPECT_EQ(buttonAt(objs, {-6, 0}), nullptr);
}

}  // namespace
}  // namespace sv::sdl
