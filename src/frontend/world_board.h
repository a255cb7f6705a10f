#pragma once
// The world board on screen: the question whether to share runs, what became of the run just
// ended (on the game-over panel), the WORLD tab of the scores screen with a WATCH on each row,
// and the privacy panel's words about it. All of it reads the world board service, which
// answers at once; nothing here waits.
//
// Everything these make is tagged "WorldBoard": it depends on the network, not on the run, so
// the replay checks leave it out.
#include <string>
#include <vector>

#include "platform/scene/behaviour.h"

namespace sv {

class Game;

// The player's answer, kept in settings.json and told to the service.
void setShareRuns(Game& g, bool on);

// On the game-over panel: one line saying what became of the run (sending, verified with its
// rank, refused and why, offline), and, the first time a run ends with a world board set and
// no answer yet, the question whether to share runs.
class WorldRunStatus : public Behaviour {
 public:
  TemplateRef prf_WorldConsent;

  void update() override;

  static void describe(Describer<WorldRunStatus>& d) {
    d.field("prf_WorldConsent", &WorldRunStatus::prf_WorldConsent);
  }
  static constexpr size_t kLineChars = 58;  // what fits across the game-over panel

 private:
  std::string nameAsked_;  // the name problem the name entry was opened for
  ObjRef second_;          // the second line, made when a line is too long for one
};

// A line broken between words into at most two of `width` bytes (the second cut short).
std::vector<std::string> wrapLine(const std::string& s, size_t width);

// The question: YES / NOT NOW / NEVER.
class WorldConsent : public Behaviour {
 public:
  ObjRef question;  // its text names the host

  void start() override;
  void Yes();
  void NotNow();
  void Never();

  static void describe(Describer<WorldConsent>& d) {
    d.field("question", &WorldConsent::question)
        .op("Yes", &WorldConsent::Yes)
        .op("NotNow", &WorldConsent::NotNow)
        .op("Never", &WorldConsent::Never);
  }

 private:
  void close();
  bool closed_ = false;
};

// The scores screen's LOCAL and WORLD tabs. LOCAL is the screen as it was (the objects listed
// in localObjects); WORLD is built here: the best ten, the player's rank and the runs around it,
// a WATCH on each row.
class WorldBoardTab : public Behaviour {
 public:
  ObjList localObjects;       // shown on the LOCAL tab only
  ObjRef localTab, worldTab;  // the tab buttons (their text shows which is open)

  void start() override;
  void update() override;
  void ShowLocal();
  void ShowWorld();

  static void describe(Describer<WorldBoardTab>& d) {
    d.field("localObjects", &WorldBoardTab::localObjects)
        .field("localTab", &WorldBoardTab::localTab)
        .field("worldTab", &WorldBoardTab::worldTab)
        .op("ShowLocal", &WorldBoardTab::ShowLocal)
        .op("ShowWorld", &WorldBoardTab::ShowWorld);
  }

  bool worldShown() const { return world_; }
  // What a WATCH asked for: the run being fetched.
  void watch(const std::string& run);

 private:
  void build();
  void fill();
  void labels();
  Object& makeText(const std::string& name, Vec3 at, float size, Color c, bool left = true);
  bool world_ = false;
  bool built_ = false;
  ObjRef root_;
  ObjRef line_;
  std::vector<ObjRef> rows_, watches_;
  std::string watching_;
  int filledWith_ = -1;  // the board state last shown
};

// A WATCH on a WORLD row: fetches the run and plays it.
class WorldWatch : public Behaviour {
 public:
  std::string run;
  void Watch();
  static void describe(Describer<WorldWatch>& d) {
    d.field("run", &WorldWatch::run).op("Watch", &WorldWatch::Watch);
  }
};

// On the privacy panel: the lines about the world board (what is sent, where, how to stop it).
class WorldPrivacy : public Behaviour {
 public:
  ObjRef nothingSent;  // the line that says nothing is sent: shown with no world board only
  ObjList lines;
  void start() override;
  static void describe(Describer<WorldPrivacy>& d) {
    d.field("nothingSent", &WorldPrivacy::nothingSent).field("lines", &WorldPrivacy::lines);
  }
};

// The words of the privacy panel about the world board, for a host (none when no board is set).
std::vector<std::string> worldPrivacyLines(const std::string& host, bool sharing);

}  // namespace sv
