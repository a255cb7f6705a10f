#pragma once
// The autopilot plays through the same inputs a player has: it lines the ship up under an
// alien, fires, and steps away from alien shots. It presses keys only ("a", "d", "space"), as
// synthetic input, and reads the scene the way a player sees it: where the ship, the aliens,
// the shots and the bases are. Its scratch lists keep their room between frames, so a frame
// allocates nothing once they have grown to the scene's size.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/game.h"

namespace sv {

class Autopilot {
 public:
  Autopilot();
  void drive(Game& game);  // sets this frame's keys; call before stepping

 private:
  // Frames looked ahead when checking a move against the alien shots.
  static constexpr int kHorizon = 45;
  // The bases as seen from below: for each narrow column of the playfield, the height of the
  // highest piece standing in it (or kNone).
  static constexpr float kBinWidth = 0.125f;
  static constexpr float kBinLeft = -12.0f;
  static constexpr int kBins = 192;
  static constexpr float kNone = -1e9f;

  void look(Game& game);
  // The first frame within the look-ahead at which a shot would strike the ship moving in
  // direction dir (-1, 0, +1); kHorizon + 1 when none would.
  int firstHit(float shipX, float shipY, int dir, float dt) const;
  float baseTop(float x, float halfWidth) const;  // highest piece over [x-h, x+h], or kNone
  void chooseTarget(float shipX, float shipY);
  void press(Game& game, int dir);

  struct Seen {
    Object* object;
    Vec2 pos;
    float fall;  // shots: how fast it falls
  };

  void layBases();

  std::vector<Seen> aliens_, shots_;
  std::vector<Object*> pieces_;
  // The bases only change when a piece goes, so the columns are worked out again only then
  // (and now and then in any case).
  size_t piecesSeen_ = 0;
  int basesAge_ = 0;
  std::array<float, kBins> baseTop_{};
  Object* ship_ = nullptr;
  float leftLimit_ = -1e9f, rightLimit_ = 1e9f;

  bool hasTarget_ = false;
  uint32_t targetId_ = 0;
  float aimX_ = 0;

  // The formation's sideways speed, measured from frame to frame.
  ObjRef formation_;
  float formationX_ = 0;
  float formationVx_ = 0;
  float bulletSpeed_ = 13.0f;  // learnt from our own shots in flight
  int fireWait_ = 0;
};

}  // namespace sv
