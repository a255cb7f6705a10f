#pragma once
// Our own screens and cards around the stages: the local leaderboard screen, the house
// interstitial card, and attract mode (a demo run after a while without input on the title).
#include <string>

#include "platform/scene/behaviour.h"

namespace sv {

// Fills the rows of the leaderboard screen from the local board: rank, name, score, date.
class LeaderboardScreen : public Behaviour {
 public:
  ObjList rows;              // text objects, best first
  ObjRef emptyText;          // shown instead when there is no score yet
  std::string defaultBoard;  // the board to show when no leaderboard behaviour has named one

  void start() override;

  static void describe(Describer<LeaderboardScreen>& d) {
    d.field("rows", &LeaderboardScreen::rows)
        .field("emptyText", &LeaderboardScreen::emptyText)
        .field("defaultBoard", &LeaderboardScreen::defaultBoard);
  }
};

// One line of the board as the screen shows it.
std::string boardRow(int rank, const std::string& name, long long score, const std::string& date);

// The house interstitial: a full-screen card about the game that stops the game clock while it
// shows, goes by itself after showTime seconds of real time and can be skipped after skipAfter.
class HouseAdCard : public Behaviour {
 public:
  float showTime = 3;
  float skipAfter = 0.5f;
  ObjRef meter;     // optional slider showing the time left
  ObjRef skipHint;  // optional, shown once the card can be skipped

  void awake() override;
  void update() override;
  void Skip();  // bound to the card's full-screen button

  static void describe(Describer<HouseAdCard>& d) {
    d.field("showTime", &HouseAdCard::showTime)
        .field("skipAfter", &HouseAdCard::skipAfter)
        .field("meter", &HouseAdCard::meter)
        .field("skipHint", &HouseAdCard::skipHint)
        .op("Skip", &HouseAdCard::Skip);
  }

 private:
  void close();
  float shown_ = 0;   // real seconds on screen
  float before_ = 1;  // the clock's rate when the card came up
  bool closed_ = false;
};

// On the title screen: after idleTime seconds of real time without a key, button or tap, starts
// a demo run of demoScene with a banner that ends it.
class AttractMode : public Behaviour {
 public:
  float idleTime = 20;
  std::string demoScene = "Stage1";
  TemplateRef prf_DemoBanner;

  void update() override;

  static void describe(Describer<AttractMode>& d) {
    d.field("idleTime", &AttractMode::idleTime)
        .field("demoScene", &AttractMode::demoScene)
        .field("prf_DemoBanner", &AttractMode::prf_DemoBanner);
  }

 private:
  float idle_ = 0;
  bool started_ = false;
};

// Kept across loads while a demo runs: blinks its "DEMO" text, and returns to the title on any
// key, button or tap, or a few seconds after the demo's run is over.
class DemoBanner : public Behaviour {
 public:
  ObjRef label;  // the blinking text
  float blinkTime = 0.5f;
  float endDelay = 4;  // real seconds the game-over panel shows before the title comes back
  std::string titleScene = "Title_New_Grn";

  void update() override;

  static void describe(Describer<DemoBanner>& d) {
    d.field("label", &DemoBanner::label)
        .field("blinkTime", &DemoBanner::blinkTime)
        .field("endDelay", &DemoBanner::endDelay)
        .field("titleScene", &DemoBanner::titleScene);
  }

 private:
  bool runOver();
  void leave();
  float blink_ = 0;
  float over_ = 0;
  bool leaving_ = false;
  ObjRef panel_;  // the stage's game-over panel, looked up once per scene
  std::string panelScene_;
};

}  // namespace sv
