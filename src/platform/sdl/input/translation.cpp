/*
 * Turns SDL events into calls on the game's Input. Keyboard events go through the player's
 * bindings, mouse and touch share one table of pointers that press on-screen buttons, and a
 * gamepad event leads to a fresh reading of the pads instead of being applied by itself. Held keys
 * from keyboard and pads meet in keys_, one source bit per kind of control, and changes it holds
 * back get through only when frameDone is called after a game frame. With no game attached, pads
 * are still opened and dropped, but no input is delivered.
 */
#include "platform/sdl/input/translation.h"

#include <algorithm>
#include <string_view>

#include "platform/sdl/drawing/view.h"

namespace sv::sdl {
namespace {

// A physical key by the name the settings file and the input scripts use for it.
std::string physicalKeyName(SDL_Keycode sym) {
  // SDL's keycodes for these keys are their ASCII characters, lower case whatever Shift does, so
  // the cast gives the name: SDLK_a becomes "a".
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

}  // namespace

// Pointers are forgotten even without a game, so a finger still resting on the screen does nothing
// until it goes down again. Pads stay open: a pad control still held presses its key again at the
// next refreshPads.
void InputTranslation::releaseEverything() {
  if (game_) keys_.releaseAll(game_->input());
  for (auto& p : pointers_) {
    if (Object* b = p.held.get(); b && game_) game_->input().releaseButton(*b);
    p = Pointer{};
  }
}

// A failure is only logged; pads_ then stays empty and the keyboard works as before. Pads already
// plugged in arrive as device-added events, like later ones.
void InputTranslation::startPads() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    log_.line(std::string("gamepad: unavailable: ") + SDL_GetError());
}

void InputTranslation::key(const SDL_KeyboardEvent& e) {
  const bool down = e.type == SDL_KEYDOWN;
  // A held key sends repeated presses; let through, they would tap again and again any key that is
  // not a held game key.
  if (down && e.repeat) return;
  const SDL_Keycode sym = e.keysym.sym;
  const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
  // Only the press is taken here. The release of Enter goes on through the bindings, where it
  // changes nothing, because its source bit was never set.
  if (down && (sym == SDLK_F11 || (enter && (e.keysym.mod & KMOD_ALT)))) {
    if (onFullscreenKey) onFullscreenKey();
    return;
  }
  if (down && sym == SDLK_F12) {
    if (onScreenshotKey) onScreenshotKey();
    return;
  }
  if (sym == SDLK_AC_BACK) {  // the phone's back key is always the back key
    setKey(keyIndexOf(gameKeys::Escape), kSrcSystemKey, down);
    return;
  }
  const std::string name = physicalKeyName(sym);
  if (down && game_) game_->input().physicalPress(name);
  if (!game_) return;
  const KeyTargets t = translateKey(game_->settings().bindings, name);
  for (int i = 0; i < t.count; ++i) {
    const std::string_view k = t.keys[static_cast<size_t>(i)];
    // A name outside kKeyNames has no held state, so it becomes a tap on the press and its release
    // is ignored.
    if (const int idx = keyIndexOf(k); idx >= 0) {
      // A bound key's second slot and a menu key's own name are separate controls, so
      // letting go of one leaves the game key held while the other still holds it.
      const bool own = k == name;
      setKey(idx, own ? kSrcKey : (t.slot == 0 ? kSrcBoundKey : kSrcAltKey), down);
    } else if (down) {
      game_->input().tapKey(k);
    }
  }
}

// The used flag matters as well as the id: a free slot has id 0, which would otherwise match a
// finger numbered 0.
InputTranslation::Pointer* InputTranslation::findPointer(int64_t id) {
  for (auto& p : pointers_)
    if (p.used && p.id == id) return &p;
  return nullptr;
}

void InputTranslation::pointerDown(int64_t id, Vec2 world) {
  if (!game_) return;
  game_->input().pointer(true);
  Pointer* p = findPointer(id);
  // A new pointer takes the first free slot. With all twelve in use, the press has still been
  // reported by pointer(true) but can work no button.
  if (!p)
    for (auto& q : pointers_)
      if (!q.used) {
        p = &q;
        break;
      }
  if (!p) return;
  // A second press with the same id, its release having been missed, reuses the slot, so the
  // button from the first must be let go.
  if (Object* old = p->held.get()) game_->input().releaseButton(*old);
  p->used = true;
  p->id = id;
  Object* b = buttonAt(game_->objects(), world);
  // This may be null: the slot stays in use, so a press begun on empty space can still slide onto
  // a button.
  p->held = b;
  if (b) game_->input().pressButton(*b);
}

// A pointer sliding off its button releases it; sliding onto another presses that one.
void InputTranslation::pointerMove(int64_t id, Vec2 world) {
  Pointer* p = findPointer(id);
  if (!p || !game_) return;
  Object* now = buttonAt(game_->objects(), world);
  Object* was = p->held.get();
  // Moving within one button, or over empty space, must not press or release anything again.
  if (now == was) return;
  if (was) game_->input().releaseButton(*was);
  if (now) game_->input().pressButton(*now);
  p->held = now;
}

void InputTranslation::pointerUp(int64_t id) {
  Pointer* p = findPointer(id);
  if (!p) return;
  if (Object* b = p->held.get(); b && game_) game_->input().releaseButton(*b);
  *p = Pointer{};
}

void InputTranslation::padAdded(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  // The device index is valid only for opening; the instance id stays with the pad while it is
  // connected, and the removal event names the pad by it.
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  // A pad announced twice must not be listed twice.
  for (auto& p : pads_)
    if (p.id == id) return;
  ControllerPtr c(SDL_GameControllerOpen(deviceIndex));
  if (!c) {
    log_.line(std::string("gamepad: cannot open: ") + SDL_GetError());
    return;
  }
  const char* name = SDL_GameControllerName(c.get());
  log_.line(std::string("gamepad: connected ") + (name ? name : "(unnamed)"));
  pads_.push_back({std::move(c), id, {}});
}

void InputTranslation::padRemoved(SDL_JoystickID id) {
  const size_t before = pads_.size();
  std::erase_if(pads_, [&](const Pad& p) { return p.id == id; });
  if (pads_.size() == before) return;
  log_.line("gamepad: disconnected");
  unplugged_ = true;  // told to the game before its next frame
}

// Reads every pad's controls afresh; a key is held while any pad holds it. The stick moves
// the ship; the d-pad, A and B also work the menus (arrows, Return, Escape); the rest is the
// player's bindings.
void InputTranslation::refreshPads() {
  // It sends the state of each control, not a change, so calling it too often is harmless: setKey
  // passes on only what differs from the stored bits.
  if (!game_) return;
  const Bindings& b = game_->settings().bindings;
  auto held = [&](SDL_GameControllerButton button) {
    for (auto& p : pads_)
      if (SDL_GameControllerGetButton(p.controller.get(), button)) return true;
    return false;
  };
  bool stickL = false, stickR = false;
  // Each pad is updated even when another already gives a direction, since the stick keeps its own
  // state: at -12000 it turns left, at -10000 it is still left, at -8999 it is centred.
  for (auto& p : pads_) {
    int dir =
        p.stick.update(SDL_GameControllerGetAxis(p.controller.get(), SDL_CONTROLLER_AXIS_LEFTX));
    stickL |= dir < 0;
    stickR |= dir > 0;
  }
  setKey(keyIndexOf(gameKeys::A), kSrcPadStick, stickL);
  setKey(keyIndexOf(gameKeys::D), kSrcPadStick, stickR);
  setKey(keyIndexOf(gameKeys::Left), kSrcPadDpad, held(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
  setKey(keyIndexOf(gameKeys::Right), kSrcPadDpad, held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
  setKey(keyIndexOf(gameKeys::Up), kSrcPadDpad, held(SDL_CONTROLLER_BUTTON_DPAD_UP));
  setKey(keyIndexOf(gameKeys::Down), kSrcPadDpad, held(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
  // These use another bit than the bound buttons below; with a shared one, the loop could clear a
  // Return or Escape just set here.
  setKey(keyIndexOf(gameKeys::Return), kSrcPadOther, held(SDL_CONTROLLER_BUTTON_A));
  setKey(keyIndexOf(gameKeys::Escape), kSrcPadOther, held(SDL_CONTROLLER_BUTTON_B));
  for (int i = 0; i < kActionCount; ++i) {
    const Action a = static_cast<Action>(i);
    const int idx = keyIndexOf(actionInfo(a).gameKey);
    // An unknown or empty name gives the invalid button, which is sent as not held, so a key whose
    // binding was removed is let go at the next reading.
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(b.pad(a).c_str());
    if (idx >= 0)
      setKey(idx, kSrcPadButton, button != SDL_CONTROLLER_BUTTON_INVALID && held(button));
  }
}

// A gamepad button pressed, by name, for a screen that asks for one to bind ("pad a").
void InputTranslation::padButton(const SDL_ControllerButtonEvent& e) {
  // This only names the button; the game key it drives is set by refreshPads, which apply calls
  // next.
  if (e.type != SDL_CONTROLLERBUTTONDOWN || !game_) return;
  const char* name =
      SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(e.button));
  if (name) game_->input().physicalPress(std::string("pad ") + name);
}

void InputTranslation::apply(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key(e.key);
      break;
    case SDL_TEXTINPUT:
      // SDL2 has text input on from the start on a desktop: a name entry reads it.
      if (game_) game_->input().typeText(e.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL also makes mouse events out of touches. The finger events below handle those, and
      // without this test one touch would fill two pointer slots.
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      if (e.button.button == SDL_BUTTON_LEFT)
        pointerDown(kMousePointer,
                    toWorld(static_cast<float>(e.button.x), static_cast<float>(e.button.y), false));
      else if (game_)
        game_->input().pointer(true);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        pointerUp(kMousePointer);
      break;
    case SDL_MOUSEMOTION:
      // Motion counts only while the left button is down, so hovering presses nothing.
      if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK))
        pointerMove(kMousePointer,
                    toWorld(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), false));
      break;
    case SDL_FINGERDOWN:
      // SDL gives finger positions as 0..1 of the window, hence the true; mouse positions come in
      // window coordinates.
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
      // With the pad gone from pads_, this reading lets go of the keys that it alone was holding.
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

}  // namespace sv::sdl
