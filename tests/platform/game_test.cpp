// The object model, the frame order, timed calls and scene loads.
#include "platform/game.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/headless/runner.h"

namespace sv {
namespace {

// Records what happens to it, in order, into a shared journal.
struct Probe : Behaviour {
  // Shared by all Probes and null outside the fixture's lifetime, in which case note records
  // nothing. The fixture owns the vector.
  static inline std::vector<std::string>* journal = nullptr;
  std::string label;
  // Counted apart from the journal, so a test can compare ticks after the journal has been
  // cleared.
  int ticks = 0;
  void note(const std::string& what) {
    if (journal) journal->push_back(label + ":" + what);
  }
  void awake() override { note("awake"); }
  void start() override { note("start"); }
  void update() override {
    ++ticks;
    note("update");
  }
  void lateUpdate() override { note("late"); }
  void onEnable() override { note("enable"); }
  void onDisable() override { note("disable"); }
  // Timed calls look this up by the text "Ping" registered in describe, not by the C++ name.
  void Ping() { note("ping"); }
  static void describe(Describer<Probe>& d) {
    d.field("label", &Probe::label).op("Ping", &Probe::Ping);
  }
};

// A game with Probe registered and a journal of what its hooks did. Tests create objects, attach
// labelled Probes, advance the game with step and then read the journal.
class GameTest : public ::testing::Test {
 protected:
  GameTest() {
    log.setEcho(false);
    reg.add<Probe>("Probe");
    Probe::journal = &journal;
  }
  // Runs before the members are destroyed. The journal is declared last and so dies first, ahead
  // of game; a hook called while the game is torn down would otherwise write into a dead vector.
  ~GameTest() override { Probe::journal = nullptr; }
  Probe& attach(Object& o, const std::string& label) {
    // The cast is valid because the registry ties the name "Probe" to this type. Hooks that run
    // inside addBehaviour are journalled with an empty label, such as ":awake", since the label is
    // set afterwards.
    auto* p = static_cast<Probe*>(game.addBehaviour(o, "Probe"));
    p->label = label;
    return *p;
  }
  // The order of these members matters: game is built from the registry, the log and the store, so
  // they have to be constructed before it and destroyed after it.
  Log log;
  Store store{log};
  Registry reg;
  Game game{reg, nullptr, log, store};
  std::vector<std::string> journal;
};

TEST(ObjRefTest, ExpiresWhenTheObjectIsRemovedAtTheEndOfTheFrame) {
  Log log;
  Store store(log);
  Registry reg;
  Game game(reg, nullptr, log, store);
  Object& o = game.createObject("x");
  ObjRef r(&o);
  // Destroying an object takes effect at the end of the frame, so code later in the same frame can
  // still read it.
  game.destroy(o);
  EXPECT_EQ(r.get(), &o) << "still readable until the frame ends";
  game.step(0.016f);
  // From here on the reference o is dangling. Ask the ObjRef and do not touch o.
  EXPECT_EQ(r.get(), nullptr);
}

TEST(TransformTest, ChildFollowsParentRotationAndScale) {
  Log log;
  Store store(log);
  Registry reg;
  Game game(reg, nullptr, log, store);
  Object& parent = game.createObject("p");
  Object& child = game.createObject("c");
  child.setParent(&parent);
  parent.localPosition = {1, 2, 0};
  parent.localEuler.z = 90;
  parent.localScale = {2, 2, 1};
  child.localPosition = {1, 0, 5};
  // Scale comes first, then the turn, then the parent's place: (1, 0) doubles to (2, 0), a turn of
  // 90 degrees makes it (0, 2), and adding (1, 2) gives (1, 4). The depth is 5 * 1 + 0 = 5.
  Vec3 p = child.position();
  EXPECT_NEAR(p.x, 1, 1e-5);
  EXPECT_NEAR(p.y, 4, 1e-5);
  EXPECT_NEAR(p.z, 5, 1e-5);
  EXPECT_NEAR(child.up().x, -1, 1e-5);  // up turned counter-clockwise by 90 degrees
  // Setting a world position has to undo the parent's place, turn and scale to find the local one.
  // Reading it back while the parent is still turned and scaled checks that inverse.
  child.setPosition({3, 3, 0});
  EXPECT_NEAR(child.position().x, 3, 1e-5);
  EXPECT_NEAR(child.position().y, 3, 1e-5);
  parent.localEuler.z = 0;
  parent.localScale = {1, 1, 1};
  child.localPosition = {0, 0, 0};
  child.localEuler.z = 25;
  // The child sits at the parent's (1, 2) and is turned by 25 degrees, so its up is about (-0.42,
  // 0.91) and it ends near (0.58, 2.91).
  child.translate({0, 1, 0});  // along its own up: up and to the left
  EXPECT_LT(child.position().x, 1);
  EXPECT_GT(child.position().y, 2);
}

TEST_F(GameTest, HooksRunInFrameOrderAndSetUpPrecedesTheFirstFrame) {
  Object& a = game.createObject("a");
  attach(a, "a");
  journal.clear();  // awake ran inside attach, before the label was set
  game.step(0.016f);
  game.step(0.016f);
  // start comes once, ahead of the first update, and lateUpdate follows update in each frame. The
  // second frame has no start.
  std::vector<std::string> want{"a:start", "a:update", "a:late", "a:update", "a:late"};
  EXPECT_EQ(journal, want);
}

TEST_F(GameTest, TimedCallsRunOnScaledTimeAndDieWithTheirObject) {
  Object& a = game.createObject("a");
  Probe& p = attach(a, "a");
  // Lets start and a first frame pass, so that the journal holds nothing but what follows the
  // clear.
  game.step(0.01f);
  journal.clear();
  p.invoke("Ping", 0.05f);
  // With a time scale of 0, twenty frames of 0.01 add up to no game time. If the delay ran on real
  // time, the call would be due after five of them.
  game.time().timeScale = 0;
  for (int i = 0; i < 20; ++i) game.step(0.01f);
  EXPECT_TRUE(std::find(journal.begin(), journal.end(), "a:ping") == journal.end())
      << "paused time";
  game.time().timeScale = 1;
  // Six frames make 0.06 of scaled time, just past the delay of 0.05. The count of exactly 1 also
  // shows that invoke does not repeat.
  for (int i = 0; i < 6; ++i) game.step(0.01f);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "a:ping"), 1);

