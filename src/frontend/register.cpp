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
  reg.add<ScreenMang>("ScreenMang");    // the splash
  reg.add<GA_ScrnMgr>("GA_ScrnMgr");    // the first-run card
  reg.add<ScrnNv>("ScrnNv");            // a navigation button (loads a scene)
  reg.add<LoadScreen>("LoadScreen");    // a navigation button (the same as ScrnNv)
  reg.add<LeaveApp>("LeaveApp");        // quits at once
  reg.add<PanelButton>("PanelButton");  // opens a panel (help, privacy) over the screen
  reg.add<PanelClose>("PanelClose");    // closes the panel it sits on
  // the ship selection screen's locks (ships open at best scores)
  reg.add<ShpUnlckManager>("ShpUnlckManager");
  reg.add<TitleTopScoreText>("TitleTopScoreText");  // the best score on the title, as a number
  // the best score on the title, as "Best : " and six digits
  reg.add<TiteScr_BstTxt>("TiteScr_BstTxt");
  reg.add<ShipPickMarker>("ShipPickMarker");  // marks the chosen ship on the selection screen
  reg.add<StageMusic>("StageMusic");          // a stage's music
  reg.add<MusicTitle>("MusicTitle");          // a menu's music and its on/off switch
  reg.add<SliderToggle>("SliderToggle");      // a two-position slider flipped by a tap
  // the game and the outside: sign-in, score posting, the board button, rate and privacy links
  reg.add<Leaderboard_Google>("Leaderboard_Google");
  reg.add<RateButton>("RateButton");                // the rate button (opens the store page)
  reg.add<Rat>("Rat");                              // the rate button for the other store
  reg.add<Private>("Private");                      // the privacy policy link
  reg.add<LeaderboardScreen>("LeaderboardScreen");  // fills the rows of the local board screen
  reg.add<HouseAdCard>("HouseAdCard");              // the house card between rounds
  reg.add<AttractMode>("AttractMode");              // starts a demo run on an idle title
  reg.add<DemoBanner>("DemoBanner");                // the DEMO banner; any key ends the demo
  reg.add<WatchReplay>("WatchReplay");    // a WATCH button (the last run, or a board entry's)
  reg.add<OpenSettings>("OpenSettings");  // opens the settings panel
  reg.add<SettingsMenu>("SettingsMenu");  // the settings panel
  reg.add<NameEntry>("NameEntry");        // the name entry for the board
  // what became of the run on the world board (game-over panel)
  reg.add<WorldRunStatus>("WorldRunStatus");
  reg.add<WorldConsent>("WorldConsent");    // the question whether to share runs
  reg.add<WorldBoardTab>("WorldBoardTab");  // the scores screen's LOCAL and WORLD tabs
  reg.add<WorldWatch>("WorldWatch");        // a WATCH on a WORLD row
  reg.add<WorldPrivacy>("WorldPrivacy");    // the world board's lines on the privacy panel
  reg.add<HowToPlayKeys>("HowToPlayKeys");  // writes the bound keys into the how-to-play card
  reg.add<PrivacyFolder>("PrivacyFolder");  // writes the data folder into the privacy statement
}

}  // namespace sv
