/*
 * Saves and restores the shared values as JSON, grouped by owner, and guards the stored
 * preferences during a demo. dump and restore both walk the one list in visit, so they agree on
 * names and coverage. Restoring is strict: each listed value must be present and of the right
 * kind.
 */
#include "core/shared_state.h"

#include <nlohmann/json.hpp>

#include "core/prefs.h"

namespace sv {

// Self is const for dump and mutable for restore, so one list serves reading and writing. A new
// shared value needs a line here, or it is neither saved nor restored; the strings are the JSON
// keys, so renaming one makes existing dumps fail to restore. demo and watching are not listed, so
// a restore leaves them as they were set.
template <class Self, class F>
void SharedState::visit(Self& s, F&& f) {
  auto& w = s.AlnWveMan;
  f("AlnWveMan", "cgeDirec", w.cgeDirec);
  f("AlnWveMan", "isMveDn", w.isMveDn);
  f("AlnWveMan", "AlnCnt", w.AlnCnt);
  f("AlnWveMan", "cntAlNow", w.cntAlNow);
  f("AlnWveMan", "St_WveSpd", w.St_WveSpd);
  f("AlnWveMan", "St_FreSped", w.St_FreSped);
  f("AlnWveMan", "HitBasPlyr", w.HitBasPlyr);
  auto& a = s.AppManager;
  f("AppManager", "STA_isFstStg", a.STA_isFstStg);
  f("AppManager", "STA_StgClr", a.STA_StgClr);
  f("AppManager", "inPly", a.inPly);
  f("AppManager", "STA_lfeCnt", a.STA_lfeCnt);
  f("AppManager", "lfeMinus", a.lfeMinus);
  f("AppManager", "SW_Shd", a.SW_Shd);
  f("AppManager", "Shld_IsAct", a.Shld_IsAct);
  f("AppManager", "isGmeOvr", a.isGmeOvr);
  f("AppManager", "loop", a.loop);
  f("CtrlButtons", "MveLft", s.CtrlButtons.MveLft);
  f("CtrlButtons", "MveRght", s.CtrlButtons.MveRght);
  f("CtrlButtons", "Fre", s.CtrlButtons.Fre);
  f("GamePaused", "gameStopped", s.GamePaused.gameStopped);
  f("Leaderboard_Google", "thisLeaderBoard", s.Leaderboard_Google.thisLeaderBoard);
  f("Leaderboard_Google", "postScre", s.Leaderboard_Google.postScre);
  f("LifeRefillMgr", "LfeRefillVal", s.LifeRefillMgr.LfeRefillVal);
  f("LifeRefillMgr", "ChkLifeRefillVal", s.LifeRefillMgr.ChkLifeRefillVal);
  f("LifeRefillMgr", "AddExLfe", s.LifeRefillMgr.AddExLfe);
  f("MultiScoreManager", "plsMulti", s.MultiScoreManager.plsMulti);
  f("MultiScoreManager", "multiIsAlve", s.MultiScoreManager.multiIsAlve);
  auto& p = s.Plyer_Contrl;
  f("Plyer_Contrl", "cnFre", p.cnFre);
  f("Plyer_Contrl", "SW_SH_Trigger", p.SW_SH_Trigger);
  f("Plyer_Contrl", "SW_MF_Trigger", p.SW_MF_Trigger);
  f("Plyer_Contrl", "SW_PB_Trigger", p.SW_PB_Trigger);
  f("Plyer_Contrl", "SW_QF_Trigger", p.SW_QF_Trigger);
  f("Plyer_Contrl", "SW_UF_Trigger", p.SW_UF_Trigger);
  f("Plyer_Contrl", "MF_Actve", p.MF_Actve);
  f("Plyer_Contrl", "PB_Actve", p.PB_Actve);
  f("Plyer_Contrl", "QF_Actve", p.QF_Actve);
  f("Plyer_Contrl", "UF_Actve", p.UF_Actve);
  f("ShpUnlckManager", "chkShipUnlcked", s.ShpUnlckManager.chkShipUnlcked);
  auto& m = s.SpecialWeaponManager;
  f("SpecialWeaponManager", "tnOn_MFicn", m.tnOn_MFicn);
  f("SpecialWeaponManager", "tnOn_QFicn", m.tnOn_QFicn);
  f("SpecialWeaponManager", "tnOn_UFicn", m.tnOn_UFicn);
  f("SpecialWeaponManager", "tnOn_PBicn", m.tnOn_PBicn);
  f("SpecialWeaponManager", "tnOffIcns", m.tnOffIcns);
  f("UI_TextManager", "presScre", s.UI_TextManager.presScre);
  f("UI_TextManager", "chckScreDisplay", s.UI_TextManager.chckScreDisplay);
}

void SharedState::dump(nlohmann::json& out) const {
  visit(*this, [&](const char* group, const char* name, const auto& v) { out[group][name] = v; });
}

bool SharedState::restore(const nlohmann::json& in, std::string& err) {
  if (!in.is_object()) {
    err = "the shared values are not an object";
    return false;
  }
  bool ok = true;
  visit(*this, [&](const char* group, const char* name, auto& v) {
    // visit cannot stop early, so after the first misfit the remaining calls do nothing and err
    // keeps naming that first value.
    if (!ok) return;
    using T = std::remove_reference_t<decltype(v)>;
    auto g = in.find(group);
    // Stays null when the group is absent, is not an object or lacks the name, so all three end in
    // the same error.
    const nlohmann::json* x = nullptr;
    if (g != in.end() && g->is_object())
      if (auto k = g->find(name); k != g->end()) x = &*k;
    // Kinds are matched without conversion, except that a float takes any number. For the integer
    // presScre, 1500 fits but 1500.0 and "1500" do not; for the float St_WveSpd, both 3 and 3.0
    // fit.
    bool fits = x && (std::is_same_v<T, bool>          ? x->is_boolean()
                      : std::is_same_v<T, std::string> ? x->is_string()
                      : std::is_same_v<T, float>       ? x->is_number()
                                                       : x->is_number_integer());
    if (!fits) {
      err = std::string("shared value ") + group + "." + name + " is missing or of the wrong kind";
      ok = false;
      return;
    }
    v = x->get<T>();
  });
  return ok;
}

// During a demo the write is dropped silently, so a later get returns the old value: with a stored
// best of 500, a demo that reaches 900 still reads 500. A game whose state is absent or not a
// SharedState fails the cast and writes as usual.
void Prefs::set(std::string_view key, int value) {
  if (auto* s = dynamic_cast<SharedState*>(g_.state()); s && s->demo) return;
  g_.store().set(key, value);
}

}  // namespace sv
