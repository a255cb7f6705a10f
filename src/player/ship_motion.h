#pragma once
// How the player's ship moves sideways: what its behaviour (Plyer_Contrl) does and the autopilot
// plans with, written once.
namespace sv::ship {

// Sideways movement per frame per held direction.
inline constexpr float kStep = 1.0f / 9.5f;
// How close the ship may come to a side bound before it stops stepping toward it.
inline constexpr float kMargin = 0.6f;

}  // namespace sv::ship
