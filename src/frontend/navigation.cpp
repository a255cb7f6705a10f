#include "frontend/navigation.h"

#include "core/prefs.h"
#include "core/replays.h"
#include "platform/game.h"

namespace sv {

namespace {

// A sound template plays where it was authored.
void playSound(Game& g, const TemplateRef& t) {
  if (t) g.instantiate(t, t->root.position, t->root.rotation.z);
}

}  // namespace

void ScreenMang::start() {
  invoke("loadScene", time);
  if (TEXT_Loading) TEXT_Loading->setActive(false);
  invoke("loadingText", 5);
  game().time().targetFrameRate = 600;
  // The logo shakes and the splash sound starts together, three seconds in.
  if (logo)
    game().tweens().shakePosition(*logo.get(), {.x = 0.2f, .y = 0, .z = 0},
                                  {.duration = 0.75f, .delay = 3, .ease = Ease::Linear});
  invoke("PlySfx", 3);
}

bool skipWanted(Game& g, float& shown, float after) {
  // Real time: a screen is skipped by the player's clock, not the game's.
  shown += g.time().unscaledDeltaTime;
  return shown >= after && g.input().anyThisFrame();
}

void ScreenMang::update() {
  if (left_ || !skipWanted(game(), shown_, skipAfter)) return;
  left_ = true;
  loadScene();
}

void ScreenMang::loadScene() {
  if (prefs(game()).userWatchedGASCRN() == 0) game().loadScene("GameAdScrn");
  if (prefs(game()).userWatchedGASCRN() == 1) game().loadScene("Title_New_Grn");
}

void ScreenMang::loadingText() {
  if (TEXT_Loading) TEXT_Loading->setActive(true);
}

void ScreenMang::PlySfx() { playSound(game(), SFX_Splsh); }

void GA_ScrnMgr::start() {
  if (prefs(game()).userWatchedGASCRN() == 0) invoke("ldNw", ldTme);
  // Seen before: straight on to the title.
  if (prefs(game()).userWatchedGASCRN() == 1) invoke("ldNw", 0);
}

void GA_ScrnMgr::update() {
  if (left_ || prefs(game()).userWatchedGASCRN() != 0 || !skipWanted(game(), shown_, skipAfter))
    return;
  left_ = true;
  ldNw();  // read through: it counts as seen
}

void GA_ScrnMgr::ldNw() {
  prefs(game()).set(keys::UserWatchedGASCRN, 1);
  game().loadScene("Title_New_Grn");
}

void NavButton::press() {
  // A run about to start with sharing on: its id and seed are asked for now, and the stage
  // loads when they are in, or at the latest 1.5 s after the press, as an offline run.
  WorldBoard* w = game().services().world.get();
  waitForRun_ = false;
  if (w && w->sharing() && game().content()) {
    LoadError err;
    const auto desc = game().content()->scene(sceneName, err);
    if (desc && gameRunRules().isStage(*desc)) {
      w->requestRun();
      waitForRun_ = !w->runAnswered();
      pressedAt_ = game().time().unscaledTime;
    }
  }
  invoke("LodNw", 0.75f);
  playSound(game(), SFX_PressedButton);
  // Dip, then swell back while the dip is still running.
  game().tweens().scaleBy(object(), {.x = 0.8f, .y = 0.8f}, {.duration = 0.2f});
  game().tweens().scaleBy(object(), {.x = 1.2f, .y = 1.2f}, {.duration = 0.2f, .delay = 0.11f});
}

void NavButton::LodNw() {
  WorldBoard* w = game().services().world.get();
  if (waitForRun_ && w && !w->runAnswered() && game().time().unscaledTime - pressedAt_ < kRunWait) {
    invoke("LodNw", 0.05f);
    return;
  }
  waitForRun_ = false;
  game().loadScene(sceneName);
}

void PanelButton::ShowPanel() {
  if (shown_ || !prf_Panel) return;
  playSound(game(), SFX_PressedButton);
  shown_ = game().instantiate(prf_Panel, prf_Panel->root.position);
}

void PanelClose::ClosePanel() {
  playSound(game(), SFX_PressedButton);
  Object* top = &object();
  while (top->parent()) top = top->parent();
  game().destroy(*top);
}

void LeaveApp::leave() {
  if (auto& app = game().services().app) app->quit();
}

}  // namespace sv
