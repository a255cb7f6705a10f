#include "platform/sdl/window/window.h"

#include <malloc.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/sdl/drawing/png.h"
#include "platform/sdl/drawing/view.h"
#include "platform/sdl/window/startup_env.h"
#include "platform/sdl/window/window_size.h"

namespace sv::sdl {
namespace {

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

#ifndef __EMSCRIPTEN__
namespace {

double bootClockMs() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// When the process began on the boot clock (-1 when the system does not say), worked out once,
// before main: /proc's start time places it within a clock tick (10 ms), and the time the
// process has spent on a processor or waiting for one since places it within that tick.
double processStartBootMs() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');  // the program's name may hold spaces
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  for (int i = 3; i < 22 && fields >> f;) ++i;  // field 22 is the start time
  long long ticks = 0;
  if (!(fields >> ticks)) return -1;
  const double tickMs = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  double busy = static_cast<double>(cpu.tv_sec) * 1000.0 + static_cast<double>(cpu.tv_nsec) / 1e6;
  // The time spent waiting for a processor, in nanoseconds (the second field), where the
  // system keeps it.
  std::ifstream sched("/proc/self/schedstat");
  unsigned long long ran = 0, waited = 0;
  if (sched >> ran >> waited) busy += static_cast<double>(waited) / 1e6;
  return processStartMs(static_cast<double>(ticks) * tickMs, tickMs, bootClockMs(), busy);
}

const double kProcessStartBootMs = processStartBootMs();

}  // namespace
#endif

// Milliseconds since the process started (so the shared libraries' loading is included).
long msSinceProcessStart() {
#ifdef __EMSCRIPTEN__
  return static_cast<long>(emscripten_get_now());  // in a browser: since the page's navigation
#else
  if (kProcessStartBootMs < 0) return -1;
  return std::lround(bootClockMs() - kProcessStartBootMs);
#endif
}

std::filesystem::path prefPath() {
  SdlMem<char> p(SDL_GetPrefPath("StarVolley", "star-volley"));
  if (!p) return std::filesystem::path(".");
  return std::filesystem::path(p.get());
}

void Window::adopt(Game& g) {
  g.settings().fullscreen = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
  settingsSeen_ = g.settingsRevision();
}

void Window::firstFrameShown() {
  log_.line("first frame after " + std::to_string(msSinceProcessStart()) + " ms");
  if (SurfacePtr icon = makeIcon(opt.genDir / "sprites" / "ship0.png"))
    SDL_SetWindowIcon(window_.get(), icon.get());
  SDL_DisableScreenSaver();
}

void Window::close() {
  renderer_.reset();
  sdlRenderer_.reset();
  window_.reset();
  if (sdlUp_) SDL_Quit();
  sdlUp_ = opened_ = false;
}

void Window::toggleFullscreen(Game* game) {
  bool fs = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) == 0;
  if (SDL_SetWindowFullscreen(window_.get(), fs ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    log_.line(std::string("window: cannot switch fullscreen: ") + SDL_GetError());
    return;
  }
  prefs_.fullscreen = fs;
  readRealSize();
  // F11 is the player's setting too: the settings file keeps it.
  if (game && game->settings().fullscreen != fs) {
    game->settings().fullscreen = fs;
    game->settingsChanged();
  }
  settingsSeen_ = game ? game->settingsRevision() : 0;
}

// A setting changed on the settings screen: the window follows. (Volumes are read by the
// mixer each frame.)
void Window::followSettings(Game& g) {
  if (g.settingsRevision() == settingsSeen_) return;
  settingsSeen_ = g.settingsRevision();
  const bool fs = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
  if (g.settings().fullscreen != fs) toggleFullscreen(&g);
}

// Without a window manager a fullscreen switch leaves the window as it was while SDL takes it
// for the screen's size: draw for, and take pointer positions in, what it really is.
void Window::readRealSize() {
  realW_ = realH_ = 0;
  int w = 0, h = 0;
  if (renderer_->software() && realWindowSize(window_.get(), w, h)) {
    realW_ = w;
    realH_ = h;
  }
  renderer_->limitOutput(realW_, realH_);
}

// Window coordinates (or 0..1 of the window for touch) to output pixels, then to the world.
Vec2 Window::toWorld(float wx, float wy, bool normalised) {
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(window_.get(), &ww, &wh);
  if (realW_ > 0) ww = std::min(ww, realW_), wh = std::min(wh, realH_);
  renderer_->outputSize(ow, oh);
  Vec2 s = normalised ? Vec2{wx * static_cast<float>(ow), wy * static_cast<float>(oh)}
                      : Vec2{wx * static_cast<float>(ow) / static_cast<float>(std::max(ww, 1)),
                             wy * static_cast<float>(oh) / static_cast<float>(std::max(wh, 1))};
  return Letterbox::fit(ow, oh).toWorld(s);
}

void Window::windowEvent(const SDL_WindowEvent& w, bool& quit) {
  switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
      focusLost_ = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      focusLost_ = false;
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      minimized_ = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
      minimized_ = false;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if ((SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) == 0) {
        prefs_.width = w.data1;
        prefs_.height = w.data2;
      }
      readRealSize();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      renderer_->invalidate();
      break;
    case SDL_WINDOWEVENT_CLOSE:
      quit = true;
      break;
    default:
      break;
  }
}

