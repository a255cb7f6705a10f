#pragma once
// The in-stage score panel: the run's score and the best score, six digits each. It is also
// where a new best score is first stored.
#include "platform/scene/behaviour.h"

namespace sv {

class UI_TextManager : public Behaviour {
 public:
  ObjRef TEXT_presentScore;
  ObjRef TEXT_presentScore_shad;
  ObjRef TEXT_bestScore;
  ObjRef TEXT_bestScore_shad;
  // Kept so stage scenes can name them here too; the stage manager writes the game-over texts.
  ObjRef GAMEOVERTEXT_presentScore;
  ObjRef GAMEOVERTEXT_bestScore;

  void start() override;
  void update() override;

  // Refreshes the texts; run at creation and whenever someone asks through chckScreDisplay.
  void scoreDisplay();

  static void describe(Describer<UI_TextManager>& d) {
    d.field("TEXT_presentScore", &UI_TextManager::TEXT_presentScore)
        .field("TEXT_presentScore_shad", &UI_TextManager::TEXT_presentScore_shad)
        .field("TEXT_bestScore", &UI_TextManager::TEXT_bestScore)
        .field("TEXT_bestScore_shad", &UI_TextManager::TEXT_bestScore_shad)
        .field("GAMEOVERTEXT_presentScore", &UI_TextManager::GAMEOVERTEXT_presentScore)
        .field("GAMEOVERTEXT_bestScore", &UI_TextManager::GAMEOVERTEXT_bestScore);
  }
};

}  // namespace sv
