// A gamepad for the end-to-end tests, loaded into the unchanged game with LD_PRELOAD: it wraps
// SDL_PollEvent and, each time the game polls, carries out the next command of a script that
// the test keeps appending to (SV_PAD_SCRIPT). The pad is SDL's own virtual game controller,
// so the game sees it exactly as a plugged-in one: connected, buttons and stick, unplugged.
//
//   attach                 plug in a pad with the usual layout (15 buttons, 6 axes)
//   button NAME 0|1        release or press (a, b, x, y, back, start, dpup, dpleft, ...)
//   axis NAME VALUE        move an axis (leftx, lefty, ...) to -32768..32767
//   wait MS                let that long pass before the next command
//   detach                 unplug it
//
// One command per poll, because the pad's state reaches the game at the next event pump: two
// states set before one pump would show only the last. Nothing is done while the window has no
// keyboard focus (SDL drops the pad's events then) or the joystick part is not started. What
// was done goes to SV_PAD_LOG, with SDL's milliseconds.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using PollFn = int (*)(SDL_Event*);

struct Pad {
  std::ifstream script;
  std::string pending;  // a line read but not carried out
  std::streamoff offset = 0;
  Uint32 waitUntil = 0;
  SDL_Joystick* joystick = nullptr;
  SDL_JoystickID id = -1;
  FILE* log = nullptr;
};

Pad& pad() {
  static Pad p;
  return p;
}

void note(const std::string& what) {
  Pad& p = pad();
  if (!p.log) {
    const char* path = std::getenv("SV_PAD_LOG");
    if (!path) return;
    p.log = std::fopen(path, "a");
    if (!p.log) return;
  }
  std::fprintf(p.log, "%u %s\n", SDL_GetTicks(), what.c_str());
  std::fflush(p.log);
}

// The next whole line of the script, if one was appended since the last.
bool nextLine(std::string& line) {
  Pad& p = pad();
  if (!p.pending.empty()) {
    line = p.pending;
    return true;
  }
  const char* path = std::getenv("SV_PAD_SCRIPT");
  if (!path) return false;
  std::ifstream in(path);
  if (!in) return false;
  in.seekg(p.offset);
  std::string got;
  if (!std::getline(in, got) || in.eof()) return false;  // nothing, or a line not finished
  p.offset = in.tellg();
  p.pending = got;
  line = got;
  return true;
}

int deviceIndexOf(SDL_JoystickID id) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  return -1;
}

bool attach() {
  Pad& p = pad();
  SDL_VirtualJoystickDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 6;
  desc.nbuttons = 15;
  desc.vendor_id = 0x045e;
  desc.product_id = 0x028e;
  desc.name = "Test pad";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return false;
  p.id = SDL_JoystickGetDeviceInstanceID(index);
  p.joystick = SDL_JoystickOpen(index);
  return p.joystick != nullptr;
}

void detach() {
  Pad& p = pad();
  if (p.joystick) SDL_JoystickClose(p.joystick);
  p.joystick = nullptr;
  const int index = deviceIndexOf(p.id);
  if (index >= 0) SDL_JoystickDetachVirtual(index);
  p.id = -1;
}

// Carries out one command; false when it must wait (its time has not come).
void run(const std::string& line) {
  Pad& p = pad();
  char what[32] = {}, name[32] = {};
  long value = 0;
  const int n = std::sscanf(line.c_str(), "%31s %31s %ld", what, name, &value);
  const std::string cmd = n > 0 ? what : "";
  bool ok = true;
  if (cmd == "attach") {
    ok = attach();
  } else if (cmd == "detach") {
    detach();
  } else if (cmd == "wait" && n >= 2) {
    p.waitUntil = SDL_GetTicks() + static_cast<Uint32>(std::atol(name));
  } else if (cmd == "button" && n == 3 && p.joystick) {
    const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name);
    ok = b != SDL_CONTROLLER_BUTTON_INVALID &&
         SDL_JoystickSetVirtualButton(p.joystick, b, value ? 1 : 0) == 0;
  } else if (cmd == "axis" && n == 3 && p.joystick) {
    const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(name);
    ok = a != SDL_CONTROLLER_AXIS_INVALID &&
         SDL_JoystickSetVirtualAxis(p.joystick, a, static_cast<Sint16>(value)) == 0;
  } else if (!cmd.empty() && cmd[0] != '#') {
    ok = false;
  }
  note((ok ? "done " : "FAILED ") + line + (ok ? "" : std::string(": ") + SDL_GetError()));
}

void step() {
  Pad& p = pad();
  if (!SDL_WasInit(SDL_INIT_JOYSTICK) || !SDL_GetKeyboardFocus()) return;
  if (p.waitUntil && SDL_TICKS_PASSED(SDL_GetTicks(), p.waitUntil) == SDL_FALSE) return;
  p.waitUntil = 0;
  std::string line;
  if (!nextLine(line)) return;
  p.pending.clear();
  run(line);
}

}  // namespace

extern "C" int SDL_PollEvent(SDL_Event* event) {
  static PollFn real = reinterpret_cast<PollFn>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
  step();
  return real(event);
}
