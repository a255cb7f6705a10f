#pragma once
// Where the game's slow work runs, so that no frame waits for it: the file writer's disk writes
// and the content's hash. One small interface with two forms:
//   - threads (the desktop): each job runs on a thread of its own, beside the game;
//   - same thread (a host with no threads to spare, such as a browser): the jobs run on the
//     game's thread, in the turns the host gives them by calling afterFrame() after each frame.
//
// A job is a turn: each call does the work that is due and says when it wants the next one (at a
// time, when woken, or never again). A turn must not wait: it returns instead.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sv {

class Background {
 public:
  using Clock = std::chrono::steady_clock;
  struct Next {
    enum Kind { kAt, kWhenWoken, kDone } kind = kWhenWoken;
    Clock::time_point at{};
    static Next after(Clock::time_point t) { return {kAt, t}; }
    static Next whenWoken() { return {kWhenWoken, {}}; }
    static Next done() { return {kDone, {}}; }
  };
  using Turn = std::function<Next()>;
  class Job;

  virtual ~Background() = default;
  // True when the jobs run beside the game (their turns may overlap the game's frames).
  virtual bool threaded() const = 0;
  // Starts a job; its first turn comes as soon as possible. The job lives until finish().
  virtual Job* start(Turn turn) = 0;
  // Gives the job a turn as soon as possible (it has work it did not have when it last said).
  virtual void wake(Job& job) = 0;
  // Wakes the job and returns once it said it is done (its owner told it to stop first). Same
  // thread: its last turns run here.
  virtual void finish(Job& job) = 0;
  // After each of the game's frames: the same-thread form runs the turns that have fallen due.
  virtual void afterFrame() = 0;
};

// A thread for each job. start() throws std::system_error when no thread can be made.
std::unique_ptr<Background> threadBackground();
// Every job on the caller's thread, in afterFrame() and finish().
std::unique_ptr<Background> sameThreadBackground();

// A value worked out in the background (the content's hash beside the window's start-up): get()
// waits for it, or works it out there and then when its turn has not come yet. When no thread
// can be made it is worked out at get().
class LaterValue {
 public:
  LaterValue(Background& where, std::function<std::string()> make);
  ~LaterValue();
  LaterValue(const LaterValue&) = delete;
  LaterValue& operator=(const LaterValue&) = delete;
  const std::string& get();

 private:
  Background* where_;
  Background::Job* job_ = nullptr;
  std::function<std::string()> make_;
  std::optional<std::string> value_;
};

}  // namespace sv
