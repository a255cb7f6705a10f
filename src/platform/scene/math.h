/*
 * Float vectors and a colour, passed by value: the arithmetic works component by component,
 * returns a new value and leaves its operands alone. Equality compares components exactly, with no
 * tolerance, so two positions reached by different sums may compare unequal.
 */
#pragma once
// Small value types shared by the whole engine.
#include <cmath>

namespace sv {

struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vec2 a, Vec2 b) = default;
  float dot(Vec2 o) const { return x * o.x + y * o.y; }
  float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(Vec3 a, Vec3 b) = default;
  Vec2 xy() const { return {x, y}; }
};

// Colour with opacity, each component 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(Color a, Color b) = default;
};

constexpr float kPi = 3.14159265358979323846f;
// Maps 180 to kPi and keeps the sign, so a negative angle turns the other way.
inline float degToRad(float d) { return d * kPi / 180.0f; }

}  // namespace sv
