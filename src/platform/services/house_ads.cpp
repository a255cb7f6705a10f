/*
 * Counts and times the house cards, leaving the drawing to the onShow callback.
 */
#include "platform/services/house_ads.h"

#include "platform/store/log.h"

namespace sv {

HouseAds::HouseAds(Log& log, std::function<double()> clock, double coolDownSeconds)
    : log_(log), clock_(std::move(clock)), coolDown_(coolDownSeconds) {}

void HouseAds::initialise(const std::string& gameId) {
  if (initialised_) return;  // the game may call this on every menu visit
  initialised_ = true;
  log_.line("ads: house ads on" + (gameId.empty() ? std::string() : " (game id " + gameId + ")"));
}

bool HouseAds::ready() const {
  if (!initialised_) return false;
  // The first card needs no wait; after one at 100 s with a 30 s cool-down, ready again from 130
  // s.
  return shown_ == 0 || clock_() - lastShown_ >= coolDown_;
}

void HouseAds::show() {
  if (!ready()) {
    log_.line("ads: not ready, nothing shown");
    return;
  }
  ++shown_;
  // Stamped before onShow, so the callback already finds the cool-down started.
  lastShown_ = clock_();
  log_.line("ads: house card shown");
  if (onShow) onShow();
}

}  // namespace sv
