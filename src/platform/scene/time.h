#pragma once
// The frame clock: frame time scaled and unscaled, time since start, the global time scale,
// the target frame rate and a clamp on one frame's time.
#include <cstdint>

namespace sv {

struct Time {
  float deltaTime = 0;          // scaled and clamped
  float unscaledDeltaTime = 0;  // clamped
  double time = 0;              // scaled time since start
  double unscaledTime = 0;
  float timeScale = 1;        // 0 stops scaled time, tweens, physics and timed calls
  float maxDeltaTime = 0.1f;  // a long stall is dropped, not replayed
  int targetFrameRate = 60;
  uint64_t frame = 0;

  void advance(float rawDt) {
    if (rawDt < 0) rawDt = 0;
    if (rawDt > maxDeltaTime) rawDt = maxDeltaTime;
    unscaledDeltaTime = rawDt;
    deltaTime = rawDt * timeScale;
    time += deltaTime;
    unscaledTime += rawDt;
    ++frame;
  }
};

}  // namespace sv
