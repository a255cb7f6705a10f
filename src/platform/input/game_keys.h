#pragma once
// The game's own key names: the keys the rules and the menus read, and the ones the player's
// bindings, the front end and the autopilot press. Every name the code uses is named here and
// nowhere else (input scripts and settings files spell them as text). The input knows exactly
// these and the other letters and digits; a name it does not know reads as never pressed, so
// the code names keys only through these constants, where a typing mistake does not compile.
#include <array>
#include <string_view>

namespace sv::gameKeys {

inline constexpr std::string_view A = "a";            // move left
inline constexpr std::string_view D = "d";            // move right
inline constexpr std::string_view Space = "space";    // fire
inline constexpr std::string_view E = "e";            // the back key's second name
inline constexpr std::string_view Escape = "escape";  // back
inline constexpr std::string_view P = "p";            // pause
// The menu keys: the arrows move the focus (and the ship), Return presses the focused button.
inline constexpr std::string_view Left = "left";
inline constexpr std::string_view Right = "right";
inline constexpr std::string_view Up = "up";
inline constexpr std::string_view Down = "down";
inline constexpr std::string_view Return = "return";
// Read by a screen or two and otherwise only a touch of the game, like the letters.
inline constexpr std::string_view Tab = "tab";
inline constexpr std::string_view Backspace = "backspace";
inline constexpr std::string_view Other = "other";  // any key without a name here

// The keys held as they are, each with a bit of its own in the frame's feed, in the order of
// those bits. A recorded run keeps the bits, so the order never changes.
inline constexpr std::array<std::string_view, 10> held{A,    D,     Space, E,    Escape,
                                                       Left, Right, P,     Down, Return};

}  // namespace sv::gameKeys
