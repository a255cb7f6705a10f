// The float sine, cosine and power of two are the game's own, the same bits in every build, and
// they are the ones every part of the program calls, Box2D included.
#include <box2d/box2d.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

float fromBits(uint32_t b) { return std::bit_cast<float>(b); }
uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// Called through a pointer, so that no call is worked out by the compiler instead.
float (*volatile sinOf)(float) = &sinf;
float (*volatile cosOf)(float) = &cosf;
float (*volatile exp2Of)(float) = &exp2f;

TEST(FloatMaths, KnownValues) {
  struct Case {
    uint32_t x, sin, cos;
  };
  const Case cases[] = {
      {0x00000000, 0x00000000, 0x3f800000},  // 0: sin 0, cos 1
      {0x80000000, 0x80000000, 0x3f800000},  // -0 keeps its sign
      // sin is just below x here; the desktop's C library gives x itself
      {0x39e8976a, 0x39e89769, 0x3f7ffffe},
      {0xb9e8976a, 0xb9e89769, 0x3f7ffffe},
      {0x3fc90fdb, 0x3f800000, 0xb33bbd2e},  // the float nearest pi/2
      {0x40490fdb, 0xb3bbbd2e, 0xbf800000},  // ... and pi
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(bitsOf(sinOf(fromBits(c.x))), c.sin);
    EXPECT_EQ(bitsOf(cosOf(fromBits(c.x))), c.cos);
  }
  EXPECT_TRUE(std::isnan(sinOf(std::numeric_limits<float>::infinity())));
  EXPECT_TRUE(std::isnan(cosOf(std::numeric_limits<float>::quiet_NaN())));

  EXPECT_EQ(exp2Of(0.0f), 1.0f);  // the easing curves end exactly where they should
  EXPECT_EQ(exp2Of(3.0f), 8.0f);
  EXPECT_EQ(exp2Of(-10.0f), 1.0f / 1024);
  EXPECT_EQ(exp2Of(127.0f), std::ldexp(1.0f, 127));
  EXPECT_EQ(exp2Of(-149.0f), std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(exp2Of(128.0f), std::numeric_limits<float>::infinity());
  EXPECT_EQ(exp2Of(-200.0f), 0.0f);
  EXPECT_TRUE(std::isnan(exp2Of(std::numeric_limits<float>::quiet_NaN())));
}

// Within a float's last bit of the exact value (the double functions, rounded) everywhere the
// game's angles and easing curves go, and beyond.
TEST(FloatMaths, CloseToExactOverTheRange) {
  auto ulps = [](float a, float b) {
    return std::abs(static_cast<int64_t>(bitsOf(a)) - static_cast<int64_t>(bitsOf(b)));
  };
  int64_t worstSin = 0, worstCos = 0, worstExp2 = 0;
  for (int i = -500000; i <= 500000; ++i) {
    const float x = static_cast<float>(i) * 0.0007f;  // about -350 to 350 radians
    worstSin = std::max(worstSin, ulps(sinOf(x), static_cast<float>(std::sin(double{x}))));
    worstCos = std::max(worstCos, ulps(cosOf(x), static_cast<float>(std::cos(double{x}))));
    const float e = static_cast<float>(i) * 0.0003f;  // about -150 to 150
    worstExp2 = std::max(worstExp2, ulps(exp2Of(e), static_cast<float>(std::exp2(double{e}))));
  }
  EXPECT_LE(worstSin, 1);
  EXPECT_LE(worstCos, 1);
  EXPECT_LE(worstExp2, 1);
}

// The program's definitions are what a shared library's calls reach too (Box2D's, on the
// desktop), and Box2D's turned bodies use them.
TEST(FloatMaths, EveryLibraryCallsTheGamesOwn) {
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "sinf"), reinterpret_cast<void*>(&sinf));
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "cosf"), reinterpret_cast<void*>(&cosf));
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "sincosf"), reinterpret_cast<void*>(&sincosf));
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "exp2f"), reinterpret_cast<void*>(&exp2f));

  b2World world(b2Vec2(0, 0));
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.angle = fromBits(0x39e8976a);
  b2Body* body = world.CreateBody(&def);
  EXPECT_EQ(bitsOf(body->GetTransform().q.s), 0x39e89769u);
  body->SetTransform(b2Vec2(1, 2), fromBits(0x3fc90fdb));
  EXPECT_EQ(bitsOf(body->GetTransform().q.c), 0xb33bbd2eu);
}

}  // namespace
