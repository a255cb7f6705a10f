#include "platform/store/background.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/temp_dir.h"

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

// The display's start-up switches the whole process to the player's locale for a moment, while
// the first scene is read beside it: a job must read "1.5" as 1.5 even in a locale with a decimal
// comma.
TEST(Background, JobsReadNumbersAsTheFilesHoldThemWhateverTheProcesssLocale) {
  const std::filesystem::path dir = test::freshTestDir("sv_locale_");
  std::filesystem::create_directories(dir);
  // A German locale, made here so that the test does not depend on which ones are installed.
  const std::string make =
      "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << "localedef could not make de_DE.UTF-8";
  ::setenv("LOCPATH", dir.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  EXPECT_EQ(std::strtod("1,5", nullptr), 1.5) << "the locale reads a decimal comma";
  auto bg = threadBackground();
  double parsed = 0, strtod = 0;
  std::string point;
  LaterValue v(*bg, [&] {
    parsed = nlohmann::json::parse("{\"speed\": 1.5}")["speed"].get<double>();
    strtod = std::strtod("2.25", nullptr);
    point = localeconv()->decimal_point;
    return std::string();
  });
  v.get();
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(parsed, 1.5);
  EXPECT_EQ(strtod, 2.25);
  EXPECT_EQ(point, ".");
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
