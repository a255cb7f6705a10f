#pragma once
// The top of the engine: the game ties every part together (store, scene, input, motion,
// physics, services, loader) and is the scene's World.
//
// The application instance and the scene context every behaviour sees: the objects of the
// running scene, the clock, the random source, input, timed calls, tweens, physics, the store,
// the log and the outside services. One thread; one frame at a time (see step()).
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content/content.h"
#include "platform/input/input.h"
#include "platform/motion/tween.h"
#include "platform/physics/physics.h"
#include "platform/scene/behaviour.h"
#include "platform/scene/object.h"
#include "platform/scene/random.h"
#include "platform/scene/scheduler.h"
#include "platform/scene/time.h"
#include "platform/scene/world.h"
#include "platform/services/services.h"
#include "platform/settings/settings.h"
#include "platform/store/log.h"
#include "platform/store/store.h"

namespace sv {

// Game-wide values that outlive scene loads. The game defines one concrete record and hands it
// to the Game; the engine only asks it to describe itself for dumps.
class GameState {
 public:
  virtual ~GameState() = default;
  virtual void dump(nlohmann::json& out) const = 0;
  // Takes the values back from a dump; false (with the reason) when it does not fit.
  virtual bool restore(const nlohmann::json& in, std::string& err) = 0;
};

// Looks on at a game's frames: a run being recorded, or a recorded run played again. A game has
// at most one.
class FrameHook {
 public:
  virtual ~FrameHook() = default;
  virtual void beforeInput(Game&) {}  // a frame begins: the input fed for it is not yet taken
  virtual void afterFrame(Game&) {}   // a frame has ended, after any scene load
  // A scene is about to be built: the old one is gone, nothing of the new one exists yet.
  virtual void sceneStarting(Game&, const SceneDesc&) {}
};

class Game final : public World {
 public:
  Game(const Registry& registry, Content* content, Log& log, Store& store);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Facilities.
  Time& time() override { return time_; }
  const Time& time() const { return time_; }
  Random& random() { return random_; }
  Input& input() { return input_; }
  Scheduler& scheduler() override { return scheduler_; }
  TweenSet& tweens() { return tweens_; }
  Physics& physics() { return physics_; }
  Store& store() { return store_; }
  Log& log() override { return log_; }
  Services& services() { return services_; }
  Content* content() { return content_; }
  const Registry& registry() const { return registry_; }
  void setState(std::unique_ptr<GameState> s) { state_ = std::move(s); }
  // The writer that takes the store's, the board's and other files to the disk (none: they
  // write at once or live in memory). saveNow() has it write everything queued without waiting
  // for its delay; the game calls it where a change must not wait (a stage clear, a game over),
  // and the engine on a pause (the clock stopping) and on every scene change.
  void setWriter(FileWriter* w) { writer_ = w; }
  FileWriter* writer() const { return writer_; }
  void saveNow();
  GameState* state() const { return state_.get(); }
  // The player's settings: volumes, fullscreen, reduced flashing, the board name, the key
  // bindings. They start as read from the settings file (or the defaults) and are written back
  // only when the player changes one: settingsChanged() queues the file on the writer.
  PlayerSettings& settings() { return settings_; }
  const PlayerSettings& settings() const { return settings_; }
  void setSettingsFile(std::filesystem::path file) { settingsFile_ = std::move(file); }
  // The folder that keeps the store, the board, the settings, the log and the recorded runs
  // (empty: a run that keeps everything in memory).
  void setDataDir(std::filesystem::path dir) { dataDir_ = std::move(dir); }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  void settingsChanged();
  uint64_t settingsRevision() const { return settingsRevision_; }  // counts the changes
  // The choices of the settings that change play (hold to fire), as they stand for the run
  // being played: taken from the settings when a run starts and kept in its recording, so a
  // change in the pause panel counts from the next run and a replay plays by its own.
  struct RunChoices {
    bool holdToFire = false;
  };
  RunChoices& runChoices() { return runChoices_; }
  const RunChoices& runChoices() const { return runChoices_; }
  void setFrameHook(FrameHook* h) { hook_ = h; }
  FrameHook* frameHook() const { return hook_; }

  // Objects.
  Object& createObject(std::string name = {});  // an empty object in the running scene
  // Creates an object tree from a template at a world position, with a rotation about z in
  // degrees. Its behaviours' awake() run at once; their start() before their first frame.
  // Returns nullptr (and logs) for a missing template.
  Object* instantiate(const TemplateRef& t, Vec3 position, float rotationZ = 0);
  Object* instantiate(const Template& t, Vec3 position, float rotationZ = 0);
  // Adds a behaviour of a registered type to an object built in code (tests, tools). Its
  // set-up runs before the object's next frame if the object has not started yet.
  Behaviour* addBehaviour(Object& o, std::string_view typeName);
  void destroy(Object& o,
               float delay = 0) override;           // at the end of this frame, or after the delay
  Object* findWithTag(std::string_view tag) const;  // the first shown object with the tag
  void findAllWithTag(std::string_view tag, std::vector<Object*>& out) const;  // shown only
  Object* findByName(std::string_view name) const;
  void keepAcrossLoads(Object& o);
  const std::vector<std::shared_ptr<Object>>& objects() const { return objects_; }

