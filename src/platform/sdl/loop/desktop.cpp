#include "platform/sdl/loop/desktop.h"

#include <SDL.h>
#include <malloc.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/sdl/audio/mixer.h"
#include "platform/sdl/drawing/handles.h"
#include "platform/sdl/drawing/offscreen.h"
#include "platform/sdl/drawing/png.h"
#include "platform/sdl/drawing/renderer.h"
#include "platform/sdl/drawing/view.h"
#include "platform/sdl/input/key_sources.h"
#include "platform/sdl/loop/frame_clock.h"
#include "platform/sdl/window/startup_env.h"
#include "platform/sdl/window/window_prefs.h"
#include "platform/sdl/window/window_size.h"

namespace sv::sdl {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds since the process started, as the system counts it (so the shared libraries'
// loading is included): /proc's start time is in clock ticks since boot.
long msSinceProcessStart() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');  // the program's name may hold spaces
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  for (int i = 3; i < 22 && fields >> f;) ++i;  // field 22 is the start time
  long long ticks = 0;
  if (!(fields >> ticks)) return -1;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double startMs =
      static_cast<double>(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  return static_cast<long>(static_cast<double>(now.tv_sec) * 1000.0 +
                           static_cast<double>(now.tv_nsec) / 1e6 - startMs);
}

// The game keys this front end holds down, by our own index. Which physical key or gamepad
// button drives which is the player's bindings' business (translateKey); any other key is a tap
// under its own name ("x", "tab", "other"): any key ends a demo or skips a card.
enum Key { kA, kD, kSpace, kE, kEscape, kReturn, kLeft, kRight, kUp, kDown, kP, kKeyCount };
constexpr std::array<const char*, kKeyCount> kKeyNames{
    "a", "d", "space", "e", "escape", "return", "left", "right", "up", "down", "p"};

int keyIndexOf(std::string_view gameKey) {
  for (size_t i = 0; i < kKeyNames.size(); ++i)
    if (gameKey == kKeyNames[i]) return static_cast<int>(i);
  return -1;
}

// A physical key by the name the settings file and the input scripts use for it.
std::string physicalKeyName(SDL_Keycode sym) {
  if ((sym >= SDLK_a && sym <= SDLK_z) || (sym >= SDLK_0 && sym <= SDLK_9))
    return std::string(1, static_cast<char>(sym));
  switch (sym) {
    case SDLK_SPACE:
      return "space";
    case SDLK_ESCAPE:
      return "escape";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "return";
    case SDLK_TAB:
      return "tab";
    case SDLK_BACKSPACE:
      return "backspace";
    case SDLK_LEFT:
      return "left";
    case SDLK_RIGHT:
      return "right";
    case SDLK_UP:
      return "up";
    case SDLK_DOWN:
      return "down";
    case SDLK_LSHIFT:
      return "left shift";
    case SDLK_RSHIFT:
      return "right shift";
    case SDLK_LCTRL:
      return "left ctrl";
    case SDLK_RCTRL:
      return "right ctrl";
    case SDLK_LALT:
      return "left alt";
    case SDLK_RALT:
      return "right alt";
    case SDLK_INSERT:
      return "insert";
    case SDLK_DELETE:
      return "delete";
    default:
      return "other";
  }
}

struct Pad {
  ControllerPtr controller;
  SDL_JoystickID id = -1;
  StickDirection stick;
};

struct Pointer {
  bool used = false;
  int64_t id = 0;
  ObjRef held;  // the button this pointer keeps pressed
};
constexpr int64_t kMousePointer = -1;

bool quitRequested(Game& g) {
  AppControl* app = g.services().app.get();
  return app && app->quitRequested();
}

// The window icon: a picture scaled up with hard pixel edges, centred on a square.
SurfacePtr makeIcon(const std::filesystem::path& png) {
  std::string why;
  SurfacePtr src = loadPng(png, why);
  SurfacePtr icon(SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!src || !icon || src->w <= 0 || src->h <= 0) return nullptr;
  SDL_FillRect(icon.get(), nullptr, 0);
  int k = std::max(1, 64 / std::max(src->w, src->h));
  SDL_Rect dst{(64 - src->w * k) / 2, (64 - src->h * k) / 2, src->w * k, src->h * k};
  SDL_SetSurfaceBlendMode(src.get(), SDL_BLENDMODE_NONE);
  SDL_BlitScaled(src.get(), nullptr, icon.get(), &dst);
  return icon;
}

// Without a graphics processor the "accelerated" renderer is a software OpenGL, slower to start
// (well over 100 ms) and no faster than SDL's own software renderer, which we tune for.
bool gpuLikely() {
  if (const char* asked = SDL_getenv("SDL_RENDER_DRIVER"); asked && *asked)
    return SDL_strcasecmp(asked, "software") != 0;  // the player chose
#ifdef __linux__
  if (const char* sw = SDL_getenv("LIBGL_ALWAYS_SOFTWARE"); sw && *sw && std::strcmp(sw, "0") != 0)
    return false;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
    if (e.path().filename().string().starts_with("renderD")) return true;
  return false;
#else
  return true;
#endif
}

std::string stamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

std::filesystem::path prefPath() {
  SdlMem<char> p(SDL_GetPrefPath("StarVolley", "star-volley"));
  if (!p) return std::filesystem::path(".");
  return std::filesystem::path(p.get());
}

struct Desktop::Impl {
  explicit Impl(Log* l) : log(l ? *l : ownLog), mixer(log) {}

  Log ownLog;
  Log& log;
  DesktopOptions opt;
  bool sdlUp = false, opened = false;
  WindowPtr window;
  RendererPtr sdlRenderer;
  std::unique_ptr<Renderer> renderer;
  Mixer mixer;
  std::vector<Pad> pads;
  bool padsUp = false;
  KeyFeed<kKeyCount> keys{kKeyNames};
  FrameInput<SDL_Event> pending;  // input events waiting for their game frame
  std::array<Pointer, 12> pointers{};
  WindowPrefs prefs;
  int refreshHz = 0;
  int realW = 0, realH = 0;  // the window as the display server has it (0: as SDL says)
  bool focusLost = false, minimized = false, paused = false;
  bool padUnplugged = false;  // a gamepad in use went away since the last game frame
  bool screenshotWanted = false, firstPresented = false;
  int shots = 0;
  Game* game = nullptr;       // the game that has the window: the top run's
  uint64_t settingsSeen = 0;  // the settings revision the window last followed

  // A game given the window by start(), until it ends.
  struct Run {
    Game* game = nullptr;
    FrameHooks hooks;
    std::function<void()> ended;
    FrameClock clock;
    bool clockStale = true;  // starts afresh at the next turn (a start, a pause, a return)
    uint64_t gameFrames = 0, drawn = 0;
    Clock::time_point began{};
  };
  std::vector<std::unique_ptr<Run>> runs;      // the last one has the window
  std::vector<std::unique_ptr<Run>> starting;  // take the window at the next turn

  static Nanos nanos() {
    return std::chrono::duration_cast<Nanos>(Clock::now().time_since_epoch());
  }

  // A key pressed and let go between two game frames still counts: it is down for one frame.
  void setKey(int k, uint32_t source, bool down) {
    if (game) keys.set(game->input(), k, source, down);
  }

  void releaseEverything() {
    if (game) keys.releaseAll(game->input());
    pending.clear();
    for (auto& p : pointers) {
      if (Object* b = p.held.get(); b && game) game->input().releaseButton(*b);
      p = Pointer{};
    }
  }

  void toggleFullscreen() {
    bool fs = (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN) == 0;
    if (SDL_SetWindowFullscreen(window.get(), fs ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
      log.line(std::string("window: cannot switch fullscreen: ") + SDL_GetError());
      return;
    }
    prefs.fullscreen = fs;
    readRealSize();
    // F11 is the player's setting too: the settings file keeps it.
    if (game && game->settings().fullscreen != fs) {
      game->settings().fullscreen = fs;
      game->settingsChanged();
    }
    settingsSeen = game ? game->settingsRevision() : 0;
  }

  // A setting changed on the settings screen: the window follows. (Volumes are read by the
  // mixer each frame.)
  void followSettings(Game& g) {
    if (g.settingsRevision() == settingsSeen) return;
    settingsSeen = g.settingsRevision();
    const bool fs = (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN) != 0;
    if (g.settings().fullscreen != fs) toggleFullscreen();
  }

  // Without a window manager a fullscreen switch leaves the window as it was while SDL takes it
  // for the screen's size: draw for, and take pointer positions in, what it really is.
  void readRealSize() {
    realW = realH = 0;
    int w = 0, h = 0;
    if (renderer->software() && realWindowSize(window.get(), w, h)) {
      realW = w;
      realH = h;
    }
    renderer->limitOutput(realW, realH);
  }

  void key(const SDL_KeyboardEvent& e) {
    const bool down = e.type == SDL_KEYDOWN;
    if (down && e.repeat) return;
    const SDL_Keycode sym = e.keysym.sym;
    const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
    if (down && (sym == SDLK_F11 || (enter && (e.keysym.mod & KMOD_ALT)))) {
      toggleFullscreen();
      return;
    }
    if (down && sym == SDLK_F12) {
      screenshotWanted = true;
      return;
    }
    if (sym == SDLK_AC_BACK) {  // the phone's back key is always the back key
      setKey(kEscape, kSrcSystemKey, down);
      return;
    }
    const std::string name = physicalKeyName(sym);
    if (down && game) game->input().physicalPress(name);
    if (!game) return;
    const KeyTargets t = translateKey(game->settings().bindings, name);
    for (int i = 0; i < t.count; ++i) {
      const std::string_view k = t.keys[static_cast<size_t>(i)];
      if (const int idx = keyIndexOf(k); idx >= 0) {
        // A bound key's second slot and a menu key's own name are separate controls, so
        // letting go of one leaves the game key held while the other still holds it.
        const bool own = k == name;
        setKey(idx, own ? kSrcKey : (t.slot == 0 ? kSrcBoundKey : kSrcAltKey), down);
      } else if (down) {
        game->input().tapKey(k);
      }
    }
  }

  // Window coordinates (or 0..1 of the window for touch) to output pixels, then to the world.
  Vec2 toWorld(float wx, float wy, bool normalised) {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window.get(), &ww, &wh);
    if (realW > 0) ww = std::min(ww, realW), wh = std::min(wh, realH);
    renderer->outputSize(ow, oh);
    Vec2 s = normalised ? Vec2{wx * static_cast<float>(ow), wy * static_cast<float>(oh)}
                        : Vec2{wx * static_cast<float>(ow) / static_cast<float>(std::max(ww, 1)),
                               wy * static_cast<float>(oh) / static_cast<float>(std::max(wh, 1))};
    return Letterbox::fit(ow, oh).toWorld(s);
  }

  Pointer* findPointer(int64_t id) {
    for (auto& p : pointers)
      if (p.used && p.id == id) return &p;
    return nullptr;
  }

  void pointerDown(int64_t id, Vec2 world) {
    if (!game) return;
    game->input().pointer(true);
    Pointer* p = findPointer(id);
    if (!p)
      for (auto& q : pointers)
        if (!q.used) {
          p = &q;
          break;
        }
    if (!p) return;
    if (Object* old = p->held.get()) game->input().releaseButton(*old);
    p->used = true;
    p->id = id;
    Object* b = buttonAt(game->objects(), world);
    p->held = b;
    if (b) game->input().pressButton(*b);
  }

  // A pointer sliding off its button releases it; sliding onto another presses that one.
  void pointerMove(int64_t id, Vec2 world) {
    Pointer* p = findPointer(id);
    if (!p || !game) return;
    Object* now = buttonAt(game->objects(), world);
    Object* was = p->held.get();
    if (now == was) return;
    if (was) game->input().releaseButton(*was);
    if (now) game->input().pressButton(*now);
    p->held = now;
  }

  void pointerUp(int64_t id) {
    Pointer* p = findPointer(id);
    if (!p) return;
    if (Object* b = p->held.get(); b && game) game->input().releaseButton(*b);
    *p = Pointer{};
  }

  void padAdded(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (auto& p : pads)
      if (p.id == id) return;
    ControllerPtr c(SDL_GameControllerOpen(deviceIndex));
    if (!c) {
      log.line(std::string("gamepad: cannot open: ") + SDL_GetError());
      return;
    }
    const char* name = SDL_GameControllerName(c.get());
    log.line(std::string("gamepad: connected ") + (name ? name : "(unnamed)"));
    pads.push_back({std::move(c), id, {}});
  }

  void padRemoved(SDL_JoystickID id) {
    const size_t before = pads.size();
    std::erase_if(pads, [&](const Pad& p) { return p.id == id; });
    if (pads.size() == before) return;
    log.line("gamepad: disconnected");
    padUnplugged = true;  // told to the game before its next frame
  }

  // Reads every pad's controls afresh; a key is held while any pad holds it. The stick moves
  // the ship; the d-pad, A and B also work the menus (arrows, Return, Escape); the rest is the
  // player's bindings.
  void refreshPads() {
    if (!game) return;
    const Bindings& b = game->settings().bindings;
    auto held = [&](SDL_GameControllerButton button) {
      for (auto& p : pads)
        if (SDL_GameControllerGetButton(p.controller.get(), button)) return true;
      return false;
    };
    bool stickL = false, stickR = false;
    for (auto& p : pads) {
      int dir =
          p.stick.update(SDL_GameControllerGetAxis(p.controller.get(), SDL_CONTROLLER_AXIS_LEFTX));
      stickL |= dir < 0;
      stickR |= dir > 0;
    }
    setKey(kA, kSrcPadStick, stickL);
    setKey(kD, kSrcPadStick, stickR);
    setKey(kLeft, kSrcPadDpad, held(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    setKey(kRight, kSrcPadDpad, held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    setKey(kUp, kSrcPadDpad, held(SDL_CONTROLLER_BUTTON_DPAD_UP));
    setKey(kDown, kSrcPadDpad, held(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    setKey(kReturn, kSrcPadOther, held(SDL_CONTROLLER_BUTTON_A));
    setKey(kEscape, kSrcPadOther, held(SDL_CONTROLLER_BUTTON_B));
    for (int i = 0; i < kActionCount; ++i) {
      const Action a = static_cast<Action>(i);
      const int idx = keyIndexOf(actionInfo(a).gameKey);
      const SDL_GameControllerButton button =
          SDL_GameControllerGetButtonFromString(b.pad(a).c_str());
      if (idx >= 0)
        setKey(idx, kSrcPadButton, button != SDL_CONTROLLER_BUTTON_INVALID && held(button));
    }
  }

  // A gamepad button pressed, by name, for a screen that asks for one to bind ("pad a").
  void padButton(const SDL_ControllerButtonEvent& e) {
    if (e.type != SDL_CONTROLLERBUTTONDOWN || !game) return;
    const char* name =
        SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(e.button));
    if (name) game->input().physicalPress(std::string("pad ") + name);
  }

  void windowEvent(const SDL_WindowEvent& w, bool& quit) {
    switch (w.event) {
      case SDL_WINDOWEVENT_FOCUS_LOST:
        focusLost = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        focusLost = false;
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN:
        minimized = true;
        break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_SHOWN:
        minimized = false;
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        if ((SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN) == 0) {
          prefs.width = w.data1;
          prefs.height = w.data2;
        }
        readRealSize();
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        renderer->invalidate();
        break;
      case SDL_WINDOWEVENT_CLOSE:
        quit = true;
        break;
      default:
        break;
    }
  }

  // The window's own events take effect at once; the player's input waits for its game frame.
  bool windowLevel(const SDL_Event& e, bool& quit) {
    switch (e.type) {
      case SDL_QUIT:
        quit = true;
        return true;
      case SDL_WINDOWEVENT:
        windowEvent(e.window, quit);
        return true;
      case SDL_APP_WILLENTERBACKGROUND:
        minimized = true;
        return true;
      case SDL_APP_DIDENTERFOREGROUND:
        minimized = false;
        return true;
      default:
        return false;
    }
  }

  void input(const SDL_Event& e) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        key(e.key);
        break;
      case SDL_TEXTINPUT:
        // SDL2 has text input on from the start on a desktop: a name entry reads it.
        if (game) game->input().typeText(e.text.text);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        if (e.button.button == SDL_BUTTON_LEFT)
          pointerDown(kMousePointer, toWorld(static_cast<float>(e.button.x),
                                             static_cast<float>(e.button.y), false));
        else if (game)
          game->input().pointer(true);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
          pointerUp(kMousePointer);
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK))
          pointerMove(kMousePointer, toWorld(static_cast<float>(e.motion.x),
                                             static_cast<float>(e.motion.y), false));
        break;
      case SDL_FINGERDOWN:
        pointerDown(e.tfinger.fingerId, toWorld(e.tfinger.x, e.tfinger.y, true));
        break;
      case SDL_FINGERMOTION:
        pointerMove(e.tfinger.fingerId, toWorld(e.tfinger.x, e.tfinger.y, true));
        break;
      case SDL_FINGERUP:
        pointerUp(e.tfinger.fingerId);
        break;
      case SDL_CONTROLLERDEVICEADDED:
        padAdded(e.cdevice.which);
        refreshPads();
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        padRemoved(e.cdevice.which);
        refreshPads();
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        padButton(e.cbutton);
        refreshPads();
        break;
      case SDL_CONTROLLERAXISMOTION:
        refreshPads();
        break;
      default:
        break;
    }
  }

  // Focus lost or minimised: the sound stops until the window is back, and the game either
  // pauses itself (FrameHooks::inactive) or stops too.
  bool updatePause() {
    bool want = opt.pauseWhenInactive && (focusLost || minimized);
    if (want == paused) return paused;
    paused = want;
    mixer.pause(paused);
    if (paused) releaseEverything();
    if (paused && game) game->saveNow();  // the player may not come back: save what changed
    log.line(paused ? "window: inactive, game paused" : "window: active again, game resumed");
    return paused;
  }

  // One game frame: the driver's turn, the step, the tracer's turn, the sound. False when the
  // game asks to quit.
  bool gameFrame(Game& g, Run& run) {
    const FrameHooks& hooks = run.hooks;
    const uint64_t frame = ++run.gameFrames;
    g.keepPoses();  // drawing blends from here to the frame's end
    if (std::exchange(padUnplugged, false) && hooks.padUnplugged) hooks.padUnplugged(g);
    if (hooks.before) hooks.before(g, frame);
    g.step(run.clock.frameTime());
    keys.frameDone(g.input());
    if (hooks.after) hooks.after(g, frame);
    mixer.sync(g);
    return !quitRequested(g);
  }

  // Audio, gamepads and the window's icon wait until the first frame is up, so the window
  // appears at once.
  void afterFirstFrame() {
    firstPresented = true;
    log.line("first frame after " + std::to_string(msSinceProcessStart()) + " ms");
    if (SurfacePtr icon = makeIcon(opt.genDir / "sprites" / "ship0.png"))
      SDL_SetWindowIcon(window.get(), icon.get());
    if (opt.audio)
      mixer.open(opt.genDir);
    else
      log.line("audio: off");
    SDL_DisableScreenSaver();
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
      padsUp = true;
    else
      log.line(std::string("gamepad: unavailable: ") + SDL_GetError());
  }

  std::filesystem::path capture(std::filesystem::path file = {}) {
    SurfacePtr s = renderer->capture();
    if (!s) {
      log.line(std::string("screenshot: cannot read the window: ") + SDL_GetError());
      return {};
    }
    auto dir = opt.prefDir / "screenshots";
    while (file.empty() || (file.parent_path() == dir && std::filesystem::exists(file))) {
      file = dir / ("star-volley-" + stamp() + (shots ? "-" + std::to_string(shots) : "") + ".png");
      ++shots;
    }
    std::string err;
    if (!savePng(s.get(), file, err)) {
      log.line("screenshot: " + err);
      return {};
    }
    log.line("screenshot: saved " + file.string());
    return file;
  }

  void begin(std::unique_ptr<Run> r);
  void end();
  Turn turn();

  void savePrefs() {
    if (!opened || !opt.remember) return;
    std::string why;
    if (!saveWindowPrefs(opt.prefDir / "window.json", prefs, opt.writer, why))
      log.line("window: " + why);
  }
};

Desktop::Desktop() : impl_(std::make_unique<Impl>(nullptr)) {}
Desktop::Desktop(Log& log) : impl_(std::make_unique<Impl>(&log)) {}

Desktop::~Desktop() {
  Impl& d = *impl_;
  d.savePrefs();
  d.mixer.close();
  d.pads.clear();
  d.renderer.reset();
  d.sdlRenderer.reset();
  d.window.reset();
  if (d.sdlUp) SDL_Quit();
}

Renderer& Desktop::renderer() { return *impl_->renderer; }
Mixer& Desktop::mixer() { return impl_->mixer; }
bool Desktop::fontLoaded() const { return impl_->renderer && impl_->renderer->fontLoaded(); }

bool Desktop::open(const DesktopOptions& options, std::string& err) {
  Impl& d = *impl_;
  d.opt = options;
  // Big blocks (pictures, drawing targets) are mapped on their own and handed straight back
  // when freed, instead of the threshold growing past them and the heap keeping their memory.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches are handled as touches
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, options.title.c_str());
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Start-up: keeping the screen saver off waits until the first frame is up.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A board name is typed text, accents included, but X's own compose table for the locale
  // holds every script's sequences and takes longer to read than the rest of the start-up:
  // X reads the game's table of accented letters instead, unless the user has a table of
  // their own.
  std::string xLocaleDir = "/usr/share/X11/locale";  // or the first folder XLOCALEDIR names
  if (const char* x = std::getenv("XLOCALEDIR"); x && *x)
    xLocaleDir = std::string(x).substr(0, std::string(x).find(':'));
  const EnvLookup env = [](const char* n) { return static_cast<const char*>(std::getenv(n)); };
  const auto compose = ownComposeTable(env, options.genDir, xLocaleDir);
  if (!compose.empty()) setenv("XCOMPOSEFILE", compose.c_str(), 1);
  // With no session bus to talk to, the bus library would try to start one (a search of the
  // whole PATH for its launcher) for the input method's sake: an address it cannot use keeps
  // it from that.
  const bool noBus = !sessionBusKnown(env);
  if (noBus) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  // With no display SDL falls back to its offscreen driver; only take that when asked for.
  bool ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 && SDL_GetNumVideoDisplays() > 0;
  // Both were read as the video system came up: programs the game starts (a link's browser)
  // get the environment as it was.
  if (!compose.empty()) unsetenv("XCOMPOSEFILE");
  if (noBus) unsetenv("DBUS_SESSION_BUS_ADDRESS");
  std::string failure = ok ? "" : SDL_GetError();
  if (ok) {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    bool standIn = driver && (SDL_strcasecmp(driver, "offscreen") == 0 ||
                              SDL_strcasecmp(driver, "dummy") == 0);
    if (standIn && !(asked && SDL_strcasestr(asked, driver))) {
      ok = false;
      failure = std::string("only the ") + driver + " video driver";
    }
  }
  if (!ok) {
    err = "no display available: run with --headless (see README) [" + failure + "]";
    SDL_Quit();
    return false;
  }
  d.sdlUp = true;

  d.prefs = {options.width, options.height, options.fullscreen};
  if (options.remember) {
    FileWriter atOnce(d.log, FileWriter::Immediate{});
    if (auto saved = loadWindowPrefs(options.prefDir / "window.json", d.prefs,
                                     options.writer ? *options.writer : atOnce, d.log)) {
      d.prefs = *saved;
      d.prefs.fullscreen = saved->fullscreen || options.fullscreen;  // --fullscreen still wins
    }
  }

  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (d.prefs.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  d.window.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, d.prefs.width, d.prefs.height, flags));
  if (!d.window) {
    err = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(d.window.get(), 320, 150);

  const bool gpu = gpuLikely();
  if (!options.software && !gpu)
    d.log.line("video: no graphics processor found, using the software renderer");
  if (!options.software && gpu) {
    Uint32 rf = SDL_RENDERER_ACCELERATED | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    d.sdlRenderer.reset(SDL_CreateRenderer(d.window.get(), -1, rf));
    if (!d.sdlRenderer)
      d.log.line(std::string("video: no accelerated renderer (") + SDL_GetError() +
                 "), using the software one");
  }
  Output out{.gpu = d.sdlRenderer.get()};
  if (!d.sdlRenderer) {
    // Software: we draw into the window's own surface and send it only what changed.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(d.window.get())) {
      err = std::string("cannot draw into the window: ") + SDL_GetError();
      return false;
    }
    out.window = d.window.get();
  }

  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(d.window.get())), &mode) == 0)
    d.refreshHz = mode.refresh_rate;
  SDL_RendererInfo info{};
  if (d.sdlRenderer) SDL_GetRendererInfo(d.sdlRenderer.get(), &info);
  d.renderer = std::make_unique<Renderer>(d.log, out, options.genDir);
  d.readRealSize();
  int ow = 0, oh = 0;
  d.renderer->outputSize(ow, oh);
  d.log.line(std::string("video: ") + SDL_GetCurrentVideoDriver() + ", renderer " +
             (d.sdlRenderer ? info.name : "software (window surface)") +
             ((info.flags & SDL_RENDERER_PRESENTVSYNC) ? ", vsync" : ", no vsync") + ", output " +
             std::to_string(ow) + "x" + std::to_string(oh) + ", display " +
             std::to_string(d.refreshHz) + " Hz");
  d.opened = true;
  return true;
}

