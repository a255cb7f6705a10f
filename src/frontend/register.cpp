#include "core/register_all.h"
#include "frontend/leaderboard.h"
#include "frontend/music.h"
#include "frontend/name_entry.h"
#include "frontend/navigation.h"
#include "frontend/panel_texts.h"
#include "frontend/screens.h"
#include "frontend/settings_menu.h"
#include "frontend/ship_unlocks.h"
#include "frontend/watch_replay.h"
#include "frontend/world_board.h"

namespace sv {

void registerFrontend(Registry& reg) {
  reg.add<ScreenMang>("ScreenMang");
  reg.add<GA_ScrnMgr>("GA_ScrnMgr");
  reg.add<ScrnNv>("ScrnNv");
  reg.add<LoadScreen>("LoadScreen");
  reg.add<LeaveApp>("LeaveApp");
  reg.add<PanelButton>("PanelButton");
  reg.add<PanelClose>("PanelClose");
  reg.add<ShpUnlckManager>("ShpUnlckManager");
  reg.add<TitleTopScoreText>("TitleTopScoreText");
  reg.add<TiteScr_BstTxt>("TiteScr_BstTxt");
  reg.add<ShipPickMarker>("ShipPickMarker");
  reg.add<StageMusic>("StageMusic");
  reg.add<MusicTitle>("MusicTitle");
  reg.add<SliderToggle>("SliderToggle");
  reg.add<Leaderboard_Google>("Leaderboard_Google");
  reg.add<RateButton>("RateButton");
  reg.add<Rat>("Rat");
  reg.add<Private>("Private");
  reg.add<LeaderboardScreen>("LeaderboardScreen");
  reg.add<HouseAdCard>("HouseAdCard");
  reg.add<AttractMode>("AttractMode");
  reg.add<DemoBanner>("DemoBanner");
  reg.add<WatchReplay>("WatchReplay");
  reg.add<OpenSettings>("OpenSettings");
  reg.add<SettingsMenu>("SettingsMenu");
  reg.add<NameEntry>("NameEntry");
  reg.add<WorldRunStatus>("WorldRunStatus");
  reg.add<WorldConsent>("WorldConsent");
  reg.add<WorldBoardTab>("WorldBoardTab");
  reg.add<WorldWatch>("WorldWatch");
  reg.add<WorldPrivacy>("WorldPrivacy");
  reg.add<HowToPlayKeys>("HowToPlayKeys");
  reg.add<PrivacyFolder>("PrivacyFolder");
}

}  // namespace sv
