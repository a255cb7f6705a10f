#pragma once
// One game key can be held by several physical controls at once (the 'a' key, the left arrow,
// a gamepad's stick and d-pad). The key is down while any of them holds it, so letting go of one
// does not release a key another still holds. Free of SDL so the tests can check it.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/input/input.h"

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

// The combined controls fed to the game's input, one game frame at a time. In one frame the game
// can see a key go down, go up, or both (a tap: down for that frame); any more changes wait for
// the following frames, in order, so a quick second press, or a let go and press again, is
// never lost, however many changes arrive between two game frames. Call frameDone() after each
// game frame.
template <size_t N>
class KeyFeed {
 public:
  explicit KeyFeed(const std::array<std::string_view, N>& names) : names_(names) {}

  void set(Input& in, int key, uint32_t source, bool down) {
    if (!sources_.set(key, source, down)) return;
    const auto i = static_cast<size_t>(key);
    if (waiting_[i] == 0 && fits(i, down))
      deliver(in, i, down);
    else if (waiting_[i] < kMaxWaiting)
      ++waiting_[i];
  }
  bool down(int key) const { return sources_.down(key); }

  void frameDone(Input& in) {
    touched_.fill(false);
    fresh_.fill(false);
    for (size_t i = 0; i < N; ++i)
      while (waiting_[i] > 0 && fits(i, !given_[i])) {
        --waiting_[i];
        deliver(in, i, !given_[i]);
      }
  }

  // Lets go of every key (the window lost focus).
  void releaseAll(Input& in) {
    for (size_t i = 0; i < N; ++i)
      if (given_[i]) in.setKey(names_[i], false);
    sources_.clear();
    given_.fill(false);
    touched_.fill(false);
    fresh_.fill(false);
    waiting_.fill(0);
  }

 private:
  static constexpr uint8_t kMaxWaiting = 16;
  // A press needs a frame of its own; a let go may follow a press in the same frame.
  bool fits(size_t i, bool down) const { return down ? !touched_[i] : true; }
  void deliver(Input& in, size_t i, bool down) {
    if (!down && fresh_[i]) in.tapKey(names_[i]);
    fresh_[i] = down;
    touched_[i] = true;
    given_[i] = down;
    in.setKey(names_[i], down);
  }

  std::array<std::string_view, N> names_;
  KeySources<N> sources_;
  std::array<bool, N> given_{};       // what the game was last told: down or up
  std::array<bool, N> touched_{};     // changed since the last game frame
  std::array<bool, N> fresh_{};       // went down since the last game frame
  std::array<uint8_t, N> waiting_{};  // changes held back for the next frames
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
