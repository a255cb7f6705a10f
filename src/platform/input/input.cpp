#include "platform/input/input.h"

#include <array>

namespace sv {
namespace {
constexpr std::array<std::string_view, 10> kNames{"a",    "d",     "space", "e",    "escape",
                                                  "left", "right", "up",    "down", "return"};
}

int Input::keyIndex(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<int>(i);
  return -1;
}

void Input::setKey(std::string_view name, bool down, bool synthetic) {
  int i = keyIndex(name);
  if (i < 0) return;
  next_[static_cast<size_t>(i)] = down;
  if (down) synthetic_[static_cast<size_t>(i)] = synthetic;
  if (down && !synthetic) ++outsidePresses_;
}

void Input::tapKey(std::string_view name, bool synthetic) {
  int i = keyIndex(name);
  if (i < 0) return;
  tapped_[static_cast<size_t>(i)] = true;
  synthetic_[static_cast<size_t>(i)] = synthetic;
  if (!synthetic) ++outsidePresses_;
}

void Input::releaseSynthetic() {
  for (size_t i = 0; i < next_.size(); ++i)
    if (synthetic_[i]) {
      next_[i] = false;
      tapped_[i] = false;
    }
}

void Input::pressButton(Object& button) {
  queued_.push_back({ObjRef(&button), true});
  ++outsidePresses_;
}
void Input::releaseButton(Object& button) { queued_.push_back({ObjRef(&button), false}); }
void Input::pointer(bool down) {
  if (!down) return;
  pointerQueued_ = true;
  ++outsidePresses_;
}

bool Input::held(std::string_view name) const {
  int i = keyIndex(name);
  return i >= 0 && held_[static_cast<size_t>(i)];
}

bool Input::pressed(std::string_view name) const {
  int i = keyIndex(name);
  return i >= 0 && held_[static_cast<size_t>(i)] && !prev_[static_cast<size_t>(i)];
}

const std::vector<Input::ButtonEvent>& Input::beginFrame() {
  prev_ = held_;
  any_ = pointerQueued_;
  keyPressed_ = false;
  pointerQueued_ = false;
  for (size_t i = 0; i < held_.size(); ++i) {
    // A tap is down for exactly this frame, even if it was released before the frame began.
    held_[i] = next_[i] || tapped_[i];
    if (held_[i] && !prev_[i]) {
      keyPressed_ = true;
      if (!synthetic_[i]) any_ = true;
    }
    if (tapped_[i] && !next_[i]) {
      tapped_[i] = false;
      // Seen as pressed now, released the next frame: prev_ is reset so the edge shows.
      prev_[i] = false;
    }
  }
  current_.swap(queued_);
  queued_.clear();
  for (auto& e : current_)
    if (e.press) any_ = true;
  return current_;
}

}  // namespace sv

namespace sv {

uint32_t Input::feed() const {
  uint32_t bits = 0;
  for (size_t i = 0; i < kKeys; ++i) {
    if (next_[i]) bits |= 1u << (kFeedNext + i);
    if (tapped_[i]) bits |= 1u << (kFeedTapped + i);
    if (synthetic_[i]) bits |= 1u << (kFeedSynthetic + i);
  }
  if (pointerQueued_) bits |= 1u << kFeedPointer;
  return bits;
}

void Input::setFeed(uint32_t bits) {
  for (size_t i = 0; i < kKeys; ++i) {
    next_[i] = bits & (1u << (kFeedNext + i));
    tapped_[i] = bits & (1u << (kFeedTapped + i));
    synthetic_[i] = bits & (1u << (kFeedSynthetic + i));
  }
  pointerQueued_ = bits & (1u << kFeedPointer);
}

uint32_t Input::heldKeys() const {
  uint32_t bits = 0;
  for (size_t i = 0; i < kKeys; ++i)
    if (held_[i]) bits |= 1u << i;
  return bits;
}

void Input::setHeldKeys(uint32_t bits) {
  for (size_t i = 0; i < kKeys; ++i) held_[i] = bits & (1u << i);
}

}  // namespace sv