  p.invokeRepeating("Ping", 0, 0.1f);
  journal.clear();
  // The 0.35 lies midway between two due times, 0.3 and 0.4, so small rounding errors in the
  // summed frame times can't change the count.
  for (int i = 0; i < 35; ++i) game.step(0.01f);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "a:ping"), 4);  // 0, .1, .2, .3
  game.destroy(a);
  // This frame completes the removal, and what it recorded is cleared. The 0.3 that follows would
  // be long enough for several more pings if the repeating call had outlived its object.
  game.step(0.01f);
  journal.clear();
  for (int i = 0; i < 30; ++i) game.step(0.01f);
  EXPECT_TRUE(journal.empty());
}

TEST_F(GameTest, UnknownTimedCallIsLoggedNotFatal) {
  Object& a = game.createObject("a");
  Probe& p = attach(a, "a");
  // With a delay of 0 the call falls due in the next step, and the name is not one that Probe
  // registers. The game has to go on running and leave the name in the log.
  p.invoke("NoSuchThing", 0);
  game.step(0.01f);
  EXPECT_TRUE(log.contains("NoSuchThing"));
}

TEST_F(GameTest, HiddenObjectsRunNothingAndFindSkipsThem) {
  Object& a = game.createObject("a");
  a.tag = "T";
  Probe& p = attach(a, "a");
  game.step(0.01f);
  a.setActive(false);
  int before = p.ticks;
  game.step(0.01f);
  EXPECT_EQ(p.ticks, before);
  // The tag still matches, so the null comes from the object being hidden.
  EXPECT_EQ(game.findWithTag("T"), nullptr);
  a.setActive(true);
  EXPECT_EQ(game.findWithTag("T"), &a);
  // The enable hook may also run inside attach, but the label is still empty then. An entry
  // reading "a:enable" can therefore only come from the setActive(true) above.
  EXPECT_NE(std::find(journal.begin(), journal.end(), "a:disable"), journal.end());
  EXPECT_NE(std::find(journal.begin(), journal.end(), "a:enable"), journal.end());
}

