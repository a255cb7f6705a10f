#include "platform/store/background.h"

#include <locale.h>

#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace sv {

class Background::Job {
 public:
  explicit Job(Turn t) : turn(std::move(t)) {}
  Turn turn;
  std::mutex m;
  std::condition_variable cv;
  bool woken = true;  // the first turn comes at once
  bool done = false;
  Next next = Next::whenWoken();  // the same-thread form's plan
  std::thread thread;
};

namespace {

// A job reads and writes numbers (scenes, saved files, the board's answers) the way the files
// hold them, in the "C" locale, whatever a library sets the whole process's locale to meanwhile:
// the display's start-up switches it to the player's own for a moment (X's input method opens
// in it), and in a locale with a decimal comma a scene read then would take "1.5" for 1.
void useCLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (c) uselocale(c);
}

class ThreadBackground final : public Background {
 public:
  ~ThreadBackground() override {
    while (!jobs_.empty()) finish(jobs_.front());
  }
  bool threaded() const override { return true; }

  Job* start(Turn turn) override {
    Job& j = jobs_.emplace_back(std::move(turn));
    try {
      j.thread = std::thread([&j] {
        useCLocale();
        loop(j);
      });
    } catch (const std::system_error&) {
      jobs_.pop_back();
      throw;
    }
    return &j;
  }

  void wake(Job& j) override {
    {
      std::lock_guard lk(j.m);
      j.woken = true;
    }
    j.cv.notify_all();
  }

  void finish(Job& j) override {
    wake(j);
    if (j.thread.joinable()) j.thread.join();
    jobs_.remove_if([&](const Job& x) { return &x == &j; });
  }

  void afterFrame() override {}

 private:
  static void loop(Job& j) {
    for (;;) {
      {
        std::unique_lock lk(j.m);
        j.woken = false;
      }
      const Next n = j.turn();
      std::unique_lock lk(j.m);
      if (n.kind == Next::kDone) {
        j.done = true;
        return;
      }
      if (n.kind == Next::kWhenWoken)
        j.cv.wait(lk, [&] { return j.woken; });
      else
        j.cv.wait_until(lk, n.at, [&] { return j.woken; });
    }
  }

  std::list<Job> jobs_;  // started and touched on the owner's thread only
};

class SameThreadBackground final : public Background {
 public:
  ~SameThreadBackground() override {
    while (!jobs_.empty()) finish(jobs_.front());
  }
  bool threaded() const override { return false; }
  Job* start(Turn turn) override { return &jobs_.emplace_back(std::move(turn)); }
  void wake(Job& j) override { j.woken = true; }

  void finish(Job& j) override {
    j.woken = true;
    // Turns while it asks for them; one waiting to be woken has nothing left that could wake it.
    while (!j.done && (j.woken || j.next.kind == Next::kAt)) {
      if (!j.woken) std::this_thread::sleep_until(j.next.at);
      runTurn(j);
    }
    jobs_.remove_if([&](const Job& x) { return &x == &j; });
  }

  void afterFrame() override {
    const auto now = Clock::now();
    for (Job& j : jobs_) {
      // A turn may ask for another at once (more came in while it worked): a few, not forever.
      for (int i = 0; i < 4 && due(j, now); ++i) runTurn(j);
    }
  }

 private:
  static bool due(const Job& j, Clock::time_point now) {
    return !j.done && (j.woken || (j.next.kind == Next::kAt && j.next.at <= now));
  }
  static void runTurn(Job& j) {
    j.woken = false;
    j.next = j.turn();
    j.done = j.next.kind == Next::kDone;
  }

  std::list<Job> jobs_;
};

}  // namespace

std::unique_ptr<Background> threadBackground() { return std::make_unique<ThreadBackground>(); }
std::unique_ptr<Background> sameThreadBackground() {
  return std::make_unique<SameThreadBackground>();
}

LaterValue::LaterValue(Background& where, std::function<std::string()> make)
    : where_(&where), make_(std::move(make)) {
  try {
    job_ = where.start([this] {
      value_ = make_();
      return Background::Next::done();
    });
  } catch (const std::system_error&) {
    job_ = nullptr;  // no thread: worked out when asked
  }
}

LaterValue::~LaterValue() {
  if (job_) where_->finish(*job_);
}

const std::string& LaterValue::get() {
  if (job_) {
    where_->finish(*job_);
    job_ = nullptr;
  }
  if (!value_) value_ = make_();
  return *value_;
}

}  // namespace sv
