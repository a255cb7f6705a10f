#pragma once
// The window part owns the window and its start-up: SDL's video system brought up (hints, the
// compose table, no stand-in display), the window at its remembered size, the accelerated or
// software renderer, the window's own events (focus, size, uncovering, closing), fullscreen,
// the icon, screenshots and window.json. On the drawing part.
#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/game.h"
#include "platform/sdl/drawing/handles.h"
#include "platform/sdl/drawing/renderer.h"
#include "platform/sdl/window/window_prefs.h"

namespace sv::sdl {

struct DesktopOptions {
  std::filesystem::path genDir;   // generated content: sprites/, sounds/, font/
  std::filesystem::path prefDir;  // window.json, screenshots/
  int width = 1280, height = 600;
  bool fullscreen = false;
  bool vsync = true;      // off: presents do not wait for the display, so maxFps may exceed it
  int maxFps = 0;         // drawn frames a second; 0: the display's rate (60 when unknown)
  bool software = false;  // skip the accelerated renderer
  // Size and fullscreen from prefDir/window.json (fullscreen = true above still forces it),
  // saved there at exit.
  bool remember = true;
  bool pauseWhenInactive = true;  // focus loss or minimising pauses the game (and its sound)
  bool audio = true;
  std::string title = "Star Volley";
  FileWriter* writer = nullptr;  // takes window.json to the disk (none: written at once)
  // Given its turn after each frame (a writer without threads); none: nothing to run.
  Background* background = nullptr;
  // Called once the display is reached and before the window opens, so that the game's own
  // start-up work can run beside the display's and be waited for here: false stops the opening
  // (why says what stopped it) with no window shown.
  std::function<bool(std::string& why)> beforeWindow;
  // The font, read beside the display's start-up too; none: read as the drawing starts.
  std::function<FontFiles()> font;
};

// The per-user folder for settings and screenshots, created if needed ("." when unavailable).
std::filesystem::path prefPath();

// Milliseconds since the process started, to the nearest one (-1 when unknown).
long msSinceProcessStart();

class Window {
 public:
  explicit Window(Log& log) : log_(log) {}
  ~Window() { close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Brings up the video system and opens the window and its renderer. On failure err says why;
  // with no display at all it says to run with --headless.
  bool open(const DesktopOptions& options, std::string& err);
  // The renderer, the window, then the video system.
  void close();
  bool opened() const { return opened_; }
  const DesktopOptions& options() const { return opt; }
  Renderer& renderer() { return *renderer_; }
  bool hasRenderer() const { return renderer_ != nullptr; }
  int refreshHz() const { return refreshHz_; }

  // The window's own events take effect at once (true); the player's input waits for its game
  // frame (false). quit: the window was closed.
  bool windowLevel(const SDL_Event& e, bool& quit);
  // Focus lost or minimised.
  bool inactive() const { return focusLost_ || minimized_; }
  // A game takes the window: its settings say what the window is now, without being written.
  void adopt(Game& g);
  // F11: the window and the game's settings switch together.
  void toggleFullscreen(Game* game);
  // A setting changed on the settings screen: the window follows. (Volumes are read by the
  // mixer each frame.)
  void followSettings(Game& g);
  // Window coordinates (or 0..1 of the window for touch) to output pixels, then to the world.
  Vec2 toWorld(float wx, float wy, bool normalised);
  // The first frame is up: the log says when, and the window gets its icon.
  void firstFrameShown();
  // What the window shows as a PNG in prefDir/screenshots/ (or as `file`); empty on failure
  // (logged).
  std::filesystem::path capture(std::filesystem::path file = {});
  // window.json, when the window is remembered.
  void savePrefs();

 private:
  void windowEvent(const SDL_WindowEvent& w, bool& quit);
  void readRealSize();

  Log& log_;
  DesktopOptions opt;
  bool sdlUp_ = false, opened_ = false;
  WindowPtr window_;
  RendererPtr sdlRenderer_;
  std::unique_ptr<Renderer> renderer_;
  WindowPrefs prefs_;
  int refreshHz_ = 0;
  int realW_ = 0, realH_ = 0;  // the window as the display server has it (0: as SDL says)
  bool focusLost_ = false, minimized_ = false;
  int shots_ = 0;
  uint64_t settingsSeen_ = 0;  // the settings revision the window last followed
};

}  // namespace sv::sdl
