#pragma once
// A WATCH button: plays a recorded run, either the run just ended (on the game-over panel) or
// the run of one entry of the local board. Hidden when there is no such run to watch.
#include <string>

#include "platform/scene/behaviour.h"

namespace sv {

class WatchReplay : public Behaviour {
 public:
  bool lastRun = false;  // the run just ended, else the board entry below
  int rank = 0;          // 0 is the best entry
  std::string board;     // empty: the board the game reports to

  void start() override;
  void Watch();
  void Reveal();  // shows the button when there is a run to watch

  static void describe(Describer<WatchReplay>& d) {
    d.field("lastRun", &WatchReplay::lastRun)
        .field("rank", &WatchReplay::rank)
        .field("board", &WatchReplay::board)
        .op("Watch", &WatchReplay::Watch)
        .op("Reveal", &WatchReplay::Reveal);
  }

 private:
  std::string boardName();
};

}  // namespace sv
