#pragma once
// The stage manager: one per stage scene. It spawns the chosen ship, opens play after a short
// wait, keeps the life icons, takes and adds lives, and ends the stage with the stage-clear or
// the game-over panel. It only learns what happens through the shared flags, and only tells
// others through them.
#include <string>

#include "platform/scene/behaviour.h"

namespace sv {

class AppManager : public Behaviour {
 public:
  bool isFstStg = false;
  std::string nxtStgNme;
  TemplateRef prf_Plyr;
  ObjRef spnPos_In;
  ObjRef spnPos_Si;
  ObjRef StgClrObj;
  ObjRef GmeOvrObj;
  ObjRef Lfe_0, Lfe_1, Lfe_2;
  ObjRef GAMEOVERTEXT_presentScore, GAMEOVERTEXT_bestScore;
  ObjRef GO_TxtMvePos;
  bool cnPlyAd = false;
  TemplateRef thisPlyrExplo;
  TemplateRef PrfShpNew0, PrfShpNew1, PrfShpNew2, PrfShpNew3, PrfShpNew4;

  void awake() override;
  void start() override;
  void update() override;

  void ChekLfe();
  void StrtStg();
  void IniSpnShp();
  void ReSpnShp();
  void ShowAnAd();
  void LdNxtStgN();

  static void describe(Describer<AppManager>& d) {
    d.field("isFstStg", &AppManager::isFstStg)
        .field("nxtStgNme", &AppManager::nxtStgNme)
        .field("prf_Plyr", &AppManager::prf_Plyr)
        .field("spnPos_In", &AppManager::spnPos_In)
        .field("spnPos_Si", &AppManager::spnPos_Si)
        .field("StgClrObj", &AppManager::StgClrObj)
        .field("GmeOvrObj", &AppManager::GmeOvrObj)
        .field("Lfe_0", &AppManager::Lfe_0)
        .field("Lfe_1", &AppManager::Lfe_1)
        .field("Lfe_2", &AppManager::Lfe_2)
        .field("GAMEOVERTEXT_presentScore", &AppManager::GAMEOVERTEXT_presentScore)
        .field("GAMEOVERTEXT_bestScore", &AppManager::GAMEOVERTEXT_bestScore)
        .field("GO_TxtMvePos", &AppManager::GO_TxtMvePos)
        .field("cnPlyAd", &AppManager::cnPlyAd)
        .field("thisPlyrExplo", &AppManager::thisPlyrExplo)
        .field("PrfShpNew0", &AppManager::PrfShpNew0)
        .field("PrfShpNew1", &AppManager::PrfShpNew1)
        .field("PrfShpNew2", &AppManager::PrfShpNew2)
        .field("PrfShpNew3", &AppManager::PrfShpNew3)
        .field("PrfShpNew4", &AppManager::PrfShpNew4)
        .op("ChekLfe", &AppManager::ChekLfe)
        .op("StrtStg", &AppManager::StrtStg)
        .op("IniSpnShp", &AppManager::IniSpnShp)
        .op("ReSpnShp", &AppManager::ReSpnShp)
        .op("ShowAnAd", &AppManager::ShowAnAd)
        .op("LdNxtStgN", &AppManager::LdNxtStgN);
  }

 private:
  void GameOver();
  void SlideToRest(Object& panel);
  void PostScore();

  ObjRef thsPlyr;  // the ship found at a base hit
  // The game-over card has been asked for: a base hit after the game over from lost lives runs
  // the game over again, but the player sees the card once.
  bool adAsked_ = false;
};

}  // namespace sv
