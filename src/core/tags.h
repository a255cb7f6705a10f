#pragma once
// The object tags the game's code reads or gives: every tag the behaviours use is named here and
// nowhere else in the code (the scenes and templates in content/ carry them as text). A mistyped
// name here fails the tags test, which looks for each of them in the content; a mistyped name in
// the code does not compile.
#include <string_view>

namespace sv::tags {

// The stage's bounds and ground.
inline constexpr std::string_view L_Bnd = "L_Bnd";
inline constexpr std::string_view R_Bnd = "R_Bnd";
inline constexpr std::string_view T_Bnd = "T_Bnd";
inline constexpr std::string_view Floor = "Floor";

// The player's side: the ship, its normal bullet, a piece of a base, a shield area.
inline constexpr std::string_view Player = "Player";
inline constexpr std::string_view NormalBllt = "NormalBllt";
inline constexpr std::string_view Bse = "Bse";
inline constexpr std::string_view Sheld = "Sheld";

// The enemies: the wave's aliens by row, an enemy bullet, the saucer, the boss, and the areas
// that turn the roaming enemy back.
inline constexpr std::string_view Alien0 = "Alien0";
inline constexpr std::string_view Alien1 = "Alien1";
inline constexpr std::string_view Alien2 = "Alien2";
inline constexpr std::string_view AlnFre = "AlnFre";
inline constexpr std::string_view UFO = "UFO";
inline constexpr std::string_view Boss = "Boss";
inline constexpr std::string_view EnemyZone_Left = "EnemyZone_Left";
inline constexpr std::string_view EnemyZone_Right = "EnemyZone_Right";
inline constexpr std::string_view EnemyZone_Top = "EnemyZone_Top";
inline constexpr std::string_view EnemyZone_Bottom = "EnemyZone_Bottom";
// What stops an enemy bullet and nothing else. No object in the content carries it yet.
inline constexpr std::string_view Blank = "Blank";

// The bonus objects by their points, the markers they are laid out on, and the special-weapon
// pickups (SH is the shield).
inline constexpr std::string_view PtsBns10 = "PtsBns10";
inline constexpr std::string_view PtsBns25 = "PtsBns25";
inline constexpr std::string_view PtsBns50 = "PtsBns50";
inline constexpr std::string_view PtsBns75 = "PtsBns75";
inline constexpr std::string_view PtsBns100 = "PtsBns100";
inline constexpr std::string_view PtsBns = "PtsBns";  // what every bonus object's tag begins with
inline constexpr std::string_view BnsPtPosi = "BnsPtPosi";
inline constexpr std::string_view SW_SH = "SW_SH";
inline constexpr std::string_view SW_MF = "SW_MF";
inline constexpr std::string_view SW_PB = "SW_PB";
inline constexpr std::string_view SW_QF = "SW_QF";
inline constexpr std::string_view SW_UF = "SW_UF";

// The music object that outlives scene loads.
inline constexpr std::string_view GameMusic = "GameMusic";

// What the game makes for itself and a recorded run leaves out of its checks: the settings
// panel, and everything that shows the world board (which depends on the network).
inline constexpr std::string_view Settings = "Settings";
inline constexpr std::string_view WorldBoard = "WorldBoard";

inline constexpr std::string_view all[] = {
    L_Bnd,     R_Bnd,    T_Bnd,          Floor,           Player,        NormalBllt,
    Bse,       Sheld,    Alien0,         Alien1,          Alien2,        AlnFre,
    UFO,       Boss,     EnemyZone_Left, EnemyZone_Right, EnemyZone_Top, EnemyZone_Bottom,
    Blank,     PtsBns10, PtsBns25,       PtsBns50,        PtsBns75,      PtsBns100,
    BnsPtPosi, SW_SH,    SW_MF,          SW_PB,           SW_QF,         SW_UF,
    GameMusic, Settings, WorldBoard};

inline bool isPickup(std::string_view tag) {
  return tag == SW_SH || tag == SW_MF || tag == SW_PB || tag == SW_QF || tag == SW_UF;
}

}  // namespace sv::tags