std::filesystem::path Desktop::screenshot(const std::filesystem::path& file) {
  Impl& d = *impl_;
  if (!d.renderer) return {};
  if (d.game) d.renderer->draw(*d.game, true);
  return d.capture(file);
}

// A game takes the window: nothing stays held in the one below it, and the window's state is
// what its settings say now, without writing them.
void Desktop::Impl::begin(std::unique_ptr<Run> r) {
  if (game) releaseEverything();
  Game& g = *r->game;
  game = &g;
  g.settings().fullscreen = (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN) != 0;
  settingsSeen = g.settingsRevision();
  r->began = Clock::now();
  runs.push_back(std::move(r));
}

// The top game is over: the one below gets the window back, from now on with nothing to catch
// up.
void Desktop::Impl::end() {
  std::unique_ptr<Run> r = std::move(runs.back());
  runs.pop_back();
  const double secs = std::chrono::duration<double>(Clock::now() - r->began).count();
  char line[160];
  std::snprintf(line, sizeof line,
                "window: %llu game frames and %llu drawn in %.1f s (%.1f and %.1f a second), "
                "%llu game frames dropped after stalls",
                static_cast<unsigned long long>(r->gameFrames),
                static_cast<unsigned long long>(r->drawn), secs,
                secs > 0 ? static_cast<double>(r->gameFrames) / secs : 0.0,
                secs > 0 ? static_cast<double>(r->drawn) / secs : 0.0,
                static_cast<unsigned long long>(r->clock.dropped()));
  log.line(line);
  releaseEverything();
  savePrefs();
  game = runs.empty() ? nullptr : runs.back()->game;
  if (!runs.empty()) runs.back()->clockStale = true;
  if (r->ended) r->ended();
}

