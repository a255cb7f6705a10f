#include "platform/store/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace sv {
namespace {

// A value worked out in the background is worked out once, in either form, whether its turn
// came before it was asked for or not.
TEST(LaterValue, WorkedOutOnceInEitherFormAskedEarlyOrLate) {
  for (bool threads : {true, false}) {
    for (bool frameFirst : {true, false}) {
      SCOPED_TRACE(std::string(threads ? "threads" : "same thread") +
                   (frameFirst ? ", a frame first" : ", asked at once"));
      auto bg = threads ? threadBackground() : sameThreadBackground();
      std::atomic<int> made{0};
      std::atomic<std::thread::id> where{};
      LaterValue v(*bg, [&] {
        ++made;
        where = std::this_thread::get_id();
        return std::string("hash");
      });
      if (frameFirst) {
        bg->afterFrame();
        if (!threads) {
          EXPECT_EQ(made, 1) << "the same-thread form works in the frame's turn";
        }
      }
      EXPECT_EQ(v.get(), "hash");
      EXPECT_EQ(v.get(), "hash");
      EXPECT_EQ(made, 1);
      EXPECT_EQ(where.load() == std::this_thread::get_id(), !threads);
    }
  }
}

// A job's turns come when it asks for them: at a time, when woken, and never after it is done.
TEST(Background, TurnsComeWhenAskedForInTheSameThreadForm) {
  auto bg = sameThreadBackground();
  int turns = 0;
  auto at = Background::Clock::now() + std::chrono::milliseconds(30);
  Background::Job* job = bg->start([&]() -> Background::Next {
    ++turns;
    if (turns == 1) return Background::Next::after(at);
    if (turns == 2) return Background::Next::whenWoken();
    return Background::Next::done();
  });
  EXPECT_EQ(turns, 0) << "a turn outside a frame's end";
  bg->afterFrame();
  EXPECT_EQ(turns, 1);
  bg->afterFrame();
  EXPECT_EQ(turns, 1) << "a turn before its time";
  std::this_thread::sleep_until(at);
  bg->afterFrame();
  bg->afterFrame();
  EXPECT_EQ(turns, 2);
  bg->wake(*job);
  bg->afterFrame();
  bg->afterFrame();
  EXPECT_EQ(turns, 3);
  bg->finish(*job);
  EXPECT_EQ(turns, 3);
}

}  // namespace
}  // namespace sv
