// The on-screen buttons as the keyboard and a gamepad reach them: which buttons a tap would
// reach, the focus the arrows move among them, Return pressing the focused one, and the keys
// that press a button of their own.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/game.h"

namespace sv {

namespace {
bool shownButton(const Object& o) {
  return o.button && o.button->interactable && !o.destroyed() && o.activeInHierarchy();
}
// Whether `top`, drawn above `o`, covers o's centre the way a tap would meet it.
bool covers(const Object& top, const Object& o) {
  const Vec3 s = top.worldScale(), p = top.position(), c = o.position();
  return std::fabs(c.x - p.x) <= top.button->size.x * std::fabs(s.x) * 0.5f &&
         std::fabs(c.y - p.y) <= top.button->size.y * std::fabs(s.y) * 0.5f;
}
bool above(const Object& a, const Object& b) {
  const float za = a.position().z, zb = b.position().z;
  return za != zb ? za > zb : a.order > b.order;
}
bool namesKey(std::string_view keys, std::string_view key) {
  for (size_t pos = 0; pos < keys.size();) {
    size_t end = keys.find(' ', pos);
    if (end == std::string_view::npos) end = keys.size();
    if (keys.substr(pos, end - pos) == key) return true;
    pos = end + 1;
  }
  return false;
}
}  // namespace

// The buttons a tap on their centre would reach, that the focus may rest on. Both lists are
// kept between calls, so asking every drawn frame allocates nothing.
const std::vector<Object*>& Game::reachableButtons() const {
  shownButtons_.clear();
  for (auto& sp : objects_)
    if (shownButton(*sp)) shownButtons_.push_back(sp.get());
  reachable_.clear();
  for (Object* o : shownButtons_) {
    if (!o->button->focusable || o->button->onPress.empty()) continue;
    bool hidden = false;
    for (Object* t : shownButtons_)
      if (t != o && above(*t, *o) && covers(*t, *o)) {
        hidden = true;
        break;
      }
    if (!hidden) reachable_.push_back(o);
  }
  return reachable_;
}

// The focus among these: where the arrows put it, else the topmost main button.
Object* Game::focusAmong(const std::vector<Object*>& list) const {
  if (Object* f = focus_.get())
    if (std::find(list.begin(), list.end(), f) != list.end()) return f;
  Object* main = nullptr;
  for (Object* o : list)
    if (namesKey(o->button->key, gameKeys::Return) && (!main || above(*o, *main))) main = o;
  return main;
}

Object* Game::focusedButton() const { return focusAmong(reachableButtons()); }

// The arrows move the focus to the nearest reachable button that way (straight lines count
// more than slants); the first arrow on a screen starts from its main button.
void Game::moveFocus() {
  int dx = 0, dy = 0;
  if (input_.pressed(gameKeys::Left)) dx = -1;
  if (input_.pressed(gameKeys::Right)) dx = 1;
  if (input_.pressed(gameKeys::Up)) dy = 1;
  if (input_.pressed(gameKeys::Down)) dy = -1;
  if (dx == 0 && dy == 0) return;
  const std::vector<Object*>& list = reachableButtons();
  if (list.empty()) return;
  Object* from = focusAmong(list);
  if (!from) {
    focus_ = list.front();
    return;
  }
  const Vec3 c = from->position();
  Object* best = nullptr;
  float bestScore = 0;
  for (Object* o : list) {
    if (o == from) continue;
    const Vec3 p = o->position();
    const float along =
        dx != 0 ? (p.x - c.x) * static_cast<float>(dx) : (p.y - c.y) * static_cast<float>(dy);
    const float across = dx != 0 ? std::fabs(p.y - c.y) : std::fabs(p.x - c.x);
    if (along <= 0.1f) continue;
    const float score = along + 2 * across;
    if (!best || score < bestScore) {
      best = o;
      bestScore = score;
    }
  }
  if (best)
    focus_ = best;
  else
    focus_ = from;
}

// Keyboard shortcuts of on-screen buttons (a button's "key" names one key or several, separated
// by spaces): a press and a release in one go. A key presses one button, the topmost of those
// it names that a tap on their centre would reach, so the dialog on top answers and what lies
// under its shade does not; the key is then used up.
void Game::pressKeyedButtons() {
  moveFocus();
  // Return presses the button the arrows put the focus on.
  if (input_.pressed(gameKeys::Return))
    if (Object* f = focus_.get(); f && f == focusedButton()) {
      input_.consume(gameKeys::Return);
      ObjRef hold(f);
      fireBindings(*f, f->button->onPress);
      if (hold) fireBindings(*f, f->button->onRelease);
    }
  for (int k = 0; k < Input::keyCount(); ++k) {
    if (!input_.pressedAt(k)) continue;
    const std::string_view key = Input::keyName(k);
    Object* best = nullptr;
    for (auto& sp : objects_) {
      Object& o = *sp;
      if (!shownButton(o) || o.button->key.empty() || !namesKey(o.button->key, key)) continue;
      if (best && !above(o, *best)) continue;
      bool hidden = false;
      for (auto& tp : objects_)
        if (tp.get() != &o && shownButton(*tp) && above(*tp, o) && covers(*tp, o)) {
          hidden = true;
          break;
        }
      if (!hidden) best = &o;
    }
    if (!best) continue;
    input_.consume(key);
    ObjRef hold(best);
    fireBindings(*best, best->button->onPress);
    if (hold) fireBindings(*best, best->button->onRelease);
  }
}

}  // namespace sv
