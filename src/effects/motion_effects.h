#pragma once
// Decorative motion: each behaviour starts one or more tweens on its own object when the object
// is created, and then leaves it to the tweens.
#include "platform/scene/behaviour.h"

namespace sv {

// Moves by mveToVect over tme seconds after dely, once, at an even speed.
class MyAutoMoveScript : public Behaviour {
 public:
  Vec2 mveToVect;
  float tme = 1, dely = 0;
  void start() override;
  static void describe(Describer<MyAutoMoveScript>& d) {
    d.field("mveToVect", &MyAutoMoveScript::mveToVect)
        .field("tme", &MyAutoMoveScript::tme)
        .field("dely", &MyAutoMoveScript::dely);
  }
};

// Moves by (XmveAmnt, YmveAmnt) over tme seconds after dly at an even speed; with Loope it
// goes back and forth for ever.
class My_AutoMve : public Behaviour {
 public:
  float XmveAmnt = 0, YmveAmnt = 0;
  bool Loope = false;
  float tme = 1, dly = 0;
  void start() override;
  static void describe(Describer<My_AutoMve>& d) {
    d.field("XmveAmnt", &My_AutoMve::XmveAmnt)
        .field("YmveAmnt", &My_AutoMve::YmveAmnt)
        .field("Loope", &My_AutoMve::Loope)
        .field("tme", &My_AutoMve::tme)
        .field("dly", &My_AutoMve::dly);
  }
};

// Shakes sideways by Amnt for tme seconds after dely; with loop the shake starts over for ever.
class MyAutoShakeScript : public Behaviour {
 public:
  float tme = 1, Amnt = 0.1f, dely = 0;
  bool loop = false;
  void start() override;
  static void describe(Describer<MyAutoShakeScript>& d) {
    d.field("tme", &MyAutoShakeScript::tme)
        .field("Amnt", &MyAutoShakeScript::Amnt)
        .field("dely", &MyAutoShakeScript::dely)
        .field("loop", &MyAutoShakeScript::loop);
  }
};

// Swings slowly to and fro about z with its own amplitude, period and starting direction.
class My_GenRot : public Behaviour {
 public:
  float rotAmnt = 0, tme = 0, rndFad = 0;
  int rndDire = 0;
  void start() override;
  static void describe(Describer<My_GenRot>&) {}
};

// After delay, grows by (xScale, yScale) over speed seconds and back, for ever (xMove and
// yMove are read from the content but not used).
class PingPongScale : public Behaviour {
 public:
  float xScale = 1, yScale = 1, xMove = 0, yMove = 0, speed = 1, delay = 0;
  void start() override;
  void scalePingPong();
  void startScaling();
  static void describe(Describer<PingPongScale>& d) {
    d.field("xScale", &PingPongScale::xScale)
        .field("yScale", &PingPongScale::yScale)
        .field("xMove", &PingPongScale::xMove)
        .field("yMove", &PingPongScale::yMove)
        .field("speed", &PingPongScale::speed)
        .field("delay", &PingPongScale::delay)
        .op("scalePingPong", &PingPongScale::scalePingPong);
  }
};

// Throbs: grows to throbAmou times its size over throbTime and back, for ever, across (scaleX),
// down (scaleY) or both (scaleAll), after delay.
class Effect_Throb : public Behaviour {
 public:
  float throbAmou = 1.1f, throbTime = 0.5f;
  bool scaleX = false, scaleY = false, scaleAll = false;
  float delay = 0;
  void start() override;
  static void describe(Describer<Effect_Throb>& d) {
    d.field("throbAmou", &Effect_Throb::throbAmou)
        .field("throbTime", &Effect_Throb::throbTime)
        .field("scaleX", &Effect_Throb::scaleX)
        .field("scaleY", &Effect_Throb::scaleY)
        .field("scaleAll", &Effect_Throb::scaleAll)
        .field("delay", &Effect_Throb::delay);
  }
};

// A title text that slides into place, optionally spinning once about its vertical axis, then
// gives a little shake.
class TitleTxtMve : public Behaviour {
 public:
  // Optional: when it yields no object the slide is skipped, but the spin and the shake are still
  // started.
  ObjRef mveToPosit;
  float tme = 1;
  bool shdRote = false;
  // Holds back the slide and the spin, not the shake.
  float dly = 0;
  bool dontShk = false;
  void start() override;
  static void describe(Describer<TitleTxtMve>& d) {
    d.field("mveToPosit", &TitleTxtMve::mveToPosit)
        .field("tme", &TitleTxtMve::tme)
        .field("shdRote", &TitleTxtMve::shdRote)
        .field("dly", &TitleTxtMve::dly)
        .field("dontShk", &TitleTxtMve::dontShk);
  }
};

// A background that drifts 100 units to the left over 40 s, once.
class BGmve : public Behaviour {
 public:
  void start() override;
  static void describe(Describer<BGmve>&) {}
};

// A border that spins 15 turns about its vertical axis over 5 s, slowing to a stop.
class BrdrRot : public Behaviour {
 public:
  void start() override;
  static void describe(Describer<BrdrRot>&) {}
};

// Fades out over disappearTime after dly; on the splash (isSplsh) it fades back in 5 s later.
class MyFaScript : public Behaviour {
 public:
  float disappearTime = 1, dly = 0;
  bool isSplsh = false;
  void start() override;
  static void describe(Describer<MyFaScript>& d) {
    d.field("disappearTime", &MyFaScript::disappearTime)
        .field("dly", &MyFaScript::dly)
        .field("isSplsh", &MyFaScript::isSplsh);
  }
};

}  // namespace sv
