#pragma once
// House ads: our own full-screen card between rounds, the embedded stand-in for an ad network.
#include <functional>
#include <string>

#include "platform/services/services.h"

namespace sv {

class Log;

// Our own full-screen card between rounds, at most once per cool-down.
class HouseAds : public Ads {
 public:
  // The cool-down runs on the game's unscaled clock, never the wall clock: a run that is
  // slowed down or stopped for a while (a loaded machine, a debugger, a sanitizer build)
  // offers the same ads at the same frames. A paused game (time scale 0) still counts.
  // clock gives the game's unscaled seconds (Time::unscaledTime); there is no default.
  HouseAds(Log& log, std::function<double()> clock, double coolDownSeconds = 30);
  void initialise(const std::string& gameId) override;
  bool ready() const override;
  void show() override;
  int shown() const { return shown_; }

  std::function<void()> onShow;  // the game puts up its house card here

 private:
  Log& log_;
  std::function<double()> clock_;
  double coolDown_;
  bool initialised_ = false;
  int shown_ = 0;
  double lastShown_ = 0;
};

}  // namespace sv
