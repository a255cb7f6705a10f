#include "platform/game.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/motion/path.h"

namespace sv {

Game::Game(const Registry& registry, Content* content, Log& log, Store& store)
    : World(*this), registry_(registry), content_(content), log_(log), store_(store) {
  objects_.reserve(1024);
  pendingStart_.reserve(256);
  scratch_.reserve(256);
}

Game::~Game() {
  // Behaviours may hold references into each other; drop the physics world first so no body
  // outlives its object, then the objects.
  for (auto& o : objects_) physics_.remove(*o);
  objects_.clear();
}

Object& Game::createObject(std::string name) {
  auto o = std::make_shared<Object>(*this, std::move(name));
  o->id_ = nextId_++;
  o->order = nextOrder_++;
  objects_.push_back(o);
  pendingStart_.push_back(o.get());
  ++createdCount_;
  return *o;
}

void Game::attach(Object& o) {
  if (o.body || o.collider) physics_.add(o);
}

// Builds one object (and its children) from its description. References to other objects are
// filled in afterwards, once every object of the tree exists.
Object& Game::build(const ObjectDesc& desc, Object* parent, std::vector<Object*>& created) {
  Object& o = createObject(desc.name);
  o.tag = desc.tag;
  o.active_ = desc.active;
  o.keep_ = desc.keep;
  o.localPosition = desc.position;
  o.localEuler = desc.rotation;
  o.localScale = desc.scale;
  o.sprite = desc.sprite;
  o.text = desc.text;
  o.image = desc.image;
  o.slider = desc.slider;
  o.button = desc.button;
  o.sound = desc.sound;
  o.body = desc.body;
  o.collider = desc.collider;
  if (parent) o.setParent(parent);
  if (desc.path) o.path = std::make_unique<PathFollower>(o, *desc.path);  // places the object
  for (const BehaviourDesc& bs : desc.behaviours) {
    auto b = registry_.create(*bs.type);
    b->object_ = &o;
    b->game_ = this;
    for (const FieldValue& fv : bs.values) {
      void* p = fv.field->access(*b);
      switch (fv.field->kind) {
        case FieldKind::Bool:
          *static_cast<bool*>(p) = std::get<bool>(fv.value);
          break;
        case FieldKind::Int:
          *static_cast<int*>(p) = std::get<int>(fv.value);
          break;
        case FieldKind::Float:
          *static_cast<float*>(p) = std::get<float>(fv.value);
          break;
        case FieldKind::String:
          *static_cast<std::string*>(p) = std::get<std::string>(fv.value);
          break;
        case FieldKind::Vec2:
          *static_cast<Vec2*>(p) = std::get<Vec2>(fv.value);
          break;
        case FieldKind::Vec3:
          *static_cast<Vec3*>(p) = std::get<Vec3>(fv.value);
          break;
        case FieldKind::Color:
          *static_cast<Color*>(p) = std::get<Color>(fv.value);
          break;
        case FieldKind::Picture:
          *static_cast<Picture*>(p) = std::get<Picture>(fv.value);
          break;
        case FieldKind::Template:
          *static_cast<TemplateRef*>(p) = std::get<TemplateRef>(fv.value);
          break;
        case FieldKind::Object:
        case FieldKind::ObjectList:
          break;  // resolved by resolveFields
      }
    }
    o.behaviours.push_back(std::move(b));
  }
  created.push_back(&o);
  for (const ObjectDesc& c : desc.children) build(c, &o, created);
  return o;
}

namespace {
Object* findInTree(Object& root, std::string_view name) {
  if (root.name == name) return &root;
  return root.findChild(name);
}
Object* topOf(Object& o) {
  Object* t = &o;
  while (t->parent()) t = t->parent();
  return t;
}
}  // namespace

void Game::resolveFields(const ObjectDesc& desc, Object& o, Object& scope, bool sceneScope) {
  auto lookup = [&](const std::string& name) -> Object* {
    if (name.empty()) return nullptr;
    if (Object* f = findInTree(*topOf(o), name)) return f;
    if (Object* f = findInTree(scope, name)) return f;
    return sceneScope ? findByName(name) : nullptr;
  };
  for (size_t i = 0; i < desc.behaviours.size(); ++i) {
    Behaviour& b = *o.behaviours[i];
    for (const FieldValue& fv : desc.behaviours[i].values) {
      if (fv.field->kind == FieldKind::Object) {
        *static_cast<ObjRef*>(fv.field->access(b)) =
            ObjRef(lookup(std::get<std::string>(fv.value)));
      } else if (fv.field->kind == FieldKind::ObjectList) {
        auto& list = *static_cast<ObjList*>(fv.field->access(b));
        list.clear();
        for (auto& n : std::get<std::vector<std::string>>(fv.value))
          list.push_back(ObjRef(lookup(n)));
      }
    }
  }
  size_t k = 0;
  for (Object* c : o.children()) {
    if (k >= desc.children.size()) break;
    resolveFields(desc.children[k++], *c, scope, sceneScope);
  }
}

void Game::awaken(const std::vector<Object*>& created) {
  for (Object* o : created) attach(*o);
  for (Object* o : created)
    for (auto& b : o->behaviours) b->awake();
  for (Object* o : created)
    if (o->activeInHierarchy())
      for (auto& b : o->behaviours) b->onEnable();
}

Object* Game::instantiate(const TemplateRef& t, Vec3 position, float rotationZ) {
  if (!t) {
    log_.line("cannot create an object: no template given");
    return nullptr;
  }
  return instantiate(*t, position, rotationZ);
}

Object* Game::instantiate(const Template& t, Vec3 position, float rotationZ) {
  std::vector<Object*> created;
  Object& root = build(t.root, nullptr, created);
  root.localPosition = position;
  root.localEuler = {0, 0, rotationZ};
  resolveFields(t.root, root, root, false);
  awaken(created);
  return &root;
}

Behaviour* Game::addBehaviour(Object& o, std::string_view typeName) {
  const TypeInfo* t = registry_.find(typeName);
  if (!t) {
    log_.line("no behaviour type '" + std::string(typeName) + "'");
    return nullptr;
  }
  auto b = registry_.create(*t);
  b->object_ = &o;
  b->game_ = this;
  Behaviour* raw = b.get();
  o.behaviours.push_back(std::move(b));
  raw->awake();
  return raw;
}

void Game::markDestroyed(Object& o) {
  if (o.destroyed_) return;
  o.destroyed_ = true;
  destroyPending_ = true;
  for (Object* c : o.children_) markDestroyed(*c);
}

void Game::destroy(Object& o, float delay) {
  if (delay > 0) {
    scheduler_.destroyAt(o, time_.time + delay);
    return;
  }
  markDestroyed(o);
}

Object* Game::findWithTag(std::string_view tag) const {
  for (auto& o : objects_)
    if (o->tag == tag && o->activeInHierarchy()) return o.get();
  return nullptr;
}

void Game::findAllWithTag(std::string_view tag, std::vector<Object*>& out) const {
  out.clear();
  for (auto& o : objects_)
    if (o->tag == tag && o->activeInHierarchy()) out.push_back(o.get());
}

Object* Game::findByName(std::string_view name) const {
  for (auto& o : objects_)
    if (o->name == name && !o->destroyed_) return o.get();
  return nullptr;
}

void Game::keepAcrossLoads(Object& o) { topOf(o)->keep_ = true; }

void Game::enableHooks(Object& o, bool on) {
  for (auto& b : o.behaviours) {
    if (on)
      b->onEnable();
    else
      b->onDisable();
  }
  // A hidden child was not shown before and is not shown now: its state did not change.
  for (Object* c : o.children_)
    if (c->active_) enableHooks(*c, on);
}

void Game::fireBindings(Object& owner, const std::vector<Binding>& bindings) {
  for (const Binding& bd : bindings) {
    Object* target = bd.object.empty() ? &owner : findByName(bd.object);
    Behaviour* b = target ? target->behaviourWithOp(bd.op) : nullptr;
    if (!b) {
      log_.line("control '" + owner.name + "': no operation '" + bd.op + "' on '" +
                (bd.object.empty() ? owner.name : bd.object) + "'");
      continue;
    }
    b->type().op(bd.op)->call(*b);
  }
}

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

// Whatever was created since the last frame began (a scene just loaded too) is set up before
// it is first drawn, and what those set-ups started at once (a tween of duration 0) already
// shows; while the clock is stopped new tweens wait for it as always.
void Game::settleNewObjects() {
  runPendingStarts();
  if (time_.timeScale > 0) tweens_.settleFresh();
}

void Game::runPendingStarts() {
  if (createdCount_ == waitSeenCreated_ && shownChanges() == waitSeenShown_) return;
  // Set-ups may create objects; those get their set-up in the same pass. Hidden objects wait
  // until they are shown.
  for (int pass = 0; pass < 16 && !pendingStart_.empty(); ++pass) {
    scratch_.clear();
    scratch_.swap(pendingStart_);
    bool ranAny = false;
    for (Object* o : scratch_) {
      if (o->destroyed_ || o->started_) continue;
      if (!o->activeInHierarchy()) {
        pendingStart_.push_back(o);
        continue;
      }
      o->started_ = true;
      ranAny = true;
      for (size_t i = 0; i < o->behaviours.size(); ++i) o->behaviours[i]->start();
    }
    if (!ranAny) {
      waitSeenCreated_ = createdCount_;
      waitSeenShown_ = shownChanges();
      return;
    }
  }
  if (pendingStart_.empty()) {
    waitSeenCreated_ = createdCount_;
    waitSeenShown_ = shownChanges();
  }
}

void Game::dispatchContacts(const std::vector<ContactBegin>& contacts) {
  for (const ContactBegin& c : contacts) {
    Object* a = c.a.get();
    Object* b = c.b.get();
    if (!a || !b) continue;
    for (size_t i = 0; i < a->behaviours.size(); ++i) {
      if (c.trigger)
        a->behaviours[i]->onTrigger(*b);
      else
        a->behaviours[i]->onCollision(*b);
    }
    if (!c.b.get() || !c.a.get()) continue;
    for (size_t i = 0; i < b->behaviours.size(); ++i) {
      if (c.trigger)
        b->behaviours[i]->onTrigger(*a);
      else
        b->behaviours[i]->onCollision(*a);
    }
  }
}

void Game::destroyNow(Object& o) {
  if (o.activeInHierarchy() && o.started_)
    for (auto& b : o.behaviours) b->onDisable();
  physics_.remove(o);
  if (o.parent_ && !o.parent_->destroyed_) std::erase(o.parent_->children_, &o);
}

void Game::removeDestroyed() {
  if (!destroyPending_) return;
  destroyPending_ = false;
  // Index loop: a behaviour's switch-off hook may create objects.
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i]->destroyed_) destroyNow(*objects_[i]);
  std::erase_if(pendingStart_, [](Object* o) { return o->destroyed_; });
  std::erase_if(objects_, [](const std::shared_ptr<Object>& o) { return o->destroyed_; });
}

