#pragma once
// The ad service's readiness comes from outside the game (a cool-down on the clock), so a run's
// answers are recorded with it and given back when it is played again.
#include <functional>
#include <memory>
#include <string>

#include "platform/services/services.h"

namespace sv {

class RecordedAds : public Ads {
 public:
  RecordedAds(std::unique_ptr<Ads> inner, std::function<void(bool)> answered)
      : inner_(std::move(inner)), answered_(std::move(answered)) {}
  void initialise(const std::string& gameId) override { inner_->initialise(gameId); }
  bool ready() const override {
    const bool r = inner_->ready();
    if (answered_) answered_(r);
    return r;
  }
  void show() override { inner_->show(); }

 private:
  std::unique_ptr<Ads> inner_;
  std::function<void(bool)> answered_;
};

class ReplayedAds : public Ads {
 public:
  ReplayedAds(std::unique_ptr<Ads> inner, std::function<bool()> answer)
      : inner_(std::move(inner)), answer_(std::move(answer)) {}
  void initialise(const std::string& gameId) override { inner_->initialise(gameId); }
  bool ready() const override { return answer_ && answer_(); }
  void show() override { inner_->show(); }

 private:
  std::unique_ptr<Ads> inner_;
  std::function<bool()> answer_;
};

}  // namespace sv
