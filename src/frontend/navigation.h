#pragma once
// The way from launch to the title screen and between the menu screens: the splash, the
// first-run screen shown until it has once been seen through, navigation buttons and the quit
// button.
#include <string>

#include "platform/scene/behaviour.h"

namespace sv {

// Runs the splash: shakes the logo with the splash sound, shows a loading text after a while,
// then leaves for the first-run screen or the title screen.
class ScreenMang : public Behaviour {
 public:
  float time = 0;
  std::string sceneString;  // kept for the scenes; nothing reads it
  ObjRef TEXT_Loading;
  bool signInGameCenter = false;  // kept for the scenes; nothing reads it
  ObjRef logo;
  TemplateRef SFX_Splsh;

  void start() override;
  void loadScene();
  void loadingText();
  void PlySfx();

  static void describe(Describer<ScreenMang>& d) {
    d.field("time", &ScreenMang::time)
        .field("sceneString", &ScreenMang::sceneString)
        .field("TEXT_Loading", &ScreenMang::TEXT_Loading)
        .field("signInGameCenter", &ScreenMang::signInGameCenter)
        .field("logo", &ScreenMang::logo)
        .field("SFX_Splsh", &ScreenMang::SFX_Splsh)
        .op("loadScene", &ScreenMang::loadScene)
        .op("loadingText", &ScreenMang::loadingText)
        .op("PlySfx", &ScreenMang::PlySfx);
  }
};

// The first-run screen: stays ldTme seconds, remembers that it was seen, goes to the title.
class GA_ScrnMgr : public Behaviour {
 public:
  float ldTme = 0;

  void start() override;
  void ldNw();

  static void describe(Describer<GA_ScrnMgr>& d) {
    d.field("ldTme", &GA_ScrnMgr::ldTme).op("ldNw", &GA_ScrnMgr::ldNw);
  }
};

// A navigation button: a press clicks, dips and swells the button, and loads sceneName 0.75 s
// later. ScrnNv and LoadScreen are the same button under two names.
class NavButton : public Behaviour {
 public:
  std::string sceneName;
  TemplateRef SFX_PressedButton;

  void press();
  void LodNw();

 protected:
  template <class T>
  static void describeCommon(Describer<T>& d) {
    d.template field<std::string>("sceneName", &T::sceneName)
        .template field<TemplateRef>("SFX_PressedButton", &T::SFX_PressedButton)
        .op("LodNw", &T::LodNw);
  }
};

class ScrnNv : public NavButton {
 public:
  void ldScen() { press(); }
  static void describe(Describer<ScrnNv>& d) {
    describeCommon(d);
    d.op("ldScen", &ScrnNv::ldScen);
  }
};

class LoadScreen : public NavButton {
 public:
  void loadScene() { press(); }
  static void describe(Describer<LoadScreen>& d) {
    describeCommon(d);
    d.op("loadScene", &LoadScreen::loadScene);
  }
};

// Quits at once, with no confirmation.
class LeaveApp : public Behaviour {
 public:
  void leave();
  static void describe(Describer<LeaveApp>& d) { d.op("leave", &LeaveApp::leave); }
};

}  // namespace sv