TEST_F(GameTest, DelayedDestroyAndKeptObjectsAcrossLoads) {
  Object& a = game.createObject("a");
  Object& kept = game.createObject("kept");
  game.keepAcrossLoads(kept);
  ObjRef ra(&a), rk(&kept);
  game.destroy(a, 0.1f);
  // Five frames make 0.05, short of the delay of 0.1. The seven more below bring it to 0.12, past
  // it.
  for (int i = 0; i < 5; ++i) game.step(0.01f);
  EXPECT_TRUE(ra);
  for (int i = 0; i < 7; ++i) game.step(0.01f);
  EXPECT_FALSE(ra);
  SceneDesc empty;
  empty.name = "Empty";
  // Made just before the load and not marked as kept, so it must be gone afterwards, while the
  // kept object survives.
  game.createObject("doomed");
  ASSERT_TRUE(game.loadSceneDesc(empty));
  EXPECT_EQ(game.sceneName(), "Empty");
  EXPECT_TRUE(rk);
  EXPECT_EQ(game.findByName("doomed"), nullptr);
}

// Smooth drawing: between two game frames an object is drawn part way from its pose before the
// last frame to its pose now.
class SmoothDrawingTest : public GameTest {
 protected:
  // A drawn object that the last game frame moved from one pose to another.
  Object& moved(Vec3 from, Vec3 to, float turnFrom = 0, float turnTo = 0) {
    Object& o = game.createObject("moved");
    o.sprite = Sprite{};
    o.localPosition = from;
    o.localEuler.z = turnFrom;
    // The order matters: the old pose is kept first, then the frame runs, and the new pose is set
    // after it, standing in for movement made during that frame. Keeping poses after the move
    // would leave nothing to blend.
    game.keepPoses();
    game.step(1.0f / 60);
    o.localPosition = to;
    o.localEuler.z = turnTo;
    return o;
  }
};

TEST_F(SmoothDrawingTest, BlendsPositionTurnAndScaleButNotDepth) {
  Object& o = moved({0, 0, 1}, {1, -0.5f, 3}, 350, 10);
  // The kept scale is 1, so a quarter of the way to 2 is 1.25. Position works alike: x is 0.25 *
  // 1, and y is 0.25 * -0.5 = -0.125.
  o.localScale = {2, 2, 1};
  game.setDrawAlpha(0.25f);
  Object::Pose p = game.drawPose(o);
  EXPECT_NEAR(p.position.x, 0.25f, 1e-5);
  EXPECT_NEAR(p.position.y, -0.125f, 1e-5);
  EXPECT_FLOAT_EQ(p.position.z, 3);                           // the drawing order is as now
  // From 350 to 10 the short way is +20, and a quarter of that gives 355. Blending the bare
  // numbers would give 265. Adding 360 before fmod accepts an equal angle written as -5.
  EXPECT_NEAR(std::fmod(p.rotationZ + 360, 360), 355, 1e-3);  // the short way round
  EXPECT_NEAR(p.scale.x, 1.25f, 1e-5);
  game.setDrawAlpha(1);
  EXPECT_FLOAT_EQ(game.drawPose(o).position.x, 1);
  game.setDrawAlpha(0);
  EXPECT_FLOAT_EQ(game.drawPose(o).position.x, 0);
  // More frames before the next drawing (a replay watched at four times the speed) blend from
  // the pose kept before the first of them.
  o.localPosition = {2, 0, 0};
  // No keepPoses before this step, so the kept x is still 0. Half way to 2 is 1, whereas blending
  // from the previous frame's 1 would give 1.5.
  game.step(1.0f / 60);
  game.setDrawAlpha(0.5f);
  EXPECT_FLOAT_EQ(game.drawPose(o).position.x, 1);
}

