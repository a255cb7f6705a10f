#pragma once
// The wave manager: drives the alien formation of a stage. The aliens are children of its
// object, so moving the formation moves them all. It slides the wave in, sweeps it from bound
// to bound, steps it down when an alien reports a bound, recounts after kills (speeding up at
// the authored alien counts), plays the march sounds and raises the stage clear when the wave
// is empty. It never destroys aliens and never ends a run itself.
#include "platform/scene/behaviour.h"

namespace sv {

class AlnWveMan : public Behaviour {
 public:
  float dection = 0;  // signed bound-to-bound span; its sign is the sweep direction
  float spd = 0;
  float freSpd = 0;
  float vertIncrement = 0;
  ObjRef fstWvePos;
  ObjRef l_Bnd, r_Bnd, t_Bnd, b_Bnd;
  int waveAmnt = 0;
  ObjList Al1_Amount, Al2_Amount, Al3_Amount;
  std::vector<Object*> found_;  // scratch for recounts
  bool Chk1_Comp = false, Chk2_Comp = false, Chk3_Comp = false, Chk4_Comp = false,
       Chk5_Comp = false;
  int Chk_1 = 0, Chk_2 = 0, Chk_3 = 0, Chk_4 = 0, Chk_5 = 0;
  float spd_1 = 0, spd_2 = 0, spd_3 = 0, spd_4 = 0, spd_5 = 0;
  float freSpd_1 = 0, freSpd_2 = 0, freSpd_3 = 0, freSpd_4 = 0, freSpd_5 = 0;
  TemplateRef SFX_WveEnt;
  TemplateRef SFX_StgIdntShke;
  float WaveSfxTmr = 0;
  bool plyWhiAlnWveSFX = false;  // false: SFX_AlnWve0 plays next
  TemplateRef SFX_AlnWve0, SFX_AlnWve1;

  void start() override;
  void update() override;

  void CntWav();
  void moveWveDn();
  void rstMvement();
  void WveEnterSFX();
  void ShkTxtSFX();

  static void describe(Describer<AlnWveMan>& d) {
    d.field("spd", &AlnWveMan::spd)
        .field("freSpd", &AlnWveMan::freSpd)
        .field("fstWvePos", &AlnWveMan::fstWvePos)
        .field("l_Bnd", &AlnWveMan::l_Bnd)
        .field("r_Bnd", &AlnWveMan::r_Bnd)
        .field("t_Bnd", &AlnWveMan::t_Bnd)
        .field("b_Bnd", &AlnWveMan::b_Bnd)
        .field("waveAmnt", &AlnWveMan::waveAmnt)
        .field("Chk_1", &AlnWveMan::Chk_1)
        .field("Chk_2", &AlnWveMan::Chk_2)
        .field("Chk_3", &AlnWveMan::Chk_3)
        .field("Chk_4", &AlnWveMan::Chk_4)
        .field("Chk_5", &AlnWveMan::Chk_5)
        .field("spd_1", &AlnWveMan::spd_1)
        .field("spd_2", &AlnWveMan::spd_2)
        .field("spd_3", &AlnWveMan::spd_3)
        .field("spd_4", &AlnWveMan::spd_4)
        .field("spd_5", &AlnWveMan::spd_5)
        .field("freSpd_1", &AlnWveMan::freSpd_1)
        .field("freSpd_2", &AlnWveMan::freSpd_2)
        .field("freSpd_3", &AlnWveMan::freSpd_3)
        .field("freSpd_4", &AlnWveMan::freSpd_4)
        .field("freSpd_5", &AlnWveMan::freSpd_5)
        .field("SFX_WveEnt", &AlnWveMan::SFX_WveEnt)
        .field("SFX_StgIdntShke", &AlnWveMan::SFX_StgIdntShke)
        .field("SFX_AlnWve0", &AlnWveMan::SFX_AlnWve0)
        .field("SFX_AlnWve1", &AlnWveMan::SFX_AlnWve1)
        .op("CntWav", &AlnWveMan::CntWav)
        .op("moveWveDn", &AlnWveMan::moveWveDn)
        .op("rstMvement", &AlnWveMan::rstMvement)
        .op("WveEnterSFX", &AlnWveMan::WveEnterSFX)
        .op("ShkTxtSFX", &AlnWveMan::ShkTxtSFX);
  }

 private:
  void playSound(const TemplateRef& sfx);
};

}  // namespace sv
