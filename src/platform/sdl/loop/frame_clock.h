#pragma once
// The game's fixed frames on a real clock, free of SDL so the tests can drive it with a clock of
// their own. The game's rules count frames, and are tuned for 60 of them a second; the window
// draws at whatever rate the display gives. Each drawn frame runs the game frames that fell due
// since the last one: none, one or several. After a stall only a little is caught up and the
// rest is dropped, unless the game waited paused through it (owe()). Input events wait in a queue
// with the time they arrived and are handed to the game frame they belong to, so a press is seen
// once, however many game frames a drawn frame runs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace sv::sdl {

using Nanos = std::chrono::nanoseconds;

class FrameClock {
 public:
  static constexpr int kGameRate = 60;  // game frames per second of real time

  // rate: game frames a second; maxCatchUp: the most game time one drawn frame may run.
  explicit FrameClock(int rate = kGameRate, Nanos maxCatchUp = std::chrono::milliseconds(100))
      : rate_(rate > 0 ? rate : kGameRate),
        maxFrames_(std::max<int64_t>(1, maxCatchUp.count() * rate_ / kSecond)) {}

  int rate() const { return static_cast<int>(rate_); }
  float frameTime() const { return 1.0f / static_cast<float>(rate_); }
  int maxFramesPerDraw() const { return static_cast<int>(maxFrames_); }

  // Starts afresh: the first game frame is due at once, the next one a period later.
  void reset(Nanos now) {
    origin_ = now;
    run_ = 0;
  }

  // The game frames due by now, counted as run. When more are due than the catch-up allows
  // (a stall: a slow disk, a window drag), the oldest are dropped and the clock moves on.
  int advance(Nanos now) {
    const int64_t due = dueBy(now);
    int64_t n = due - run_;
    if (n <= 0) {
      batchStart_ = run_;
      owing_ = false;
      return 0;
    }
    if (owing_) {
      // Owed frames are all run, a minute's worth a turn, and none is dropped.
      owing_ = n > kOwedPerTurn;
      n = std::min<int64_t>(n, kOwedPerTurn);
    } else if (n > maxFrames_) {
      // Rebase so that the frames kept end where the due ones would have.
      dropped_ += static_cast<uint64_t>(n - maxFrames_);
      origin_ = dueTime(due - maxFrames_ + 1);
      run_ = 0;
      n = maxFrames_;
    }
    batchStart_ = run_;
    run_ += n;
    total_ += static_cast<uint64_t>(n);
    return static_cast<int>(n);
  }

  // The game waited, paused, through a gap in the turns (a browser gives a hidden page no
  // animation frames at all): the frames due from here on are owed, not dropped, and run at
  // most kOwedPerTurn a turn until the clock is caught up. A run's frames then keep time with
  // the clock, as they do in a window that goes on drawing while the game waits paused.
  static constexpr int kOwedPerTurn = 3600;  // a paused frame costs a few microseconds
  void owe() { owing_ = true; }
  // After advance(): frames are still owed, the last one run lies in the past.
  bool owing() const { return owing_; }

  // When the i-th game frame (from 0) of the last advance() fell due.
  Nanos due(int i) const { return dueTime(batchStart_ + i + 1); }

  // How far now lies from the last game frame towards the next one, 0 to 1: drawing blends the
  // last two game frames by it.
  float alpha(Nanos now) const {
    if (run_ == 0) return 1;
    const double a = static_cast<double>((now - dueTime(run_)).count()) *
                     static_cast<double>(rate_) / static_cast<double>(kSecond);
    return a <= 0 ? 0.0f : a >= 1 ? 1.0f : static_cast<float>(a);
  }

  uint64_t frames() const { return total_; }     // game frames run since this clock was made
  uint64_t dropped() const { return dropped_; }  // game frames skipped after stalls

 private:
  static constexpr int64_t kSecond = 1'000'000'000;
  // Frame k (from 1) of the current run is due k-1 periods after the origin, in whole
  // nanoseconds from an exact product, so nothing drifts however long the game runs.
  Nanos dueTime(int64_t k) const { return origin_ + Nanos((k - 1) * kSecond / rate_); }
  int64_t dueBy(Nanos now) const {
    if (now < origin_) return 0;
    return (now - origin_).count() * rate_ / kSecond + 1;
  }

  int64_t rate_;
  int64_t maxFrames_;
  Nanos origin_{0};
  int64_t run_ = 0;  // frames run since the origin
  int64_t batchStart_ = 0;
  uint64_t total_ = 0;
  uint64_t dropped_ = 0;
  bool owing_ = false;
};

// Input events waiting for their game frame. Before each game frame of a drawn frame, the
// events that arrived by the time that frame fell due are applied; the last game frame takes
// all the rest. With no game frame due, the events wait for the next drawn frame.
template <class Event>
class FrameInput {
 public:
  void push(Nanos stamp, const Event& e) { queue_.push_back({stamp, e}); }
  bool empty() const { return head_ == queue_.size(); }
  void clear() {
    queue_.clear();
    head_ = 0;
  }

  // Runs the game frames due by now: apply(event) for the events of each, then frame().
  // Returns how many ran. While the clock owes frames, events newer than the last frame run
  // wait for the frames of their time.
  template <class Apply, class Frame>
  int run(FrameClock& clock, Nanos now, Apply&& apply, Frame&& frame) {
    const int n = clock.advance(now);
    for (int i = 0; i < n; ++i) {
      const bool last = i + 1 == n && !clock.owing();
      const Nanos until = clock.due(i);
      while (head_ < queue_.size() && (last || queue_[head_].stamp <= until))
        apply(queue_[head_++].event);
      if (!frame()) {  // the game is ending: the remaining frames do not run
        clear();
        return i + 1;
      }
    }
    if (empty()) clear();
    return n;
  }

 private:
  struct Stamped {
    Nanos stamp;
    Event event;
  };
  std::vector<Stamped> queue_;
  size_t head_ = 0;
};

}  // namespace sv::sdl
