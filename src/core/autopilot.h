#pragma once
// The autopilot plays through the same inputs a player has: it lines the ship up under a
// target, fires, and steps away from enemy shots. Its targets are the aliens of the formation,
// the roaming enemy and the path rider (whose motion it leads), the boss, and, when they are
// in line anyway, saucers, bonus objects and pickups. It presses keys only ("a", "d",
// "space"), as synthetic input, and reads the scene the way a player sees it: where things
// are, how fast they move and how big they are. Its scratch lists keep their room between
// frames, so a frame allocates nothing once they have grown to the scene's size.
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
  // Frames looked ahead when checking a move against the enemy shots.
  static constexpr int kHorizon = 45;
  // The bases as seen from below: for each narrow column of the playfield, the height of the
  // highest piece standing in it (or kNone).
  static constexpr float kBinWidth = 0.125f;
  static constexpr float kBinLeft = -12.0f;
  static constexpr int kBins = 192;
  static constexpr float kNone = -1e9f;
  // The boss hops between a few places: those it has been seen resting at.
  static constexpr size_t kMaxRests = 16;

  enum class Kind : uint8_t {
    Alien,  // one of the formation
    Loose,  // an alien of its own: the roaming enemy, the path rider
    Boss,
    Extra,  // a saucer, a bonus object, a pickup: worth a shot when it is in line
  };

  struct Seen {
    Object* object;
    Vec2 pos;
    float fall;  // shots: how fast it falls
  };
  struct Target {
    Object* object;
    Vec2 pos;
    Vec2 vel;
    Vec2 half;  // half the size of its collision box
    Kind kind;
    bool spoils;  // a pickup whose shots would not hurt the boss
  };
  struct Track {
    uint32_t id;
    Vec2 pos;
  };

  void look(Game& game);
  void measure(float dt);  // the targets' velocities
  void learnRests();
  // Where a target will be after `secs`, and when our shot fired now would reach it.
  Vec2 ahead(const Target& t, float secs) const;
  Vec2 meetPoint(const Target& t, float shipY) const;
  // The first frame within the look-ahead at which a shot would strike the ship moving in
  // direction dir (-1, 0, +1); kHorizon + 1 when none would.
  int firstHit(float shipX, float shipY, int dir, float dt) const;
  float baseTop(float x, float halfWidth) const;  // highest piece over [x-h, x+h], or kNone
  bool blocked(float x, float shipY) const;       // would a shot from x end on a base?
  void chooseTarget(float shipX, float shipY);
  void press(Game& game, int dir);

  void layBases();

  std::vector<Target> targets_;
  std::vector<Seen> shots_;
  std::vector<Object*> pieces_;
  // Where the free-moving targets stood last frame, to tell how fast they go.
  std::vector<Track> tracks_, lastTracks_;
  // The bases only change when a piece goes, so the columns are worked out again only then
  // (and now and then in any case).
  size_t piecesSeen_ = 0;
  int basesAge_ = 0;
  std::array<float, kBins> baseTop_{};
  Object* ship_ = nullptr;
  Object* formationObj_ = nullptr;
  bool bossPresent_ = false;
  float leftLimit_ = -1e9f, rightLimit_ = 1e9f;

  bool hasTarget_ = false;
  bool needClear_ = false;  // fire only with no base piece above the ship
  uint32_t targetId_ = 0;
  float aimX_ = 0;               // where the ship heads for
  float aimLo_ = 0, aimHi_ = 0;  // a shot fired from within this span hits

  // The formation's sideways speed, measured from frame to frame.
  ObjRef formation_;
  float formationX_ = 0;
  float formationVx_ = 0;

  uint32_t bossId_ = 0;
  std::array<Vec2, kMaxRests> rests_{};
  size_t restCount_ = 0;

  float bulletSpeed_ = 13.0f;  // learnt from our own shots in flight
  int fireWait_ = 0;
};

}  // namespace sv
