#pragma once
// The game and the outside: leaderboard sign-in at the splash, score posting on the stages,
// the board on a button, the rate buttons and the privacy-policy link.
#include <string>

#include "platform/scene/behaviour.h"

namespace sv {

class Leaderboard_Google : public Behaviour {
 public:
  std::string leaderBoard;
  bool isSplashScreen = false;

  void start() override;
  void update() override;

  void AuthenticateUser();
  void GameOver();
  void OnShowLeaderBoard();

  static void describe(Describer<Leaderboard_Google>& d) {
    d.field("leaderBoard", &Leaderboard_Google::leaderBoard)
        .field("isSplashScreen", &Leaderboard_Google::isSplashScreen)
        .op("AuthenticateUser", &Leaderboard_Google::AuthenticateUser)
        .op("GameOver", &Leaderboard_Google::GameOver)
        .op("OnShowLeaderBoard", &Leaderboard_Google::OnShowLeaderBoard);
  }

 private:
  bool askName_ = false;  // the run's entry wants its name, from the next frame
};

// Throbs until it has been pressed once; a press opens the app store page a second later.
class RateButton : public Behaviour {
 public:
  TemplateRef Audio_Button;

  void start() override;
  void buttonPress();
  void Ratnow();

  static void describe(Describer<RateButton>& d) {
    d.field("Audio_Button", &RateButton::Audio_Button)
        .op("buttonPress", &RateButton::buttonPress)
        .op("Ratnow", &RateButton::Ratnow);
  }
};

// A plain rate button for the other app store.
class Rat : public Behaviour {
 public:
  void RatU();
  static void describe(Describer<Rat>& d) { d.op("RatU", &Rat::RatU); }
};

class Private : public Behaviour {
 public:
  void openPrivacyLink();
  static void describe(Describer<Private>& d) {
    d.op("openPrivacyLink", &Private::openPrivacyLink);
  }
};

}  // namespace sv
