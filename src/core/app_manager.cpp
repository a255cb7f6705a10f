#include "core/app_manager.h"

#include "core/format.h"
#include "core/prefs.h"
#include "core/shared_state.h"
#include "core/tags.h"
#include "platform/game.h"

namespace sv {

namespace {

void show(const ObjRef& o, bool on) {
  if (o) o->setActive(on);
}

void write(const ObjRef& o, const std::string& s) {
  if (o && o->text) o->text->text = s;
}

// The number a stage's name ends with ("Stage6": 6), or -1.
int stageNumber(const std::string& name) {
  size_t i = name.size();
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
  if (i == name.size() || name.size() - i > 4) return -1;
  return std::stoi(name.substr(i));
}

}  // namespace

// A new run is a new run from the moment the stage exists: every set-up of the scene (the score
// panel's first refresh, which also stores a new best) must see score 0 and 4 lives, whatever
// order the scene's objects set up in and whatever the last run left behind.
void AppManager::awake() {
  auto& st = shared(game());
  st.AppManager.isGmeOvr = false;
  if (!isFstStg) return;
  ++st.run;
  st.AppManager.loop = 0;
  st.AppManager.STA_lfeCnt = 4;
  st.UI_TextManager.presScre = 0;
}

void AppManager::start() {
  auto& st = shared(game());

  // The ship the player picked on the selection screen; anything unexpected keeps the
  // stage's own ship.
  switch (prefs(game()).get(keys::ShipSlec)) {
    case 0:
      prf_Plyr = PrfShpNew0;
      break;
    case 1:
      prf_Plyr = PrfShpNew1;
      break;
    case 2:
      prf_Plyr = PrfShpNew2;
      break;
    case 3:
      prf_Plyr = PrfShpNew3;
      break;
    case 4:
      prf_Plyr = PrfShpNew4;
      break;
    default:
      break;
  }

  invoke("StrtStg", 3.5f);
  // Not spawned right here: the ship should appear once the whole stage has been set up.
  invoke("IniSpnShp", 0);

  auto& svc = game().services();
  if (svc.ads) svc.ads->initialise(svc.contentSettings.adsGameId);

  show(StgClrObj, false);
  st.AppManager.inPly = false;
  show(GmeOvrObj, false);
  st.AppManager.lfeMinus = false;
  st.AppManager.STA_StgClr = false;

  if (isFstStg) {  // already so since awake(); kept with the rest of the stage's set-up
    st.AppManager.STA_lfeCnt = 4;
    st.UI_TextManager.presScre = 0;
  }
  st.AppManager.STA_isFstStg = isFstStg;
  if (isFstStg) st.AppManager.loop = 0;
  // After the boss the chain starts again: the banner says which time round this is.
  if (st.AppManager.loop > 0)
    if (Object* banner = game().findByName("StageTitle"); banner && banner->text)
      banner->text->text += " - LOOP " + std::to_string(st.AppManager.loop + 1);

  ChekLfe();
  game().time().targetFrameRate = 600;
}

void AppManager::update() {
  auto& st = shared(game());
  auto& app = st.AppManager;

  if (app.lfeMinus) {
    app.lfeMinus = false;
    --app.STA_lfeCnt;
    if (app.STA_lfeCnt >= 1 && app.inPly) invoke("ReSpnShp", 2);
    ChekLfe();
  }

  if (app.STA_StgClr) {
    app.STA_StgClr = false;
    if (StgClrObj) {
      show(StgClrObj, true);
      SlideToRest(*StgClrObj.get());
    }
    if (cnPlyAd) invoke("ShowAnAd", 2);
    PostScore();
    invoke("LdNxtStgN", 4);
  }

  if (st.LifeRefillMgr.AddExLfe) {
    st.LifeRefillMgr.AddExLfe = false;
    ++app.STA_lfeCnt;
    ChekLfe();
  }

  if (st.AlnWveMan.HitBasPlyr) {
    st.AlnWveMan.HitBasPlyr = false;
    thsPlyr = game().findWithTag(tags::Player);
    if (thsPlyr) {
      Vec3 at = thsPlyr->position();
      if (thisPlyrExplo) game().instantiate(thisPlyrExplo, at);
      game().destroy(*thsPlyr.get());
    }
    GameOver();
  }
}

void AppManager::ChekLfe() {
  // The icons count the spare lives: the ship in play has no icon.
  switch (shared(game()).AppManager.STA_lfeCnt) {
    case 4:
      show(Lfe_0, true);
      show(Lfe_1, true);
      show(Lfe_2, true);
      break;
    case 3:
      show(Lfe_0, true);
      show(Lfe_1, true);
      show(Lfe_2, false);
      break;
    case 2:
      show(Lfe_0, true);
      show(Lfe_1, false);
      show(Lfe_2, false);
      break;
    case 1:
      show(Lfe_0, false);
      show(Lfe_1, false);
      show(Lfe_2, false);
      break;
    case 0:
      GameOver();
      break;
    default:
      break;
  }
}

void AppManager::StrtStg() { shared(game()).AppManager.inPly = true; }

void AppManager::IniSpnShp() {
  if (!prf_Plyr || !spnPos_In) return;
  game().instantiate(prf_Plyr, spnPos_In->position());
}

void AppManager::ReSpnShp() {
  if (!prf_Plyr || !spnPos_Si) return;
  Vec3 at = spnPos_Si->position();
  // The new ship appears just above the floor, whatever height the marker was placed at.
  if (Object* floor = game().findWithTag(tags::Floor))
    at.y = floor->position().y + 0.5f * floor->worldScale().y + prf_Plyr->root.scale.y;
  game().instantiate(prf_Plyr, at);
}

void AppManager::ShowAnAd() {
  auto& ads = game().services().ads;
  // An attract-mode demo shows no advertising: nobody asked to play.
  if (!ads || shared(game()).demo || prefs(game()).get(keys::AdsRemoved) != 0) return;
  // The player is naming a high score: the card waits until the name is in.
  if (game().findByName("NameEntry")) {
    invoke("ShowAnAd", 1);
    return;
  }
  if (ads->ready()) ads->show();
}

void AppManager::LdNxtStgN() {
  // A next stage back down the chain (after the boss): one more loop.
  const int here = stageNumber(game().sceneName()), next = stageNumber(nxtStgNme);
  if (here > 0 && next > 0 && next <= here) ++shared(game()).AppManager.loop;
  game().loadScene(nxtStgNme);
}

void AppManager::GameOver() {
  shared(game()).AppManager.isGmeOvr = true;
  PostScore();
  write(GAMEOVERTEXT_presentScore, "Score : " + padded(shared(game()).UI_TextManager.presScre, 3));
  write(GAMEOVERTEXT_bestScore, "Best : " + padded(prefs(game()).get(keys::TopScore), 6));
  if (GmeOvrObj) {
    show(GmeOvrObj, true);
    SlideToRest(*GmeOvrObj.get());
  }
  if (!adAsked_) {
    adAsked_ = true;
    invoke("ShowAnAd", 2);
  }
}

void AppManager::SlideToRest(Object& panel) {
  if (!GO_TxtMvePos) return;
  game().tweens().moveTo(panel, {.y = GO_TxtMvePos->position().y},
                         {.duration = 1, .ease = Ease::Linear});
}

void AppManager::PostScore() {
  // An attract-mode run must never reach the leaderboard.
  auto& st = shared(game());
  if (!st.demo) st.Leaderboard_Google.postScre = true;
}

}  // namespace sv
