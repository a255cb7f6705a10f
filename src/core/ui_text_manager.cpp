#include "core/ui_text_manager.h"

#include "core/format.h"
#include "core/prefs.h"
#include "core/shared_state.h"
#include "platform/game.h"

namespace sv {

namespace {

void write(const ObjRef& o, const std::string& s) {
  if (o && o->text) o->text->text = s;
}

}  // namespace

void UI_TextManager::start() {
  shared(game()).UI_TextManager.chckScreDisplay = false;
  scoreDisplay();
}

void UI_TextManager::update() {
  auto& ui = shared(game()).UI_TextManager;
  if (!ui.chckScreDisplay) return;
  ui.chckScreDisplay = false;
  scoreDisplay();
}

void UI_TextManager::scoreDisplay() {
  const int32_t score = shared(game()).UI_TextManager.presScre;
  const std::string now = padded(score, 6);
  write(TEXT_presentScore, now);
  write(TEXT_presentScore_shad, now);

  auto p = prefs(game());
  if (p.get(keys::TopScore) < score) p.set(keys::TopScore, score);
  // Read back rather than reuse the score: the store is what the player keeps (and a demo run
  // does not write to it).
  const std::string best = padded(p.get(keys::TopScore), 6);
  write(TEXT_bestScore, best);
  write(TEXT_bestScore_shad, best);
}

}  // namespace sv
