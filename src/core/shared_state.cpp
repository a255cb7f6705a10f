#include "core/shared_state.h"

#include <nlohmann/json.hpp>

#include "core/prefs.h"

namespace sv {

void SharedState::dump(nlohmann::json& out) const {
  out["AlnWveMan"] = {{"cgeDirec", AlnWveMan.cgeDirec},   {"isMveDn", AlnWveMan.isMveDn},
                      {"AlnCnt", AlnWveMan.AlnCnt},       {"cntAlNow", AlnWveMan.cntAlNow},
                      {"St_WveSpd", AlnWveMan.St_WveSpd}, {"St_FreSped", AlnWveMan.St_FreSped},
                      {"HitBasPlyr", AlnWveMan.HitBasPlyr}};
  out["AppManager"] = {{"STA_isFstStg", AppManager.STA_isFstStg}, {"STA_StgClr", AppManager.STA_StgClr},
                       {"inPly", AppManager.inPly},               {"STA_lfeCnt", AppManager.STA_lfeCnt},
                       {"lfeMinus", AppManager.lfeMinus},         {"SW_Shd", AppManager.SW_Shd},
                       {"Shld_IsAct", AppManager.Shld_IsAct}};
  out["CtrlButtons"] = {
      {"MveLft", CtrlButtons.MveLft}, {"MveRght", CtrlButtons.MveRght}, {"Fre", CtrlButtons.Fre}};
  out["GamePaused"] = {{"gameStopped", GamePaused.gameStopped}};
  out["Leaderboard_Google"] = {{"thisLeaderBoard", Leaderboard_Google.thisLeaderBoard},
                               {"postScre", Leaderboard_Google.postScre}};
  out["LifeRefillMgr"] = {{"LfeRefillVal", LifeRefillMgr.LfeRefillVal},
                          {"ChkLifeRefillVal", LifeRefillMgr.ChkLifeRefillVal},
                          {"AddExLfe", LifeRefillMgr.AddExLfe}};
  out["MultiScoreManager"] = {{"plsMulti", MultiScoreManager.plsMulti},
                              {"multiIsAlve", MultiScoreManager.multiIsAlve}};
  const auto& p = Plyer_Contrl;
  out["Plyer_Contrl"] = {{"cnFre", p.cnFre},
                         {"SW_SH_Trigger", p.SW_SH_Trigger},
                         {"SW_MF_Trigger", p.SW_MF_Trigger},
                         {"SW_PB_Trigger", p.SW_PB_Trigger},
                         {"SW_QF_Trigger", p.SW_QF_Trigger},
                         {"SW_UF_Trigger", p.SW_UF_Trigger},
                         {"MF_Actve", p.MF_Actve},
                         {"PB_Actve", p.PB_Actve},
                         {"QF_Actve", p.QF_Actve},
                         {"UF_Actve", p.UF_Actve}};
  out["ShpUnlckManager"] = {{"chkShipUnlcked", ShpUnlckManager.chkShipUnlcked}};
  const auto& s = SpecialWeaponManager;
  out["SpecialWeaponManager"] = {{"tnOn_MFicn", s.tnOn_MFicn},
                                 {"tnOn_QFicn", s.tnOn_QFicn},
                                 {"tnOn_UFicn", s.tnOn_UFicn},
                                 {"tnOn_PBicn", s.tnOn_PBicn},
                                 {"tnOffIcns", s.tnOffIcns}};
  out["UI_TextManager"] = {{"presScre", UI_TextManager.presScre},
                           {"chckScreDisplay", UI_TextManager.chckScreDisplay}};
}

void Prefs::set(std::string_view key, int value) {
  if (auto* s = dynamic_cast<SharedState*>(g_.state()); s && s->demo) return;
  g_.store().set(key, value);
}

}  // namespace sv
