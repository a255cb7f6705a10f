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
  float skipAfter = 0.5f;   // real seconds after which any key, click or tap moves on at once
  std::string sceneString;  // kept for the scenes; nothing reads it
  ObjRef TEXT_Loading;
  bool signInGameCenter = false;  // kept for the scenes; nothing reads it
  ObjRef logo;
  TemplateRef SFX_Splsh;

  void start() override;
  void update() override;
  void loadScene();
  void loadingText();
  void PlySfx();

  static void describe(Describer<ScreenMang>& d) {
    d.field("time", &ScreenMang::time)
        .field("skipAfter", &ScreenMang::skipAfter)
        .field("sceneString", &ScreenMang::sceneString)
        .field("TEXT_Loading", &ScreenMang::TEXT_Loading)
        .field("signInGameCenter", &ScreenMang::signInGameCenter)
        .field("logo", &ScreenMang::logo)
        .field("SFX_Splsh", &ScreenMang::SFX_Splsh)
        .op("loadScene", &ScreenMang::loadScene)
        .op("loadingText", &ScreenMang::loadingText)
        .op("PlySfx", &ScreenMang::PlySfx);
  }

 private:
  float shown_ = 0;
  bool left_ = false;
};

// Any key, click or tap, once a screen has shown for `after` real seconds: the player wants on.
bool skipWanted(Game& g, float& shown, float after);

// The first-run screen: stays ldTme seconds, remembers that it was seen, goes to the title.
class GA_ScrnMgr : public Behaviour {
 public:
  float ldTme = 0;
  float skipAfter = 0.5f;  // real seconds after which any key, click or tap moves on at once

  void start() override;
  void update() override;
  void ldNw();

  static void describe(Describer<GA_ScrnMgr>& d) {
    d.field("ldTme", &GA_ScrnMgr::ldTme)
        .field("skipAfter", &GA_ScrnMgr::skipAfter)
        .op("ldNw", &GA_ScrnMgr::ldNw);
  }

 private:
  float shown_ = 0;
  bool left_ = false;
};

// A button that opens a panel over the screen (the help card, the privacy statement): one at a
// time, created from prf_Panel where the template places it.
class PanelButton : public Behaviour {
 public:
  TemplateRef prf_Panel;
  TemplateRef SFX_PressedButton;

  void ShowPanel();

  static void describe(Describer<PanelButton>& d) {
    d.field("prf_Panel", &PanelButton::prf_Panel)
        .field("SFX_PressedButton", &PanelButton::SFX_PressedButton)
        .op("ShowPanel", &PanelButton::ShowPanel);
  }

 private:
  ObjRef shown_;
};

// On a panel: closes it (the panel is the topmost object this sits under).
class PanelClose : public Behaviour {
 public:
  TemplateRef SFX_PressedButton;

  void ClosePanel();

  static void describe(Describer<PanelClose>& d) {
    d.field("SFX_PressedButton", &PanelClose::SFX_PressedButton)
        .op("ClosePanel", &PanelClose::ClosePanel);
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

  static constexpr double kRunWait = 1.5;  // seconds a world board run's id may take

 protected:
  bool waitForRun_ = false;
  double pressedAt_ = 0;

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
