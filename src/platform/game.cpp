#include "platform/game.h"

#include <algorithm>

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
  updating_.list.clear();
  riders_.list.clear();
  objects_.clear();
}

void Game::Members::add(Object& o) {
  if (list.empty() || list.back()->order < o.order)
    list.push_back(&o);
  else
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(after(o.order)), &o);
  ++version;
}

size_t Game::Members::after(uint64_t order) const {
  const auto at = std::upper_bound(list.begin(), list.end(), order,
                                   [](uint64_t k, const Object* o) { return k < o->order; });
  return static_cast<size_t>(at - list.begin());
}

// (An object made outside the game, with no id, is none of its objects.)
void Game::startsUpdating(Object& o) {
  if (o.id_ != 0) updating_.add(o);
}

void Game::startsRiding(Object& o) {
  if (o.id_ != 0) riders_.add(o);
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

Object* Game::topOf(Object& o) {
  Object* t = &o;
  while (t->parent()) t = t->parent();
  return t;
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
  std::erase_if(updating_.list, [](Object* o) { return o->destroyed_; });
  std::erase_if(riders_.list, [](Object* o) { return o->destroyed_; });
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
  // (the pieces of the bases, the bounds, the animations) have no per-frame step: only those
  // with one are walked. One that gets its first meanwhile takes its turn where it falls in the
  // objects' order.
  const uint64_t before = nextOrder_;
  for (size_t i = 0, seen = updating_.version; i < updating_.list.size();) {
    // (The objects lie all over the heap: what is read of them is asked for two ahead.)
    if (i + 2 < updating_.list.size()) {
      const Object* ahead = updating_.list[i + 2];
      __builtin_prefetch(&ahead->behaviours);
      __builtin_prefetch(&ahead->destroyed_);
    }
    Object* o = updating_.list[i];
    const uint64_t at = o->order;
    if (at >= before) break;
    if (o->behaviours.anyUpdates() && !o->destroyed_ && o->started_ && o->activeInHierarchy())
      for (size_t k = 0; k < o->behaviours.size(); ++k)
        if (o->behaviours.updates(k)) o->behaviours[k]->update();
    if (updating_.version == seen) {
      ++i;
      continue;
    }
    seen = updating_.version;
    i = updating_.after(at);
  }

  // Path riders move after the per-frame steps, on scaled time (those that start riding
  // meanwhile too).
  for (size_t i = 0, seen = riders_.version; i < riders_.list.size();) {
    Object* o = riders_.list[i];
    const uint64_t at = o->order;
    if (o->path() && !o->destroyed_ && o->started_ && o->activeInHierarchy())
      o->path()->advance(*this, time_.deltaTime);
    if (riders_.version == seen) {
      ++i;
      continue;
    }
    seen = riders_.version;
    i = riders_.after(at);
  }

  scheduler_.runDue(time_.time);

  const size_t m = objects_.size();
  for (size_t i = 0; i < m && i < objects_.size(); ++i) {
    if (i + 4 < objects_.size()) __builtin_prefetch(&objects_[i + 4]->behaviours);
    Object* o = objects_[i].get();
    if (!o->behaviours.anyLateUpdates() && !(o->sprite && !o->sprite->anim.frames.empty()))
      continue;
    if (o->destroyed_ || !o->started_ || !o->activeInHierarchy()) continue;
    for (size_t k = 0; k < o->behaviours.size(); ++k)
      if (o->behaviours.lateUpdates(k)) o->behaviours[k]->lateUpdate();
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