  // Scenes. loadScene() takes effect at the end of the frame; loadSceneNow() at once (startup,
  // tests). Both return false (and log the reason) when the scene cannot be loaded.
  void loadScene(std::string name);
  bool loadSceneNow(const std::string& name);
  bool loadSceneDesc(const SceneDesc& desc);
  const std::string& sceneName() const { return sceneName_; }
  const std::string& lastError() const { return lastError_; }

  // The keyboard and gamepad focus: one of the buttons a tap could reach, drawn outlined. The
  // arrows move it; Return presses it. Until an arrow moves it, it rests on the screen's main
  // button (the one Return presses), and none shows where no such button is (a stage in play).
  // A dialog always opens on its main button: the focus is dropped once its button goes away.
  Object* focusedButton() const;

  // Button presses and releases, and slider changes: call the bound operations.
  void fireBindings(Object& owner, const std::vector<Binding>& bindings) override;

  // One frame, in this order: the frame hook's turn at the input, the clocks, button presses
  // and releases (their bindings), keys that press buttons, set-ups, the physics steps due
  // (contact handlers, and set-ups of what they create), per-frame steps, path riders, timed
  // calls, late steps and sprite animations, tweens, removals, a pause's save, a requested
  // scene load, new objects settled, the focus checked, the frame hook's end.
  void step(float rawDt);

  // Smooth drawing, for a display faster than the game's frames. Before each frame the window
  // has the game keep the pose of every shown object that draws (keepPoses()), and drawing
  // blends from it to the pose now by the draw alpha (0: as kept, 1: as now). drawPose() gives
  // the pose now for an object not shown when the poses were kept, one that jumped (marked, a
  // scene load, or a leap longer than anything flies in one frame), and in a game that never
  // keeps poses (headless runs).
  void keepPoses();
  void setDrawAlpha(float a) { drawAlpha_ = a < 0 ? 0 : a > 1 ? 1 : a; }
  float drawAlpha() const { return drawAlpha_; }
  Object::Pose drawPose(const Object& o) const;

  // Called by the engine; public for the physics world and the tests.
  void attach(Object& o);
  void runPendingStarts();
  void settleNewObjects();  // set-ups due, then the tweens they started at once

 private:
  void dispatchContacts(const std::vector<ContactBegin>& contacts);
  void pressKeyedButtons();
  void moveFocus();
  const std::vector<Object*>& reachableButtons() const;
  Object* focusAmong(const std::vector<Object*>& list) const;
  void removeDestroyed();
  void destroyNow(Object& o);
  void markDestroyed(Object& o);
  Object& build(const ObjectDesc& desc, Object* parent, std::vector<Object*>& created);
  void resolveFields(const ObjectDesc& desc, Object& o, Object& scope, bool sceneScope);
  void awaken(const std::vector<Object*>& created);
  static Object* topOf(Object& o);  // the root of the object's tree
  void enableHooks(Object& o, bool on) override;
  void startsUpdating(Object& o) override;
  void startsRiding(Object& o) override;

  // Some of the objects, in the order of objects_: those with behaviours with per-frame steps
  // (which the frame runs) and the path riders. The frame walks these rather than every object. The
  // version changes when one is added, so that a walk can find its place again.
  struct Members {
    std::vector<Object*> list;
    uint64_t version = 0;
    void add(Object& o);
    size_t after(uint64_t order) const;  // the place of the first one created after that
  };
  Members updating_, riders_;
  const Registry& registry_;
  Content* content_;
  Log& log_;
  Store& store_;
  Time time_;
  Random random_;
  Input input_;
  Scheduler scheduler_;
  TweenSet tweens_;
  Physics physics_;
  Services services_;
  std::unique_ptr<GameState> state_;
  FrameHook* hook_ = nullptr;
  FileWriter* writer_ = nullptr;
  ObjRef focus_;                                           // set by the arrows
  mutable std::vector<Object*> shownButtons_, reachable_;  // reused by reachableButtons()
  PlayerSettings settings_;
  RunChoices runChoices_;
  std::filesystem::path settingsFile_, dataDir_;
  uint64_t settingsRevision_ = 0;
  bool clockStopped_ = false;  // scaled time was stopped at the end of the last frame
  std::vector<std::shared_ptr<Object>> objects_;
  std::vector<Object*> pendingStart_;
  std::vector<Object*> scratch_;
  // After a pass that started nothing, every object still waiting was hidden: until an object
  // is created or shownChanges() moves on, another pass would find the same.
  uint64_t createdCount_ = 0;
  uint64_t waitSeenCreated_ = ~uint64_t{0}, waitSeenShown_ = 0;
  std::string sceneName_;
  std::string pendingScene_;
  bool sceneRequested_ = false;
  std::string lastError_;
  uint32_t nextId_ = 1;
  uint64_t nextOrder_ = 1;
  bool destroyPending_ = false;
  uint64_t poseMark_ = 0;  // how many times poses were kept
  float drawAlpha_ = 1;
};

}  // namespace sv
