#pragma once
// One game key can be held by several physical controls at once (the 'a' key, the left arrow,
// a gamepad's stick and d-pad). The key is down while any of them holds it, so letting go of one
// does not release a key another still holds. Free of SDL so the tests can check it.
#include <array>
#include <cstdint>

namespace sv::sdl {

enum KeySource : uint32_t {
  kSrcKey = 1u << 0,     // the main keyboard key
  kSrcAltKey = 1u << 1,  // the other keyboard key for the same name (e.g. an arrow)
  kSrcPadStick = 1u << 2,
  kSrcPadDpad = 1u << 3,
  kSrcPadButton = 1u << 4,
  kSrcPadOther = 1u << 5,
  kSrcBoundKey = 1u << 6,   // a key bound to an action under another name (e.g. "j" to fire)
  kSrcSystemKey = 1u << 7,  // the phone's back key
};

template <size_t N>
class KeySources {
 public:
  // Records one control; returns true when the key's combined state changed.
  bool set(int key, uint32_t source, bool down) {
    if (key < 0 || static_cast<size_t>(key) >= N) return false;
    uint32_t& m = mask_[static_cast<size_t>(key)];
    bool before = m != 0;
    m = down ? (m | source) : (m & ~source);
    return before != (m != 0);
  }
  bool down(int key) const {
    return key >= 0 && static_cast<size_t>(key) < N && mask_[static_cast<size_t>(key)] != 0;
  }
  void clear() { mask_.fill(0); }

 private:
  std::array<uint32_t, N> mask_{};
};

// A stick axis (-32768..32767) to left/right beyond a dead zone, with a little hysteresis so a
// stick resting near the edge of the zone does not chatter.
struct StickDirection {
  int dir = 0;  // -1 left, 0 centre, 1 right
  int update(int axis, int deadZone = 12000, int release = 9000) {
    if (axis <= -deadZone)
      dir = -1;
    else if (axis >= deadZone)
      dir = 1;
    else if (dir < 0 && axis > -release)
      dir = 0;
    else if (dir > 0 && axis < release)
      dir = 0;
    return dir;
  }
};

}  // namespace sv::sdl