void Desktop::start(Game& game, const FrameHooks& hooks, std::function<void()> ended) {
  auto r = std::make_unique<Impl::Run>();
  r->game = &game;
  r->hooks = hooks;
  r->ended = std::move(ended);
  impl_->starting.push_back(std::move(r));
}

Desktop::Turn Desktop::step() {
  Impl& d = *impl_;
  const Turn t = d.turn();
  if (d.opt.background) d.opt.background->afterFrame();
  return t;
}

Desktop::Turn Desktop::Impl::turn() {
  if (!opened) return Turn::kOver;
  for (auto& r : starting) begin(std::move(r));
  starting.clear();
  if (runs.empty()) return Turn::kOver;
  Run& run = *runs.back();
  Game& g = *run.game;
  if (run.clockStale) {
    run.clock.reset(nanos());
    run.clockStale = false;
  }
  // One time for what arrived together: a key and the text it typed go to the same game
  // frame.
  bool quit = false;
  SDL_Event e;
  const Nanos polled = nanos();
  while (SDL_PollEvent(&e))
    if (!windowLevel(e, quit)) pending.push(polled, e);
  if (quit || quitRequested(g)) {
    end();
    return runs.empty() && starting.empty() ? Turn::kOver : Turn::kDrawn;
  }
  if (updatePause() && !(run.hooks.inactive && run.hooks.inactive(g))) {
    // Nothing advances; the clocks start afresh on return.
    pending.clear();
    run.clockStale = true;
    return Turn::kInactive;
  }

  const Nanos now = nanos();
  bool ending = false;
  pending.run(
      run.clock, now, [&](const SDL_Event& ev) { input(ev); },
      [&] {
        ending = !gameFrame(g, run);
        return !ending;
      });
  if (ending) {
    end();
    return runs.empty() && starting.empty() ? Turn::kOver : Turn::kDrawn;
  }
  followSettings(g);

  g.setDrawAlpha(run.clock.alpha(nanos()));
  // A frame that shows what the last one showed is neither drawn nor sent.
  if (renderer->draw(g, screenshotWanted)) {
    if (screenshotWanted) {
      screenshotWanted = false;
      capture();
    }
    renderer->present();
    ++run.drawn;
  }
  if (!firstPresented) afterFirstFrame();
  return Turn::kDrawn;
}

void Desktop::loop() {
  Impl& d = *impl_;
  const int fps = pacedFrameRate(d.opt.maxFps, d.opt.vsync, d.refreshHz);
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
  auto deadline = Clock::now();
  for (;;) {
    const Turn t = step();
    if (t == Turn::kOver) return;
    if (t == Turn::kInactive) {
      // Wake for events only.
      SDL_WaitEventTimeout(nullptr, 100);
      deadline = Clock::now();
      continue;
    }
    // Pace the drawing; after a stall carry on from now instead of rushing to catch up.
    deadline += period;
    auto after = Clock::now();
    if (deadline + period < after)
      deadline = after;
    else
      std::this_thread::sleep_until(deadline);
  }
}

int Desktop::run(Game& game, const FrameHooks& hooks) {
  if (!impl_->opened) return 1;
  start(game, hooks);
  loop();
  return 0;
}

}  // namespace sv::sdl