void Game::loadScene(std::string name) {
  pendingScene_ = std::move(name);
  sceneRequested_ = true;
}

bool Game::loadSceneNow(const std::string& name) {
  if (!content_) {
    lastError_ = "no content folder to load scene '" + name + "' from";
    log_.line(lastError_);
    return false;
  }
  LoadError err;
  auto desc = content_->scene(name, err);
  if (!desc) {
    lastError_ = err.message;
    log_.line("scene '" + printable(name) + "' refused: " + err.message);
    return false;
  }
  return loadSceneDesc(*desc);
}

void Game::settingsChanged() {
  ++settingsRevision_;
  if (writer_ && !settingsFile_.empty())
    writer_->writeKeepingBackup(settingsFile_, formatPlayerSettings(settings_));
}

void Game::saveNow() {
  if (writer_) writer_->writeNow();
}

bool Game::loadSceneDesc(const SceneDesc& desc) {
  saveNow();
  // The old scene ends: its objects go, and with them their timed calls and tweens.
  for (auto& o : objects_)
    if (!topOf(*o)->keep_) markDestroyed(*o);
  removeDestroyed();
  if (hook_) hook_->sceneStarting(*this, desc);
  sceneName_ = desc.name;
  for (auto& o : objects_) o->markJump();  // what stays is shown in the new scene as it is
  std::vector<Object*> created;
  std::vector<std::pair<Object*, const ObjectDesc*>> roots;
  for (const ObjectDesc& os : desc.objects) roots.emplace_back(&build(os, nullptr, created), &os);
  for (auto& [root, os] : roots) resolveFields(*os, *root, *root, true);
  awaken(created);
  settleNewObjects();
  return true;
}

