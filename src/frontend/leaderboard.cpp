#include "frontend/leaderboard.h"

#include <cstdint>

#include "core/prefs.h"
#include "core/shared_state.h"
#include "frontend/name_entry.h"
#include "platform/game.h"

namespace sv {

namespace {

// A link that does not open says so on screen, not only in the log: a short notice from the
// "prf_Notice" template, which goes by itself.
void openLink(Game& g, const std::string& url) {
  auto& links = g.services().links;
  if (links && links->open(url)) return;
  LoadError err;
  TemplateRef notice = g.content() ? g.content()->templ("prf_Notice", err) : nullptr;
  if (!notice) return;
  if (Object* n = g.instantiate(notice, notice->root.position))
    for (Object* c : n->children())
      if (c->text)
        c->text->text = url.empty() ? "No page is set for this" : "Could not open the page";
}

}  // namespace

void Leaderboard_Google::start() {
  shared(game()).Leaderboard_Google.thisLeaderBoard = leaderBoard;
  if (isSplashScreen) AuthenticateUser();
}

void Leaderboard_Google::update() {
  // A run ends with the frame its game-over panel comes up, and the recorded run's last check
  // is of that frame: what the end of the run opens comes after it, as it does in a replay
  // (which opens none of it).
  if (askName_) {
    askName_ = false;
    openNameEntry(game());
  }
  auto& flag = shared(game()).Leaderboard_Google.postScre;
  if (!flag) return;
  flag = false;
  GameOver();
}

void Leaderboard_Google::AuthenticateUser() {
  auto& board = game().services().leaderboard;
  if (!board) return;
  board->initialise();
  // The log outlives every scene, so a late answer from the service still has somewhere to go.
  Log& log = game().log();
  board->signIn([&log](bool ok) { log.line(ok ? "Login Sucess" : "Login failed"); });
}

void Leaderboard_Google::GameOver() {
  auto& st = shared(game());
  const int32_t score = st.UI_TextManager.presScre;
  if (prefs(game()).topScore() < score) prefs(game()).set(keys::TopScore, score);
  // A demo's score is not the player's.
  auto& board = game().services().leaderboard;
  if (!st.demo && board && board->signedIn()) {
    if (st.reportedRun != st.run) {
      st.reportedRun = st.run;
      board->beginRun();
    }
    Log& log = game().log();
    board->reportScore(static_cast<int64_t>(score), st.Leaderboard_Google.thisLeaderBoard,
                       [&log](bool) { log.line(""); });
    // A finished run that made the board: the player names its entry, once. A watched replay
    // asks nothing.
    if (st.AppManager.isGmeOvr && !st.watching && st.namedRun != st.run &&
        board->lastReportPlaced()) {
      st.namedRun = st.run;
      askName_ = true;
    }
  }
  // A stage clear or a game over: the best score and the board go to the disk at once.
  game().saveNow();
}

void Leaderboard_Google::OnShowLeaderBoard() {
  if (auto& board = game().services().leaderboard) board->showBoard();
}

void RateButton::start() {
  // Nowhere to send the player: no button.
  if (game().services().contentSettings.iosStorePage.empty()) {
    object().setActive(false);
    return;
  }
  if (prefs(game()).playCounter() != 0) return;
  game().tweens().scaleBy(object(), {.x = 1.03f, .y = 1.03f},
                          {.duration = 0.7f, .ease = Ease::Linear, .loop = Loop::PingPong});
}

void RateButton::buttonPress() {
  prefs(game()).set(keys::PlayCounter, 1);
  invoke("Ratnow", 1);
  if (Audio_Button) game().instantiate(Audio_Button, Audio_Button->root.position);
}

void RateButton::Ratnow() { openLink(game(), game().services().contentSettings.iosStorePage); }

void Rat::RatU() { openLink(game(), game().services().contentSettings.androidStorePage); }

void Private::openPrivacyLink() { openLink(game(), game().services().contentSettings.privacyPage); }

}  // namespace sv
