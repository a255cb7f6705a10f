#pragma once
// The game-wide values that behaviours of different subsystems share: one record per owner
// class, each value starting false, 0 or empty, living for the whole run of the application and
// surviving scene loads. A writer raises a flag; its one consumer clears it and acts once.
#include <cstdint>
#include <string>

#include "platform/game.h"

namespace sv {

// Each value below says who writes it and who reads it, by behaviour and function (the names
// the content registers; AlienUnit is the common part of AlienAnimate and AliAnim4). "Raised"
// means set to true for another behaviour to act on, "consumed" read and cleared by that one.

// The alien wave.
struct AlnWveManState {
  // The wave has reached a side bound and turns. Raised by AlienUnit::onTrigger (L_Bnd, or
  // R_Bnd unless the wave is already turning or stepping down, which it also reads); consumed by
  // AlnWveMan::update, which reverses the sweep and steps the wave down; cleared by
  // AlnWveMan::start.
  bool cgeDirec = false;
  // The wave is stepping down and does not sweep. Set by AlienUnit::onTrigger and
  // AlnWveMan::update (at a turn); cleared by AlnWveMan::rstMvement (0.5 s after the step) and
  // AlnWveMan::start. Read by AlnWveMan::update and AlienUnit::onTrigger.
  bool isMveDn = false;
  // The aliens left in the wave (tags Alien0 to Alien2). Written by AlnWveMan::CntWav (at the
  // start, and 0.1 s after each kill). Read by AlnWveMan (speed steps, march sound, the stage
  // clear at 0), SpecialWeaponManager::update and BnsPtsMang::update (their timers run only
  // above kMinAliens).
  int32_t AlnCnt = 0;
  // An alien was shot: count the wave again. Raised by BlletFre::HitAlien; consumed by
  // AlnWveMan::update, which calls CntWav 0.1 s later.
  bool cntAlNow = false;
  // The wave's speed now. Written by AlnWveMan::start and AlnWveMan::CntWav. Read by
  // AlnWveMan::update (the march sound's interval) and AlienUnit::update (the animation's).
  float St_WveSpd = 0;
  // The longest wait between an alien's shots. Written by AlnWveMan::start and
  // AlnWveMan::CntWav. Read by AlienUnit::update, AlienUnit::FstFreSetup, AlienAnimate::start
  // and Pigtron::FstFreSetup.
  float St_FreSped = 0;
  // An alien reached a base or the ship: the run is over. Raised by AlienUnit::onTrigger (Bse)
  // and AlienUnit::onCollision (Player), which also clear AppManager.inPly; consumed by
  // AppManager::update (the ship explodes, then the game over); cleared by AlnWveMan::start.
  bool HitBasPlyr = false;
};

// The stage and the run.
struct AppManagerState {
  // Whether this stage begins a run. Written by AppManager::start; read by no behaviour (it is in
  // the dump).
  bool STA_isFstStg = false;
  // The stage is cleared. Raised by AlnWveMan::CntWav (no alien left) and Pigtron::onTrigger
  // (the boss killed); consumed by AppManager::update (the banner, an ad, the score posted, the
  // next stage 4 s later); cleared by AppManager::start.
  bool STA_StgClr = false;
  // Play is running (the ship moves, aliens march and fire, timers count). Set by
  // AppManager::StrtStg (3.5 s into the stage); cleared by AppManager::start and by
  // AlienUnit::onTrigger/onCollision (the run's end). Read by AppManager::update (a respawn only
  // in play), AlnWveMan::update, AlienUnit::update, FlyingSaucer::update,
  // SpecialWeaponManager::update, BnsPtsMang::update and SettingsMenu::act (its message).
  bool inPly = false;
  // The lives left. Set to 4 by AppManager::awake and AppManager::start on a run's first stage,
  // to 0 by DemoBanner::leave, to the command line's --lives by src/app/main.cpp; one less and one
  // more in AppManager::update. Read by AppManager::update and AppManager::ChekLfe (the icons, the
  // game over), and by LifeRefillMgr::ChkRefillVal, BlletFre::Award, Pigtron::AddPoints and
  // Pigtron::onTrigger (the extra-life meter fills only at 3 lives or fewer).
  int32_t STA_lfeCnt = 0;
  // The ship was hit. Raised by Aln_Fre::onTrigger (Player); consumed by AppManager::update (a
  // life less, a respawn 2 s later); cleared by AppManager::start.
  bool lfeMinus = false;
  // A shield pickup waits to go up. Only SW_Shield: raised by SW_Shield::update (at
  // Plyer_Contrl.SW_SH_Trigger), read there, cleared by SW_Shield::RunShield.
  bool SW_Shd = false;
  // The shield is up. Set by SW_Shield::RunShield; cleared by SW_Shield::TnOfShld; read by
  // SW_Shield::update (no second shield over the first).
  bool Shld_IsAct = false;
  // The game-over panel is up: the run is finished and its buttons are the way on, so the pause
  // control opens no dialog over it. Set by AppManager::GameOver; cleared by AppManager::awake
  // at each stage start. Read by GamePaused::runOver and pauseWhileAway (src/core/game_paused.cpp),
  // Leaderboard_Google::GameOver (the name is asked at the game over) and WorldRunStatus::update.
  bool isGmeOvr = false;
  // How often this run has come round the stage chain (past the boss and back): 0 on the first
  // pass. Zeroed by AppManager::awake and AppManager::start on a run's first stage; counted up
  // by AppManager::LdNxtStgN when the next stage is back down the chain. Read by
  // AppManager::start: the stage banner names the loop after the first.
  int32_t loop = 0;
};

// The on-screen move and fire buttons (their presses come as operations).
struct CtrlButtonsState {
  // The on-screen left and right buttons held. Set and cleared by CtrlButtons::LftDwn, LftUp,
  // RgtDwn and RgtUp (a press or release of either lets go of the other); reset by
  // DemoBanner::leave. Read by Plyer_Contrl::update.
  bool MveLft = false;
  bool MveRght = false;
  // The on-screen fire button was pressed. Raised by CtrlButtons::Fyre; waits in
  // Plyer_Contrl::update until the ship may fire and is consumed by Plyer_Contrl::Volley; reset
  // by DemoBanner::leave.
  bool Fre = false;
};

struct GamePausedState {
  // The stage is paused. Set by GamePaused::update and GamePaused::checkPauseStatus; cleared by
  // GamePaused::start, GamePaused::close and GamePaused::NotExitPressed. Read by
  // HouseAdCard::close (a game paused under the card stays paused).
  bool gameStopped = false;
};

struct LeaderboardGoogleState {
  // The board the last started Leaderboard_Google names. Written by Leaderboard_Google::start.
  // Read by Leaderboard_Google::GameOver, LeaderboardScreen::start, AttractMode::update,
  // WatchReplay::boardName, and the run keepers of src/app/main.cpp and src/web/main.cpp (all but
  // GameOver take an empty name as the default board).
  std::string thisLeaderBoard;
  // The run's score is to go to the board. Raised by AppManager::PostScore (at a stage clear and
  // the game over, never in a demo); consumed by Leaderboard_Google::update, which calls
  // Leaderboard_Google::GameOver.
  bool postScre = false;
};

// The extra-life meter.
struct LifeRefillMgrState {
  // The points toward the extra life. Added to by BlletFre::Award, Pigtron::AddPoints and
  // Pigtron::onTrigger (at 3 lives or fewer); zeroed by LifeRefillMgr::start on a run's first
  // stage, by LifeRefillMgr::ChkRefillVal when the meter is full, and by DemoBanner::leave. Read
  // by LifeRefillMgr::ChkRefillVal.
  int32_t LfeRefillVal = 0;
  // The meter is to be brought up to date. Raised by BlletFre::HitAlien, HitSaucer and HitBonus,
  // Pigtron::AddPoints and Pigtron::onTrigger; consumed by LifeRefillMgr::update; cleared by
  // LifeRefillMgr::start.
  bool ChkLifeRefillVal = false;
  // The meter is full: one life more. Raised by LifeRefillMgr::ChkRefillVal; consumed by
  // AppManager::update; cleared by LifeRefillMgr::start.
  bool AddExLfe = false;
};

// The score multiplier.
struct MultiScoreManagerState {
  // A hit fills the multiplier's meter. Raised by BlletFre::HitAlien, HitSaucer and HitBonus;
  // consumed by MultiScoreManager::update, but only while the multiplier is not running (until
  // then it stays raised).
  bool plsMulti = false;
  // The multiplier is running. Set and cleared by MultiScoreManager::update (the meter full,
  // then empty); cleared by MultiScoreManager::start. Read by BlletFre::Award.
  bool multiIsAlve = false;
};

// The player's ship and its special weapons (MF, PB, QF, UF; SH is the shield).
struct PlyerContrlState {
  // The ship may fire (its last shot has ended). Cleared by Plyer_Contrl::NormalShot,
  // MFShot, QFShot, PBShot and TnOffSW. Set by the shot's end in BlletFre (onTrigger,
  // onCollision, HitAlien, HitBase, HitSaucer, HitBonus, HitPickup, HitAlienBullet) and
  // Pigtron::onTrigger, and by Plyer_Contrl::start, Plyer_Contrl::Volley (UF) and
  // Plyer_Contrl::AlowFreAftSW. Read by Plyer_Contrl::update, Plyer_Contrl::ReArm and the
  // autopilot (Autopilot::drive).
  bool cnFre = false;
  // A pickup was shot: its weapon begins. Each raised by BlletFre::HitPickup and cleared by
  // Plyer_Contrl::start and Plyer_Contrl::TnOffSW. SH is consumed by SW_Shield::update (once no
  // shield is up); MF, QF and UF by Plyer_Contrl::update, which ends the weapon 2.5 s later
  // (TnOffSW); PB is read by no behaviour (PB_Actve carries it).
  bool SW_SH_Trigger = false;
  bool SW_MF_Trigger = false;
  bool SW_PB_Trigger = false;
  bool SW_QF_Trigger = false;
  bool SW_UF_Trigger = false;
  // The special weapon the ship fires now. Each set by BlletFre::HitPickup; cleared by
  // Plyer_Contrl::start and Plyer_Contrl::TnOffSW, PB also by Plyer_Contrl::PBShot (one shot).
  // Read by Plyer_Contrl::Volley and, but for UF, Plyer_Contrl::ReArm.
  bool MF_Actve = false;
  bool PB_Actve = false;
  bool QF_Actve = false;
  bool UF_Actve = false;
};

struct ShpUnlckManagerState {
  // The score went up: see whether a ship opens. Raised by BlletFre::HitAlien, HitSaucer and
  // HitBonus and by Pigtron::onTrigger; consumed by ShpUnlckManager::update
  // (ShpUnlckManager::ChkShpUnlck); cleared by ShpUnlckManager::start.
  bool chkShipUnlcked = false;
};

// The special weapons' icons in the panel.
struct SpecialWeaponManagerState {
  // Show one weapon's icon. Each raised by BlletFre::HitPickup; consumed by
  // SpecialWeaponManager::update; cleared by SpecialWeaponManager::start.
  bool tnOn_MFicn = false;
  bool tnOn_QFicn = false;
  bool tnOn_UFicn = false;
  bool tnOn_PBicn = false;
  // Hide the icons: the weapon is over. Raised by Plyer_Contrl::PBShot and Plyer_Contrl::TnOffSW;
  // consumed by SpecialWeaponManager::update; cleared by SpecialWeaponManager::start.
  bool tnOffIcns = false;
};

// The score panel.
struct UITextManagerState {
  // The run's score. Added to by BlletFre::Award, Pigtron::AddPoints and Pigtron::onTrigger;
  // zeroed by AppManager::awake and AppManager::start on a run's first stage and by
  // DemoBanner::leave. Read by UI_TextManager::scoreDisplay, AppManager::GameOver (the panel),
  // Leaderboard_Google::GameOver (the board), ShpUnlckManager::ChkShpUnlck, NameEntry::build and
  // the recorded run's score (gameRunRules, src/core/replays.cpp).
  int32_t presScre = 0;
  // The score panel is to be redrawn. Raised by BlletFre::HitAlien, HitSaucer and HitBonus,
  // Pigtron::AddPoints and Pigtron::onTrigger; consumed by UI_TextManager::update; cleared by
  // UI_TextManager::start and DemoBanner::leave.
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
  // leaderboard or any persisted value. Set by AttractMode::update; cleared by DemoBanner::leave.
  // Read by AttractMode::update, DemoBanner::update, AppManager::ShowAnAd and
  // AppManager::PostScore, Leaderboard_Google::GameOver, WorldRunStatus::update,
  // ShpUnlckManager::ChkShpUnlck, pauseWhileAway (src/core/game_paused.cpp), Prefs::set (no
  // store writes), the replay rules (gameRunRules: not recorded) and the hosts' autopilot
  // (src/app/main.cpp, src/web/main.cpp).
  bool demo = false;
  // A recorded run being played back: it asks the player nothing (no name for the board). Set by
  // startReplay (src/core/replays.cpp) on the replay's own game. Read by
  // Leaderboard_Google::GameOver and WorldRunStatus::update.
  bool watching = false;
  // Which run this is: counted up by AppManager::awake on every first stage (a run begun in a
  // later stage counts as the one before). A run reports to the board at each stage clear and
  // game over, and again at a base hit after its game over: it keeps one entry there and is
  // asked for its name once. Bookkeeping of the application, not of the run: not in the dump.
  // The three are read, and the last two written, by Leaderboard_Google::GameOver alone.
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