Object::Pose Game::drawPose(const Object& o) const {
  const Object::Pose now = o.pose();
  if (poseMark_ == 0 || drawAlpha_ >= 1 || o.keptPoseMark() != poseMark_) return now;
  const Object::Pose& was = o.keptPose();
  const Vec3 step = now.position - was.position;
  constexpr float kLeap = 2.0f;  // world units in one frame: far beyond any shot or ship
  if (step.x * step.x + step.y * step.y > kLeap * kLeap) return now;
  const float a = drawAlpha_;
  auto mix = [a](Vec3 p, Vec3 q) { return p + (q - p) * a; };
  Vec3 at = mix(was.position, now.position);
  at.z = now.position.z;  // depth decides the drawing order: never blended
  // The short way round: a turn from 350 to 10 degrees goes through 0.
  const float turn = std::remainder(now.rotationZ - was.rotationZ, 360.0f);
  return {at, now.rotationZ - turn * (1 - a), mix(was.scale, now.scale)};
}

void Game::keepPoses() {
  ++poseMark_;
  for (auto& sp : objects_) {
    Object& o = *sp;
    if ((o.sprite || o.text || o.image || o.slider) && !o.destroyed_ && o.activeInHierarchy())
      o.keepPose(poseMark_);
  }
}

void Game::step(float rawDt) {
  if (hook_) hook_->beforeInput(*this);
  time_.advance(rawDt);
  tweens_.setCalm(settings_.reduceFlashing);

  for (const Input::ButtonEvent& e : input_.beginFrame()) {
    Object* o = e.button.get();
    if (!o || !o->button || o->destroyed_) continue;
    if (e.press) {
      if (!o->activeInHierarchy() || !o->button->interactable) continue;
      o->button->held = true;
      fireBindings(*o, o->button->onPress);
    } else if (o->button->held) {
      o->button->held = false;
      fireBindings(*o, o->button->onRelease);
    }
  }
  if (input_.anyKeyPressed()) pressKeyedButtons();
  runPendingStarts();

  // What a contact handler creates is set up before the next physics step (a collider its
  // set-up resizes must not touch anything at its authored size first).
  physics_.advance(time_.deltaTime, [this](const std::vector<ContactBegin>& c) {
    dispatchContacts(c);
    runPendingStarts();
  });
  runPendingStarts();

  // Objects created during this loop get their set-up at the end of the frame. Most objects
  // (the pieces of the bases, the bounds) have no behaviour: they are passed over first.
  const size_t n = objects_.size();
  for (size_t i = 0; i < n && i < objects_.size(); ++i) {
    Object* o = objects_[i].get();
    if (o->behaviours.empty()) continue;
    if (o->destroyed_ || !o->started_ || !o->activeInHierarchy()) continue;
    for (size_t k = 0; k < o->behaviours.size(); ++k) o->behaviours[k]->update();
  }

  // Path riders move after the per-frame steps, on scaled time.
  for (size_t i = 0; i < objects_.size(); ++i) {
    Object* o = objects_[i].get();
    if (o->path && !o->destroyed_ && o->started_ && o->activeInHierarchy())
      o->path->advance(*this, time_.deltaTime);
  }

  scheduler_.runDue(time_.time);

  const size_t m = objects_.size();
  for (size_t i = 0; i < m && i < objects_.size(); ++i) {
    Object* o = objects_[i].get();
    if (o->behaviours.empty() && !(o->sprite && !o->sprite->anim.frames.empty())) continue;
    if (o->destroyed_ || !o->started_ || !o->activeInHierarchy()) continue;
    for (size_t k = 0; k < o->behaviours.size(); ++k) o->behaviours[k]->lateUpdate();
    if (o->sprite && !o->sprite->anim.frames.empty()) {
      SpriteAnim& a = o->sprite->anim;
      a.clock += time_.deltaTime;
      size_t count = a.frames.size();
      size_t f = static_cast<size_t>(a.clock * a.fps);
      f = a.loop ? f % count : std::min(f, count - 1);
      o->sprite->picture = a.frames[f];
    }
  }

  tweens_.advance(time_.deltaTime);
  removeDestroyed();

  // A pause: what was changed before it goes to the disk at once.
  const bool stopped = time_.timeScale == 0;
  if (stopped && !clockStopped_) saveNow();
  clockStopped_ = stopped;

  if (sceneRequested_) {
    sceneRequested_ = false;
    std::string name = std::move(pendingScene_);
    loadSceneNow(name);
  }
  settleNewObjects();
  // A focus the arrows left on a button that went away (hidden with its dialog, covered by
  // another, destroyed) is dropped: a dialog opened later, or again, starts on its main button.
  if (Object* f = focus_.get()) {
    const std::vector<Object*>& list = reachableButtons();
    if (std::find(list.begin(), list.end(), f) == list.end()) focus_.reset();
  }
  if (hook_) hook_->afterFrame(*this);
}

}  // namespace sv
