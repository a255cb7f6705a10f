#pragma once
// The embedded defaults of the outside services: they work on one machine with no network.
// A local leaderboard kept in a file (local_board.h), house ads, our own full-screen card
// (house_ads.h), links handed to the desktop's URL handler (system_links.h), and a quit flag.
#include "platform/services/house_ads.h"
#include "platform/services/local_board.h"
#include "platform/services/services.h"
#include "platform/services/system_links.h"

namespace sv {

class LocalApp : public AppControl {
 public:
  void quit() override { quitRequested_ = true; }
  bool quitRequested() const override { return quitRequested_; }

 private:
  bool quitRequested_ = false;
};

}  // namespace sv
