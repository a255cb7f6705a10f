#pragma once
// The persisted values: integers under text keys, kept across runs. Every key the game uses is
// named here and nowhere else. Each read goes to the store afresh.
#include <string_view>

#include "platform/game.h"

namespace sv {

namespace keys {
inline constexpr std::string_view ShipSlec = "ShipSlec";
inline constexpr std::string_view TopScore = "TopScore";
inline constexpr std::string_view Mus_Status = "Mus_Status";
inline constexpr std::string_view PlayCounter = "PlayCounter";
inline constexpr std::string_view UserWatchedGASCRN = "UserWatchedGASCRN";
inline constexpr std::string_view AdsRemoved = "AdsRemoved";
inline constexpr std::string_view Shp1Unlck = "Shp1Unlck";
inline constexpr std::string_view Shp2Unlck = "Shp2Unlck";
inline constexpr std::string_view Shp3Unlck = "Shp3Unlck";
inline constexpr std::string_view Shp4Unlck = "Shp4Unlck";
inline constexpr std::string_view all[] = {ShipSlec,          TopScore,   Mus_Status, PlayCounter,
                                           UserWatchedGASCRN, AdsRemoved, Shp1Unlck,  Shp2Unlck,
                                           Shp3Unlck,         Shp4Unlck};
}  // namespace keys

class Prefs {
 public:
  explicit Prefs(Game& g) : g_(g) {}
  int get(std::string_view key) const { return g_.store().get(key); }
  // Writes are dropped during a demo run, so attract mode never changes what the player keeps.
  void set(std::string_view key, int value);

  int shipSlec() const { return get(keys::ShipSlec); }
  int topScore() const { return get(keys::TopScore); }
  int musStatus() const { return get(keys::Mus_Status); }
  int playCounter() const { return get(keys::PlayCounter); }
  int userWatchedGASCRN() const { return get(keys::UserWatchedGASCRN); }
  int adsRemoved() const { return get(keys::AdsRemoved); }

 private:
  Game& g_;
};

inline Prefs prefs(Game& g) { return Prefs(g); }

}  // namespace sv