TEST_F(SmoothDrawingTest, WhatJumpedIsDrawnWhereItIs) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas capture nothing and get the game and
    // the object as arguments.
    void (*jump)(Game&, Object&);
  } cases[] = {
      {"moved further than anything flies in a frame",
       [](Game&, Object& o) {
         // Five units in one frame counts as a jump. The moves of 1 and 2 units in the test above
         // are still blended, so the limit lies somewhere between.
         o.localPosition = {5, 0, 0};
       }},
      {"marked as a jump", [](Game&, Object& o) { o.markJump(); }},
      {"a later game frame without its pose kept (hidden at its start)",
       [](Game& g, Object& o) {
         // Hidden while poses are kept, so its stored pose is from an earlier frame. The new
         // position is only 1 away, so distance alone would not reveal that the pose is out of
         // date.
         o.setActive(false);
         g.keepPoses();
         g.step(1.0f / 60);
         o.localPosition = {1, 0, 0};
         o.setActive(true);
       }},
      {"kept across a scene load",
       [](Game& g, Object& o) {
         g.keepAcrossLoads(o);
         SceneDesc next;
         next.name = "Next";
         g.loadSceneDesc(next);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object& o = moved({0, 0, 0}, {0.5f, 0, 0});
    c.jump(game, o);
    game.setDrawAlpha(0.5f);
    // Drawn half way, an ordinary move from 0 to 0.5 would give 0.25. Getting the current position
    // back shows that the blend was dropped.
    EXPECT_FLOAT_EQ(game.drawPose(o).position.x, o.position().x);
    // Removes the object before the next case, which also covers the one that was kept across the
    // scene load.
    game.destroy(o);
    game.step(1.0f / 60);
  }
  // Made after the poses were kept: nothing to blend from. And a game that never keeps poses
  // (headless) draws everything as it is.
  Object& fresh = game.createObject("fresh");
  fresh.sprite = Sprite{};
  fresh.localPosition = {0.3f, 0, 0};
  EXPECT_FLOAT_EQ(game.drawPose(fresh).position.x, 0.3f);
  Game headless{reg, nullptr, log, store};
  Object& h = headless.createObject("h");
  h.sprite = Sprite{};
  // Stepped without keepPoses. Even at alpha 0.5 the object has to be drawn at its present
  // position and not part way from the origin.
  headless.step(1.0f / 60);
  h.localPosition = {0.5f, 0, 0};
  headless.setDrawAlpha(0.5f);
  EXPECT_FLOAT_EQ(headless.drawPose(h).position.x, 0.5f);
}

TEST(RandomTest, RangesKeepTheirEndsAndSeedsRepeat) {
  Random r(42), r2(42);
  bool sawLo = false, sawHi = false;
  // The integer range has ten values, so 20000 draws make missing either end practically
  // impossible. The seed is fixed, so the outcome does not vary from run to run.
  for (int i = 0; i < 20000; ++i) {
    int v = r.range(20, 30);
    EXPECT_GE(v, 20);
    EXPECT_LT(v, 30);
    float f = r.range(0.1f, 1.0f);
    // The float range may reach its upper end, unlike the integer one, where 30 is excluded and 29
    // is the highest.
    EXPECT_GE(f, 0.1f);
    EXPECT_LE(f, 1.0f);
    sawLo |= v == 20;
    sawHi |= v == 29;
  }
  EXPECT_TRUE(sawLo && sawHi);
  EXPECT_EQ(Random(42).range(0, 1000), Random(42).range(0, 1000));
  EXPECT_EQ(r2.range(5, 5), 5) << "an empty range gives its lower end";
}

TEST(InputTest, PressIsOneFrameHoldLasts) {
  Input in;
  // A tap becomes visible at the next beginFrame and lasts for that one frame, with no release
  // call needed.
  in.tapKey("space");
  in.beginFrame();
  EXPECT_TRUE(in.pressed("space"));
  EXPECT_TRUE(in.anyThisFrame());
  in.beginFrame();
  EXPECT_FALSE(in.held("space"));
  // setKey holds the key until it is set to false. pressed is true in the first frame alone, while
  // held goes on.
  in.setKey("a", true);
  in.beginFrame();
  EXPECT_TRUE(in.pressed("a"));
  in.beginFrame();
  EXPECT_TRUE(in.held("a"));
  EXPECT_FALSE(in.pressed("a"));
  // A name the input does not know answers false and is not an error.
  EXPECT_FALSE(in.held("nonsense"));
}

// The names the code uses for keys are keys the input knows, the held ones in the order of their
// feed bits, and the bindings press only held keys.
TEST(InputTest, EveryNamedGameKeyIsOneTheInputKnows) {
  using namespace gameKeys;
  // keyIndex gives a negative number for an unknown name, so a misspelt constant shows up here.
  for (std::string_view k :
       {A, D, Space, E, Escape, P, Left, Right, Up, Down, Return, Tab, Backspace, Other})
    EXPECT_GE(Input::keyIndex(k), 0) << k;
  // A key's place in this list is also its index in the input. Reordering the list alone would
  // change what a recorded feed means.
  for (size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(Input::keyIndex(held[i]), static_cast<int>(i));
    EXPECT_EQ(Input::keyName(static_cast<int>(i)), held[i]);
  }
  EXPECT_GE(Input::keyIndex(Up), Input::kKeys) << "up is seen for one frame, not held";
  for (int a = 0; a < kActionCount; ++a) {
    // An action bound to a key outside the held range would be seen for a single frame, so holding
    // that key could not keep the action going.
    const int k = Input::keyIndex(actionInfo(static_cast<Action>(a)).gameKey);
    EXPECT_TRUE(k >= 0 && k < Input::kKeys) << actionInfo(static_cast<Action>(a)).id;
  }
}

// Keys no rule reads are seen for one frame, count as the player touching the game, and survive
// a recording's feed as "some other key".
TEST(InputTest, AKeyNoRuleReadsIsSeenOnceAndCountsAsTouching) {
  for (const char* k : {"x", "q", "7", "up", "other"}) {
    SCOPED_TRACE(k);
    Input in;
    in.setKey(k, true);
    // The feed already reports the key before beginFrame. A key of this kind has no bit of its own
    // and shares kFeedOther.
    EXPECT_NE(in.feed() & (1u << Input::kFeedOther), 0u);
    in.beginFrame();
    EXPECT_TRUE(in.pressed(k));
    EXPECT_TRUE(in.anyThisFrame());
    in.beginFrame();
    EXPECT_FALSE(in.held(k));
    EXPECT_FALSE(in.anyThisFrame());
    // The second argument marks the tap as not coming from the player, so it must not count as
    // touching the game.
    in.tapKey(k, true);  // the game's own driver
    in.beginFrame();
    EXPECT_FALSE(in.anyThisFrame());
    Input replayed;
    // Replays the recorded bit into a fresh input. Which key it was is lost, but the fact that the
    // player touched something survives.
    replayed.setFeed(1u << Input::kFeedOther);
    replayed.beginFrame();
    EXPECT_TRUE(replayed.anyThisFrame());
  }
}

TEST(InputScriptTest, ParsesAndNamesTheBadLine) {
  std::vector<InputEvent> ev;
  std::string err;
  ASSERT_TRUE(parseInputScript(
      "# a comment\n3 down a\n4 up a  # trailing\n5 press space\n6 button Fire press\n", ev, err))
      << err;
  // Five lines give four events: the comment line yields none, and the comment trailing on "4 up
  // a" is dropped.
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[3].kind, InputEvent::Kind::Button);
  struct Bad {
    const char* text;
    const char* message;
  } bad[] = {
      {"1 down a\nx down a\n", "input line 2"}, {"1 jump a\n", "unknown action 'jump'"},
      {"1 down qq\n", "unknown key 'qq'"},      {"1 button Fire\n", "input line 1"},
      {"0 down a\n", "frame number from 1"},
  };
  for (auto& b : bad) {
    // Both are cleared so that a message from the previous row can't satisfy the check for this
    // one.
    ev.clear();
    err.clear();
    EXPECT_FALSE(parseInputScript(b.text, ev, err)) << b.text;
    EXPECT_NE(err.find(b.message), std::string::npos) << err;
  }
  // What reaches a terminal: control bytes escaped, a long name cut.
  for (const std::string& line : {"1 down \033[31m" + std::string(10000, 'k') + "\n",
                                  "1 \033[2J" + std::string(10000, 'v') + " a\n",
                                  "\033]0;x" + std::string(10000, '7') + " down a\n"}) {
    err.clear();
    // The three lines fail on different parts: the key, the action and the frame number. Each
    // message quotes the bad word, so each has to escape and shorten it.
    EXPECT_FALSE(parseInputScript(line, ev, err));
    EXPECT_EQ(err.find('\033'), std::string::npos) << err;
    EXPECT_NE(err.find("\\x1b"), std::string::npos) << err;
    // The bad word has over 10000 characters, so the limit holds only if the quoted part is cut.
    EXPECT_LT(err.size(), 200u) << err;
  }
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// Counts how often a button's operation ran, so the tests below can see which of several buttons
// answered a key.
struct Counter : Behaviour {
  int presses = 0;
  void Hit() { ++presses; }
  static void describe(Describer<Counter>& d) { d.op("Hit", &Counter::Hit); }
};

TEST(ButtonKeyTest, AKeyPressesTheShownInteractableButtonOnce) {
  Log log;
  log.setEcho(false);
  Store store(log);
  Registry reg;
  reg.add<Counter>("Counter");
  Game game(reg, nullptr, log, store);
  Object& b = game.createObject("Play");
  b.button = Button{};
  b.button->key = "return";
  // The empty object name means the button's own object, so Hit is looked up on the Counter
  // attached in the next line.
  b.button->onPress = {Binding{"", "Hit"}};
  auto* c = static_cast<Counter*>(game.addBehaviour(b, "Counter"));
  game.input().setKey("return", true);
  game.step(0.01f);
  game.step(0.01f);  // held, not pressed again
  EXPECT_EQ(c->presses, 1);
  // The key is let go first, so that the tap below is a fresh press. The count staying at 1 is
  // then due to interactable and not to a key still held.
  game.input().setKey("return", false);
  game.step(0.01f);
  b.button->interactable = false;
  game.input().tapKey("return");
  game.step(0.01f);
  EXPECT_EQ(c->presses, 1) << "a greyed-out button ignores its key";
}

// A key answers on the dialog on top: the topmost button naming it that a tap would reach.
TEST(ButtonKeyTest, AKeyPressesOnlyTheTopmostButtonItReachesAndIsUsedUp) {
  Log log;
  log.setEcho(false);
  Store store(log);
  Registry reg;
  reg.add<Counter>("Counter");
  Game game(reg, nullptr, log, store);
  auto button = [&](const char* name, float z, const char* key) {
    Object& o = game.createObject(name);
    // Depth decides what lies on top: a larger z covers a smaller one. Play is at 0, the shade at
    // 3 and Ok at 5.
    o.localPosition = {0, 0, z};
    o.button = Button{};
    o.button->key = key;
    o.button->onPress = {Binding{"", "Hit"}};
    return std::pair<Object*, Counter*>(&o, static_cast<Counter*>(game.addBehaviour(o, "Counter")));
  };
  // Several keys may be given, separated by spaces, and either of them presses the button.
  auto [play, playN] = button("Play", 0, "return escape");
  auto [shade, shadeN] = button("Shade", 3, "");
  // Large enough to cover Play, which makes it unreachable by a tap and hence by its key, though
  // the shade names no key itself.
  shade->button->size = {20, 20};
  auto [ok, okN] = button("Ok", 5, "return");
  auto tap = [&](const char* key) {
    game.input().tapKey(key);
    game.step(0.01f);
    game.step(0.01f);  // let go
  };
  // Not done through tap, whose second frame lets the key go: the check for the used-up press has
  // to look right after the first frame.
  game.input().tapKey("return");
  game.step(0.01f);
  EXPECT_EQ(okN->presses, 1);
  EXPECT_EQ(playN->presses, 0);
  EXPECT_FALSE(game.input().held("return")) << "the press is used up";
  game.step(0.01f);
  // Ok is gone but the shade still covers Play, so this tap must press nothing.
  ok->setActive(false);
  tap("return");
  EXPECT_EQ(playN->presses, 0) << "under the dialog's shade";
  shade->setActive(false);
  tap("return");
  tap("escape");
  EXPECT_EQ(playN->presses, 2) << "either of its keys";
  EXPECT_EQ(shadeN->presses + okN->presses, 1);
}

// The arrows move the focus among the buttons a tap would reach; Return presses it.
TEST(ButtonKeyTest, TheArrowsMoveTheFocusFromTheMainButtonAndReturnPressesIt) {
  Log log;
  log.setEcho(false);
  Store store(log);
  Registry reg;
  reg.add<Counter>("Counter");
  Game game(reg, nullptr, log, store);
  auto button = [&](const char* name, Vec3 at, const char* key) {
    Object& o = game.createObject(name);
    o.localPosition = at;
    o.button = Button{};
    o.button->key = key;
    o.button->onPress = {Binding{"", "Hit"}};
    return std::pair<Object*, Counter*>(&o, static_cast<Counter*>(game.addBehaviour(o, "Counter")));
  };
  auto [play, playN] = button("Play", {0, 0, 0}, "return");
  auto [left, leftN] = button("Left", {-3, -2, 0}, "");
  auto [right, rightN] = button("Right", {3, -2, 0}, "");
  auto [fire, fireN] = button("Fire", {0, -4, 0}, "");
  // Leaves Fire out of the arrow keys' reach, although it lies right below the others.
  fire->button->focusable = false;  // an in-play control
  auto tap = [&](const char* key) {
    game.input().tapKey(key);
    game.step(0.01f);
    game.step(0.01f);
  };
  // The focus is worked out during a step, so one has to run before it can be read.
  game.step(0.01f);
  EXPECT_EQ(game.focusedButton(), play) << "the focus starts on the main button";
  // From Play, down goes to Left even though Right is equally far. From Right, another right or
  // down stays put: nothing lies further right, and Fire below can't take the focus.
  const struct {
    const char* key;
    Object* then;
  } steps[] = {{"down", left}, {"right", right}, {"right", right}, {"down", right},
               {"up", play},   {"left", left},   {"up", play}};
  for (const auto& st : steps) {
    tap(st.key);
    EXPECT_EQ(game.focusedButton(), st.then) << "after " << st.key;
  }
  tap("down");
  tap("right");
  // Play names "return" as its key, but the focus is on Right by now, so Right gets the press.
  tap("return");
  EXPECT_EQ(rightN->presses, 1);
  EXPECT_EQ(playN->presses + leftN->presses + fireN->presses, 0);

  // A dialog's shade over them: the focus goes to the dialog's own button.
  auto [shade, shadeN] = button("Shade", {0, 0, 3}, "");
  shade->button->size = {20, 20};
  // The shade has nothing to run and still blocks what lies beneath it: covering depends on the
  // button's area and not on its bindings.
  shade->button->onPress.clear();
  auto [ok, okN] = button("Ok", {0, 1, 5}, "return");
  game.step(0.01f);
  EXPECT_EQ(game.focusedButton(), ok);
  tap("left");
  tap("return");
  EXPECT_EQ(okN->presses, 1);
  EXPECT_EQ(rightN->presses, 1);
  (void)shadeN;
}

// A dialog shut with the focus on its second button opens again on its main one, whether its
// buttons were hidden or covered in between; a focus still on screen stays where it is.
TEST(ButtonKeyTest, ADialogOpensAgainOnItsMainButton) {
  Log log;
  log.setEcho(false);
  Store store(log);
  Registry reg;
  reg.add<Counter>("Counter");
  Game game(reg, nullptr, log, store);
  Object& dialog = game.createObject("Dialog");
  auto button = [&](const char* name, Vec3 at, const char* key) {
    Object& o = game.createObject(name);
    // Both buttons hang under the dialog, so hiding it takes them off the screen together.
    o.setParent(&dialog);
    o.localPosition = at;
    o.button = Button{};
    o.button->key = key;
    o.button->onPress = {Binding{"", "Hit"}};
    return std::pair<Object*, Counter*>(&o, static_cast<Counter*>(game.addBehaviour(o, "Counter")));
  };
  auto [resume, resumeN] = button("Resume", {-2, 0, 0}, "return");
  auto [settings, settingsN] = button("Settings", {0, -2, 0}, "");
  auto tap = [&](const char* key) {
    game.input().tapKey(key);
    game.step(0.01f);
    game.step(0.01f);
  };
  game.step(0.01f);
  tap("down");
  ASSERT_EQ(game.focusedButton(), settings);
  game.step(0.01f);
  EXPECT_EQ(game.focusedButton(), settings) << "a focus on screen stays";
  dialog.setActive(false);
  // A frame passes while the dialog is hidden, so the game sees its focused button gone. Hiding
  // and showing it within one frame would not test this.
  game.step(0.01f);
  dialog.setActive(true);
  game.step(0.01f);
  EXPECT_EQ(game.focusedButton(), resume) << "hidden and shown again";
  tap("return");
  EXPECT_EQ(resumeN->presses, 1);
  EXPECT_EQ(settingsN->presses, 0);

  tap("down");
  ASSERT_EQ(game.focusedButton(), settings);
  Object& cover = game.createObject("Cover");
  cover.localPosition = {0, 0, 9};
  cover.button = Button{};
  // Placed at depth 9 and large enough to lie over both buttons. They stay active throughout,
  // unlike in the first half, so it is the covering alone that must reset the focus.
  cover.button->size = {20, 20};
  game.step(0.01f);
  game.destroy(cover);
  // The cover is still there during this frame, since removal happens at its end. The second step
  // is the first in which the buttons can be reached again.
  game.step(0.01f);
  game.step(0.01f);
  EXPECT_EQ(game.focusedButton(), resume) << "covered by another dialog and uncovered";
}

}  // namespace
}  // namespace sv
