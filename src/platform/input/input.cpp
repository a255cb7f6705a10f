#include "platform/input/input.h"

#include <array>

namespace sv {
namespace {
// The keys the rules and the on-screen buttons read; each is kept as it is held and fed.
constexpr const std::array<std::string_view, Input::kKeys>& kNames = gameKeys::held;
// The keys seen for one frame only: a press of one counts as the player touching the game (a
// demo ends on any key, a card is skipped by any key), and a screen may read it.
// clang-format off
constexpr std::array<std::string_view, 36> kOthers{
    gameKeys::Up, "b", "c", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "q", "r", "s", "t",
    "u", "v", "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    gameKeys::Tab, gameKeys::Backspace, gameKeys::Other};
// clang-format on
constexpr int kOtherBase = Input::kKeys;
static_assert(kOthers.size() <= 64);
}  // namespace

namespace {
// Behaviours ask for keys by name every frame: the length and the first letter rule out nearly
// every other name before any comparison of the whole.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && !a.empty() && a[0] == b[0] && a == b;
}
}  // namespace

int Input::keyIndex(std::string_view name) {
  if (name.empty()) return -1;
  for (size_t i = 0; i < kNames.size(); ++i)
    if (sameName(kNames[i], name)) return static_cast<int>(i);
  for (size_t i = 0; i < kOthers.size(); ++i)
    if (sameName(kOthers[i], name)) return kOtherBase + static_cast<int>(i);
  return -1;
}

int Input::keyCount() { return kOtherBase + static_cast<int>(kOthers.size()); }

std::string_view Input::keyName(int index) {
  if (index >= 0 && index < kOtherBase) return kNames[static_cast<size_t>(index)];
  if (index >= kOtherBase && index < keyCount())
    return kOthers[static_cast<size_t>(index - kOtherBase)];
  return "";
}

namespace {
uint64_t otherBit(int index) { return uint64_t{1} << (index - kOtherBase); }
}  // namespace

void Input::consume(std::string_view name) {
  int i = keyIndex(name);
  if (i >= kOtherBase)
    otherNow_ &= ~otherBit(i);
  else if (i >= 0)
    consumed_[static_cast<size_t>(i)] = true;
}

void Input::setKey(std::string_view name, bool down, bool synthetic) {
  int i = keyIndex(name);
  if (i >= kOtherBase) {
    if (down) tapKey(name, synthetic);
    return;
  }
  if (i < 0) return;
  next_[static_cast<size_t>(i)] = down;
  if (down) synthetic_[static_cast<size_t>(i)] = synthetic;
  if (down && !synthetic) ++outsidePresses_;
}

void Input::tapKey(std::string_view name, bool synthetic) {
  int i = keyIndex(name);
  if (i >= kOtherBase) {
    // The game's own driver never needs these; only the player's count.
    if (synthetic) return;
    otherNext_ |= otherBit(i);
    ++outsidePresses_;
    return;
  }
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
  if (i >= kOtherBase) return (otherNow_ & otherBit(i)) != 0;
  return i >= 0 && held_[static_cast<size_t>(i)] && !consumed_[static_cast<size_t>(i)];
}

bool Input::pressed(std::string_view name) const { return pressedAt(keyIndex(name)); }

bool Input::pressedAt(int i) const {
  if (i >= keyCount()) return false;
  if (i >= kOtherBase) return (otherNow_ & otherBit(i)) != 0;
  return i >= 0 && held_[static_cast<size_t>(i)] && !prev_[static_cast<size_t>(i)] &&
         !consumed_[static_cast<size_t>(i)];
}

bool Input::wentDown(std::string_view name) const {
  int i = keyIndex(name);
  if (i >= kOtherBase) return (otherSeen_ & otherBit(i)) != 0;
  return i >= 0 && held_[static_cast<size_t>(i)] && !prev_[static_cast<size_t>(i)];
}

const std::vector<Input::ButtonEvent>& Input::beginFrame() {
  physicalNow_.swap(physicalNext_);
  physicalNext_.clear();
  textNow_.swap(textNext_);
  textNext_.clear();
  prev_ = held_;
  any_ = pointerQueued_;
  keyPressed_ = false;
  pointerQueued_ = false;
  otherNow_ = otherSeen_ = otherNext_;
  otherNext_ = 0;
  if (otherNow_ != 0) any_ = keyPressed_ = true;
  for (size_t i = 0; i < held_.size(); ++i) {
    // A tap is down for exactly this frame, even if it was released before the frame began.
    held_[i] = next_[i] || tapped_[i];
    if (!held_[i]) consumed_[i] = false;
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
  if (otherNext_ != 0) bits |= 1u << kFeedOther;
  return bits;
}

void Input::setFeed(uint32_t bits) {
  for (size_t i = 0; i < kKeys; ++i) {
    next_[i] = bits & (1u << (kFeedNext + i));
    tapped_[i] = bits & (1u << (kFeedTapped + i));
    synthetic_[i] = bits & (1u << (kFeedSynthetic + i));
  }
  pointerQueued_ = bits & (1u << kFeedPointer);
  // Which of the other keys it was does not matter to any rule.
  otherNext_ = (bits & (1u << kFeedOther)) ? otherBit(keyIndex(gameKeys::Other)) : 0;
}

uint32_t Input::heldKeys() const {
  uint32_t bits = 0;
  for (size_t i = 0; i < kKeys; ++i) {
    if (held_[i]) bits |= 1u << i;
    if (consumed_[i]) bits |= 1u << (kKeys + i);
  }
  return bits;
}

void Input::setHeldKeys(uint32_t bits) {
  for (size_t i = 0; i < kKeys; ++i) {
    held_[i] = bits & (1u << i);
    consumed_[i] = bits & (1u << (kKeys + i));
  }
}

}  // namespace sv
