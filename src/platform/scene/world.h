#pragma once
// What the objects and behaviours of a scene need from whoever runs the scene: its clock, its
// timed calls, its log, and the hooks that run when an object is shown or hidden, a control
// fires or an object is removed. The game is the one world; the scene part knows no more of it
// than this, so it never has to include the game.
#include <string>
#include <vector>

namespace sv {

class Game;
class Log;
class Object;
class Scheduler;
struct Binding;
struct Time;

class World {
 public:
  // The game that owns this world, for behaviours (the scene part only passes it on).
  Game& game() const { return *game_; }

  virtual Time& time() = 0;
  virtual Scheduler& scheduler() = 0;
  virtual Log& log() = 0;
  // An object's shown state changed: its behaviours' switched-on or switched-off hooks run.
  virtual void enableHooks(Object& o, bool on) = 0;
  // A control fired: the bound operations run.
  virtual void fireBindings(Object& owner, const std::vector<Binding>& bindings) = 0;
  // Removes the object at the end of this frame, or after the delay.
  virtual void destroy(Object& o, float delay = 0) = 0;
  // The object got its first behaviour with a per-frame step, or a path to ride: from now on
  // the world's per-frame steps (or its path riders' moves) include it.
  virtual void startsUpdating(Object& o) = 0;
  virtual void startsRiding(Object& o) = 0;

  // Counts the changes that can show or hide an object (a switch, a new parent): objects that
  // wait to be shown are looked at again only after one.
  uint64_t shownChanges() const { return shownChanges_; }
  void noteShownChange() { ++shownChanges_; }

 protected:
  explicit World(Game& self) : game_(&self) {}
  ~World() = default;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

 private:
  Game* game_;
  uint64_t shownChanges_ = 0;
};

}  // namespace sv
