#include "frontend/screens.h"

#include <algorithm>
#include <vector>

#include "core/format.h"
#include "core/shared_state.h"
#include "platform/game.h"
#include "platform/services/services_local.h"

namespace sv {

namespace {

// Names longer than the column are cut, shorter ones filled, so the columns line up in the
// game's fixed-width font.
constexpr size_t kNameWidth = 12;

void setText(const ObjRef& o, const std::string& s) {
  if (o && o->text) o->text->text = s;
}

}  // namespace

std::string boardRow(int rank, const std::string& name, long long score, const std::string& date) {
  std::string r = std::to_string(rank);
  if (r.size() < 2) r.insert(0, 2 - r.size(), ' ');
  // Names are cut and padded by characters, not bytes: an accented letter takes two or more
  // bytes, and a cut inside one would draw as the unknown-letter box and shift the columns.
  std::string n;
  size_t chars = 0;
  for (unsigned char c : name) {
    const bool starts = (c & 0xC0) != 0x80;
    if (starts && chars == kNameWidth) break;
    chars += starts;
    n += static_cast<char>(c);
  }
  n.append(kNameWidth - chars, ' ');
  return r + "  " + n + "  " + padded(score, 6) + "  " + date;
}

void LeaderboardScreen::start() {
  std::vector<ScoreEntry> list;
  auto* board = dynamic_cast<LocalLeaderboard*>(game().services().leaderboard.get());
  if (board) {
    // The title can be reached without the splash (a direct start); the board loads itself once.
    board->initialise();
    const std::string& named = shared(game()).Leaderboard_Google.thisLeaderBoard;
    list = board->entries(named.empty() ? defaultBoard : named);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    Object* row = rows[i].get();
    if (!row) continue;
    const bool used = i < list.size();
    row->setActive(used);
    if (used)
      setText(rows[i],
              boardRow(static_cast<int>(i + 1), list[i].name, list[i].score, list[i].date));
  }
  if (emptyText) {
    emptyText->setActive(list.empty());
    setText(emptyText, "No scores yet");
  }
}

void HouseAdCard::awake() {
  Time& t = game().time();
  before_ = t.timeScale;
  t.timeScale = 0;
  if (skipHint) skipHint->setActive(false);
}

void HouseAdCard::update() {
  if (closed_) return;
  // Real time: the game clock is stopped while the card shows.
  shown_ += game().time().unscaledDeltaTime;
  game().time().timeScale = 0;
  const bool skippable = shown_ >= skipAfter;
  if (skipHint) skipHint->setActive(skippable);
  if (meter && meter->slider)
    meter->slider->value = std::clamp(1.0f - shown_ / std::max(showTime, 0.001f), 0.0f, 1.0f);
  if ((skippable && game().input().anyThisFrame()) || shown_ >= showTime) close();
}

void HouseAdCard::Skip() {
  if (shown_ >= skipAfter) close();
}

void HouseAdCard::close() {
  if (closed_) return;
  closed_ = true;
  // A game paused under the card stays paused.
  game().time().timeScale = shared(game()).GamePaused.gameStopped ? 0.0f : before_;
  game().destroy(object());
}

void AttractMode::update() {
  if (started_ || shared(game()).demo) return;
  // A panel open over the title (settings, help, privacy) is the player reading it: the demo
  // waits until it is closed, and then its whole time again.
  const bool panelOpen = game().findByName("SettingsPanel") || game().findByName("HelpPanel") ||
                         game().findByName("PrivacyPanel");
  if (panelOpen || game().input().anyThisFrame()) {
    idle_ = 0;
    return;
  }
  idle_ += game().time().unscaledDeltaTime;
  if (idle_ < idleTime) return;
  // The best run kept on the board plays as the demo, watched like a replay (the store and the
  // board stay as they are); the autopilot plays when there is none.
  if (Replays* r = game().services().replays.get()) {
    if (r->playDemo(boardName(game()))) {
      idle_ = 0;
      return;
    }
  }
  started_ = true;
  shared(game()).demo = true;
  if (prf_DemoBanner)
    if (Object* b = game().instantiate(prf_DemoBanner, prf_DemoBanner->root.position))
      game().keepAcrossLoads(*b);
  game().time().timeScale = 1;
  game().loadScene(demoScene);
}

void DemoBanner::update() {
  Game& g = game();
  if (leaving_) {
    // Now in the title scene: whatever stopped the clock on the way out (a back key in the same
    // frame) stays behind.
    g.time().timeScale = 1;
    g.destroy(object());
    return;
  }
  if (!shared(g).demo) {
    g.destroy(object());
    return;
  }
  const float dt = g.time().unscaledDeltaTime;
  blink_ += dt;
  if (g.settings().reduceFlashing) {
    if (label) label->setActive(true);  // steady, for players who asked for less flashing
  } else if (blink_ >= blinkTime) {
    blink_ = 0;
    if (label) label->setActive(!label->activeSelf());
  }
  if (g.input().anyThisFrame()) {
    leave();
    return;
  }
  over_ = runOver() ? over_ + dt : 0;
  if (over_ >= endDelay) leave();
}

// The stage manager's game-over panel, found through its description rather than its class, so
// the banner works with any stage that authors one.
bool DemoBanner::runOver() {
  Game& g = game();
  if (panelScene_ != g.sceneName()) {
    panelScene_ = g.sceneName();
    panel_.reset();
    for (const auto& o : g.objects()) {
      if (o->destroyed()) continue;
      for (auto& b : o->behaviours) {
        if (b->type().name != "AppManager") continue;
        const FieldInfo* f = b->type().field("GmeOvrObj");
        if (f && f->kind == FieldKind::Object) panel_ = *static_cast<ObjRef*>(f->access(*b));
      }
    }
    if (!panel_) panel_ = g.findByName("GameOver");
  }
  return panel_ && panel_->activeInHierarchy();
}

void DemoBanner::leave() {
  leaving_ = true;
  auto& st = shared(game());
  st.demo = false;
  // The demo's run is nobody's: the next run must not start from its score, lives or meter, nor
  // with its autopilot still holding a key or a fire press waiting.
  st.UI_TextManager.presScre = 0;
  st.UI_TextManager.chckScreDisplay = false;
  st.AppManager.STA_lfeCnt = 0;
  st.LifeRefillMgr.LfeRefillVal = 0;
  st.CtrlButtons = {};
  game().input().releaseSynthetic();
  game().time().timeScale = 1;
  game().loadScene(titleScene);
}

}  // namespace sv
