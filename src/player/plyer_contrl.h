#pragma once
// The player's ship: steps sideways while a key or an on-screen button is held, settles on the
// floor, and fires its volleys: the normal shot of the chosen ship and the special modes that
// pickups switch on for a short while.
#include "platform/scene/behaviour.h"

namespace sv {

class Plyer_Contrl : public Behaviour {
 public:
  ObjRef scrBnd_Left;   // looked up at set-up
  ObjRef scrBnd_Right;  // looked up at set-up
  ObjRef dply_NrmlFre;
  TemplateRef prf_NrmlFre;
  TemplateRef SFX_NrmlFre, SFX_MF, SFX_QF, SFX_PB;
  ObjRef dply_MF_45, dply_MF_315;
  TemplateRef MF_Bull45, MF_Bull315;
  ObjRef dply_QF0, dply_QF1, dply_QF2, dply_QF3;
  TemplateRef QF_Bull0, QF_Bull1, QF_Bull2, QF_Bull3;
  ObjRef dply_PB;
  TemplateRef PB_Bull;
  ObjRef animat;  // our ships carry no animator; kept so every ship template reads the same
  // Which of the five ships a template is. Nothing reads them; they document the template.
  bool isClass = false, isFghtr = false, isSpcTank = false, isGalaxi = false, isDarkDest = false;

  void start() override;
  void update() override;
  void onCollision(Object& other) override;

  void TnOffSW();
  void AlowFreAftSW();

  static void describe(Describer<Plyer_Contrl>& d) {
    d.field("dply_NrmlFre", &Plyer_Contrl::dply_NrmlFre)
        .field("prf_NrmlFre", &Plyer_Contrl::prf_NrmlFre)
        .field("SFX_NrmlFre", &Plyer_Contrl::SFX_NrmlFre)
        .field("SFX_MF", &Plyer_Contrl::SFX_MF)
        .field("SFX_QF", &Plyer_Contrl::SFX_QF)
        .field("SFX_PB", &Plyer_Contrl::SFX_PB)
        .field("dply_MF_45", &Plyer_Contrl::dply_MF_45)
        .field("dply_MF_315", &Plyer_Contrl::dply_MF_315)
        .field("MF_Bull45", &Plyer_Contrl::MF_Bull45)
        .field("MF_Bull315", &Plyer_Contrl::MF_Bull315)
        .field("dply_QF0", &Plyer_Contrl::dply_QF0)
        .field("dply_QF1", &Plyer_Contrl::dply_QF1)
        .field("dply_QF2", &Plyer_Contrl::dply_QF2)
        .field("dply_QF3", &Plyer_Contrl::dply_QF3)
        .field("QF_Bull0", &Plyer_Contrl::QF_Bull0)
        .field("QF_Bull1", &Plyer_Contrl::QF_Bull1)
        .field("QF_Bull2", &Plyer_Contrl::QF_Bull2)
        .field("QF_Bull3", &Plyer_Contrl::QF_Bull3)
        .field("dply_PB", &Plyer_Contrl::dply_PB)
        .field("PB_Bull", &Plyer_Contrl::PB_Bull)
        .field("isClass", &Plyer_Contrl::isClass)
        .field("isFghtr", &Plyer_Contrl::isFghtr)
        .field("isSpcTank", &Plyer_Contrl::isSpcTank)
        .field("isGalaxi", &Plyer_Contrl::isGalaxi)
        .field("isDarkDest", &Plyer_Contrl::isDarkDest)
        .op("TnOffSW", &Plyer_Contrl::TnOffSW)
        .op("AlowFreAftSW", &Plyer_Contrl::AlowFreAftSW);
  }

 private:
  void StepLeft();
  void StepRight();
  void Volley(bool fromButton);
  void NormalShot(int ship);
  void MFShot();
  void QFShot();
  void PBShot();
  void ReArm();
  void Fire(const TemplateRef& bullet, const ObjRef& muzzle, float rotationZ = 0);
  void Play(const TemplateRef& sound);

  ObjRef rigBody;  // the ship itself when it carries a rigid body
};

}  // namespace sv
