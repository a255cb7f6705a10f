#pragma once
// The game-wide values that behaviours of different subsystems share: one record per owner
// class, each value starting false, 0 or empty, living for the whole run of the application and
// surviving scene loads. A writer raises a flag; its one consumer clears it and acts once.
#include <cstdint>
#include <string>

#include "platform/game.h"

namespace sv {

// The records, one per owner class, each value with who writes it and who reads it: see
// shared_values.def.
// clang-format off
#define SV_GROUP(Type, member) struct Type {
#define SV_VALUE(type, name, init) type name = init;
#define SV_END_GROUP };
// clang-format on
#include "core/shared_values.def"
#undef SV_GROUP
#undef SV_VALUE
#undef SV_END_GROUP

class SharedState : public GameState {
 public:
  // AlnWveMan, AppManager, CtrlButtons, GamePaused, Leaderboard_Google, LifeRefillMgr,
  // MultiScoreManager, Plyer_Contrl, ShpUnlckManager, SpecialWeaponManager, UI_TextManager.
#define SV_GROUP(Type, member) Type member;
#define SV_VALUE(type, name, init)
#define SV_END_GROUP
#include "core/shared_values.def"
#undef SV_GROUP
#undef SV_VALUE
#undef SV_END_GROUP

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
  // Calls f(group, name, value) for every value of shared_values.def, in its order (not the
  // application's own values above: `demo` and the rest).
  template <class Self, class F>
  static void visit(Self& s, F&& f);
};

// The shared record of the running game. Every game has one (installed by the application and
// by the test fixtures).
inline SharedState& shared(Game& g) { return static_cast<SharedState&>(*g.state()); }

// The board the scenes' Leaderboard_Google names, or the game's own before any has named one.
inline std::string boardName(Game& g) {
  const std::string& named = shared(g).Leaderboard_Google.thisLeaderBoard;
  return named.empty() ? std::string("sv_best_scores") : named;
}

}  // namespace sv
