#pragma once
// The game-wide values that behaviours of different subsystems share: one record per owner
// class, each value starting false, 0 or empty, living for the whole run of the application and
// surviving scene loads. A writer raises a flag; its one consumer clears it and acts once.
#include <cstdint>
#include <string>

#include "platform/game.h"

namespace sv {

struct AlnWveManState {
  bool cgeDirec = false;
  bool isMveDn = false;
  int32_t AlnCnt = 0;
  bool cntAlNow = false;
  float St_WveSpd = 0;
  float St_FreSped = 0;
  bool HitBasPlyr = false;
};

struct AppManagerState {
  bool STA_isFstStg = false;
  bool STA_StgClr = false;
  bool inPly = false;
  int32_t STA_lfeCnt = 0;
  bool lfeMinus = false;
  bool SW_Shd = false;
  bool Shld_IsAct = false;
  // The game-over panel is up: the run is finished and its buttons are the way on, so the pause
  // control opens no dialog over it. Set by the game-over sequence, cleared at each stage start.
  bool isGmeOvr = false;
  // How often this run has come round the stage chain (past the boss and back): 0 on the first
  // pass. The stage banner names the loop after the first.
  int32_t loop = 0;
};

struct CtrlButtonsState {
  bool MveLft = false;
  bool MveRght = false;
  bool Fre = false;
};

struct GamePausedState {
  bool gameStopped = false;
};

struct LeaderboardGoogleState {
  std::string thisLeaderBoard;
  bool postScre = false;
};

struct LifeRefillMgrState {
  int32_t LfeRefillVal = 0;
  bool ChkLifeRefillVal = false;
  bool AddExLfe = false;
};

struct MultiScoreManagerState {
  bool plsMulti = false;
  bool multiIsAlve = false;
};

struct PlyerContrlState {
  bool cnFre = false;
  bool SW_SH_Trigger = false;
  bool SW_MF_Trigger = false;
  bool SW_PB_Trigger = false;
  bool SW_QF_Trigger = false;
  bool SW_UF_Trigger = false;
  bool MF_Actve = false;
  bool PB_Actve = false;
  bool QF_Actve = false;
  bool UF_Actve = false;
};

struct ShpUnlckManagerState {
  bool chkShipUnlcked = false;
};

struct SpecialWeaponManagerState {
  bool tnOn_MFicn = false;
  bool tnOn_QFicn = false;
  bool tnOn_UFicn = false;
  bool tnOn_PBicn = false;
  bool tnOffIcns = false;
};

struct UITextManagerState {
  int32_t presScre = 0;
  bool chckScreDisplay = false;
};

class SharedState : public GameState {
 public:
  AlnWveManState AlnWveMan;
  AppManagerState AppManager;
  CtrlButtonsState CtrlButtons;
  GamePausedState GamePaused;
  LeaderboardGoogleState Leaderboard_Google;
  LifeRefillMgrState LifeRefillMgr;
  MultiScoreManagerState MultiScoreManager;
  PlyerContrlState Plyer_Contrl;
  ShpUnlckManagerState ShpUnlckManager;
  SpecialWeaponManagerState SpecialWeaponManager;
  UITextManagerState UI_TextManager;

  // Is this run a demo (attract mode)? A demo must not change the best score, the
  // leaderboard or any persisted value.
  bool demo = false;
  // A recorded run being played back: it asks the player nothing (no name for the board).
  bool watching = false;
  // Which run this is: counted up by the set-up of every first stage (a run begun in a later
  // stage counts as the one before). A run reports to the board at each stage clear and game
  // over, and again at a base hit after its game over: it keeps one entry there and is asked
  // for its name once. Bookkeeping of the application, not of the run: not in the dump.
  uint64_t run = 1;
  uint64_t reportedRun = 0;  // the last run the board heard of
  uint64_t namedRun = 0;     // the last run asked for its name

  void dump(nlohmann::json& out) const override;
  bool restore(const nlohmann::json& in, std::string& err) override;

 private:
  // Calls f(group, name, value) for every value above but the application's own (`demo` and
  // the rest), in the order of the dump.
  template <class Self, class F>
  static void visit(Self& s, F&& f);
};

// The shared record of the running game. Every game has one (installed by the application and
// by the test fixtures).
inline SharedState& shared(Game& g) { return static_cast<SharedState&>(*g.state()); }

}  // namespace sv
