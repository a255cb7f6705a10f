#pragma once
// The loop part owns the frame loop: the game's fixed frames on the real clock (FrameClock),
// input waiting for its game frame (FrameInput), and the step that a host calls once per drawn
// frame. Desktop ties the window, the input, the drawing and the sound together around it.
//
// src/platform/sdl/ is the desktop front end on SDL2, in parts, each only on the parts before
// it: drawing, audio, input, window, loop. It is the only code that sees SDL; all of it sits
// on the game (platform/game.h).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/game.h"
#include "platform/sdl/window/window.h"

namespace sv::sdl {

class Renderer;
class Mixer;

class Desktop {
 public:
  Desktop();                   // logs to stderr only
  explicit Desktop(Log& log);  // logs to the game's log
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Opens the window and its renderer (audio and gamepads start after the first frame). On
  // failure err says why; with no display at all it says to run with --headless.
  bool open(const DesktopOptions& options, std::string& err);

  // Called around each game frame with its number (from 1): before it steps (drivers such as
  // the autopilot), and after (tracing, dumps). While the window has lost the focus or is
  // minimised, inactive is asked before each drawn frame: true when the game has paused itself
  // and waits for the player (its frames go on, so a run's frames keep time with the clock),
  // false (or none) to stop the game and its sound until the window is back.
  struct FrameHooks {
    std::function<void(Game&, uint64_t)> before, after;
    std::function<bool(Game&)> inactive;
    // A gamepad that was connected went away: called before the next game frame.
    std::function<void(Game&)> padUnplugged;
  };

  // The loop, one turn at a time, so that any host can drive it: the desktop's own loop below,
  // or a browser's animation frame. The game runs its fixed 60 frames a second of real time
  // (each with frame time 1/60), whatever rate the display draws at: each turn runs the game
  // frames that fell due (none, one or several, catching up at most the game's clamp on one
  // frame's time after a stall), input events reaching the game frame they arrived in; drawing
  // blends the last two game frames.
  //
  // start() gives the window to a game from the next turn on, until the window closes or the
  // game asks to quit; then `ended` is called. A game started while another runs (a replay
  // watched from a menu) plays over it, and the one below gets the window back when it ends.
  void start(Game& game, const FrameHooks& hooks = {}, std::function<void()> ended = {});
  enum class Turn {
    kDrawn,     // call again at the next drawn frame
    kInactive,  // the window is in the background and the game paused: call again on an event
    kOver,      // no game is left to show
  };
  // One turn: polls the input, runs the game frames that fell due, draws if anything changed,
  // presents, and gives the background's same-thread jobs their turn. Never waits.
  Turn step();
  // The desktop's host: steps until no game is left, sleeping until the next drawn frame (or
  // waiting for the display) between turns, and for events while the window is inactive.
  void loop();
  // start() and loop(); returns the exit code. Not from inside a frame: start() there.
  int run(Game& game, const FrameHooks& hooks = {});

  Renderer& renderer();
  Mixer& mixer();
  bool fontLoaded() const;
  // Saves what the window shows now as a PNG in prefDir/screenshots/ (or as `file`); returns
  // the file, empty on failure (logged).
  std::filesystem::path screenshot(const std::filesystem::path& file = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sv::sdl