bool Window::windowLevel(const SDL_Event& e, bool& quit) {
  switch (e.type) {
    case SDL_QUIT:
      quit = true;
      return true;
    case SDL_WINDOWEVENT:
      windowEvent(e.window, quit);
      return true;
    case SDL_APP_WILLENTERBACKGROUND:
      minimized_ = true;
      return true;
    case SDL_APP_DIDENTERFOREGROUND:
      minimized_ = false;
      return true;
    default:
      return false;
  }
}

std::filesystem::path Window::capture(std::filesystem::path file) {
  SurfacePtr s = renderer_->capture();
  if (!s) {
    log_.line(std::string("screenshot: cannot read the window: ") + SDL_GetError());
    return {};
  }
  auto dir = opt.prefDir / "screenshots";
  while (file.empty() || (file.parent_path() == dir && std::filesystem::exists(file))) {
    file = dir / ("star-volley-" + stamp() + (shots_ ? "-" + std::to_string(shots_) : "") + ".png");
    ++shots_;
  }
  std::string err;
  if (!savePng(s.get(), file, err)) {
    log_.line("screenshot: " + err);
    return {};
  }
  log_.line("screenshot: saved " + file.string());
  return file;
}

void Window::savePrefs() {
  if (!opened_ || !opt.remember) return;
  std::string why;
  if (!saveWindowPrefs(opt.prefDir / "window.json", prefs_, opt.writer, why))
    log_.line("window: " + why);
}

bool Window::open(const DesktopOptions& options, std::string& err) {
  opt = options;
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
  sdlUp_ = true;
  if (opt.beforeWindow) {
    const auto before = std::move(opt.beforeWindow);
    opt.beforeWindow = nullptr;
    if (!before(err)) return false;
  }

  prefs_ = {options.width, options.height, options.fullscreen};
  if (options.remember) {
    FileWriter atOnce(log_, FileWriter::Immediate{});
    if (auto saved = loadWindowPrefs(options.prefDir / "window.json", prefs_,
                                     options.writer ? *options.writer : atOnce, log_)) {
      prefs_ = *saved;
      prefs_.fullscreen = saved->fullscreen || options.fullscreen;  // --fullscreen still wins
    }
  }

  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (prefs_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                 SDL_WINDOWPOS_CENTERED, prefs_.width, prefs_.height, flags));
  if (!window_) {
    err = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_.get(), 320, 150);

  const bool gpu = gpuLikely();
  if (!options.software && !gpu)
    log_.line("video: no graphics processor found, using the software renderer");
  if (!options.software && gpu) {
    Uint32 rf = SDL_RENDERER_ACCELERATED | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    sdlRenderer_.reset(SDL_CreateRenderer(window_.get(), -1, rf));
    if (!sdlRenderer_)
      log_.line(std::string("video: no accelerated renderer (") + SDL_GetError() +
                "), using the software one");
  }
  Output out{.gpu = sdlRenderer_.get()};
  if (!sdlRenderer_) {
    // Software: we draw into the window's own surface and send it only what changed.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window_.get())) {
      err = std::string("cannot draw into the window: ") + SDL_GetError();
      return false;
    }
    out.window = window_.get();
  }

  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_.get())), &mode) == 0)
    refreshHz_ = mode.refresh_rate;
  SDL_RendererInfo info{};
  if (sdlRenderer_) SDL_GetRendererInfo(sdlRenderer_.get(), &info);
  if (opt.font) {
    const auto font = std::move(opt.font);
    opt.font = nullptr;
    renderer_ = std::make_unique<Renderer>(log_, out, options.genDir, font());
  } else {
    renderer_ = std::make_unique<Renderer>(log_, out, options.genDir);
  }
  readRealSize();
  int ow = 0, oh = 0;
  renderer_->outputSize(ow, oh);
  log_.line(std::string("video: ") + SDL_GetCurrentVideoDriver() + ", renderer " +
            (sdlRenderer_ ? info.name : "software (window surface)") +
            ((info.flags & SDL_RENDERER_PRESENTVSYNC) ? ", vsync" : ", no vsync") + ", output " +
            std::to_string(ow) + "x" + std::to_string(oh) + ", display " +
            std::to_string(refreshHz_) + " Hz");
  opened_ = true;
  return true;
}

}  // namespace sv::sdl
