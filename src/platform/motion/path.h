#pragma once
// Paths an object can ride: smooth curves through control points (Catmull-Rom), travelled by
// distance along the curve rather than by curve parameter, so a rider keeps an even pace. A
// scene's paths form a network: nodes join paths at their control points, and a rider told at
// a node can be moved onto another path there. Marks along a path call an operation of the
// rider's behaviours by name when it passes them.
//
// Fractions: a "whole" fraction runs from 0 to 1 over the whole length of a path; a follower's
// own ("clipped") fraction runs from 0 to 1 over the part of the path it may use (its clip).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/math.h"

namespace sv {

class Game;
class Object;

// An operation called on the rider's behaviours when it passes a whole fraction of the path.
struct PathEvent {
  float at = 0;
  std::string op;
};

class Path {
 public:
  // A path needs two points to have a length; with fewer it is a point and every fraction
  // is 0 there.
  Path(std::string name, std::vector<Vec2> points, bool closed = false,
       std::vector<PathEvent> events = {});

  const std::string& name() const { return name_; }
  const std::vector<Vec2>& points() const { return points_; }
  bool closed() const { return closed_; }
  const std::vector<PathEvent>& events() const { return events_; }
  float length() const { return length_; }

  Vec2 pointAt(float fraction) const;  // whole fraction, clamped to 0..1
  // The whole fraction where a control point lies (index clamped to the points).
  float fractionOfPoint(int index) const;
  // The length of path between two whole fractions, whichever comes first.
  float lengthBetween(float from, float to) const;
  // The unit forward direction of the curve at a control point; zero where the curve stands.
  Vec2 tangentAtPoint(int index) const;

 private:
  struct Sample {
    float distance;  // from the start of the path
    Vec2 at;
  };
  Vec2 curve(int segment, float t) const;  // Catmull-Rom on one segment, t in 0..1
  Vec2 point(int index) const;             // with phantom ends for an open path
  int segments() const;

  std::string name_;
  std::vector<Vec2> points_;
  bool closed_ = false;
  std::vector<PathEvent> events_;
  std::vector<Sample> samples_;
  std::vector<float> pointDistance_;
  float length_ = 0;
};

// Where paths meet: each connection names a path and the index of its control point here.
struct NodeConnection {
  std::string path;
  int point = 0;
};

struct PathNode {
  std::string name;
  std::vector<NodeConnection> connections;
};

// A scene's paths and nodes. Fixed once built; riders share it.
struct PathNetwork {
  std::vector<Path> paths;
  std::vector<PathNode> nodes;
  const Path* find(std::string_view name) const;
  const PathNode* node(std::string_view name) const;
};

enum class PathDirection { Forward, Backward };

// One node passed in a step, with the control point of the followed path it is attached to.
struct NodePassed {
  const PathNode* node = nullptr;
  int point = 0;
};

// What an object's path component asks for.
struct PathFollow {
  std::shared_ptr<const PathNetwork> network;
  std::string follow;              // the path to ride from the start
  float speed = 1;                 // world units per second along the curve
  float clipFrom = 0, clipTo = 1;  // the part of the path it may use, as whole fractions
  float start = 0;                 // where it starts, as its own fraction
  bool backward = false;
};

class PathFollower {
 public:
  using NodeHandler = std::function<void(const std::vector<NodePassed>&)>;

  PathFollower(Object& owner, PathFollow how);
  PathFollower(const PathFollower&) = delete;
  PathFollower& operator=(const PathFollower&) = delete;

  // Follow speed in world units per second; a negative speed rides against the direction.
  float speed = 1;
  PathDirection direction = PathDirection::Forward;
  void reverse() {
    direction =
        direction == PathDirection::Forward ? PathDirection::Backward : PathDirection::Forward;
  }

  const Path* path() const { return path_; }
  // Replaces the followed path and rebuilds what the follower keeps of it at once. The own
  // fraction keeps its number; set it afterwards. An unknown name keeps the old path.
  bool setPath(std::string_view name);
  void setPath(const Path* p);
  const PathNetwork* network() const { return network_.get(); }

  float fraction() const { return t_; }  // own (clipped) fraction
  // Sets the own fraction (clamped to 0..1) and places the object there; no marks fire.
  void setFraction(float clipped);
  float toWhole(float clipped) const;
  float toClipped(float whole) const;
  // The own fraction reached by travelling a distance from an own fraction in a direction:
  // around a closed path that is clipped to all of it, else stopping at the ends.
  float travel(float fromClipped, float distance, PathDirection d) const;
  Vec2 position() const;

  // Told every time the follower passes nodes; returns an id for offNode().
  int onNode(NodeHandler h);
  void offNode(int id);

  // Rides on by speed x dt: turns round at the ends of an open path (or of its clip), goes
  // round a closed one, fires the marks and nodes passed, and places the object. A node
  // handler may move the follower onto another path; the rest of the step is ridden there.
  void advance(Game& game, float dt);

 private:
  struct Mark {
    float at;       // own fraction
    int node = -1;  // index into the network's nodes, or -1 for an event
    int point = 0;  // for a node: the control point of this path
    const std::string* op = nullptr;
  };
  void rebuild();
  bool wraps() const;
  void place();
  void fire(Game& game, const std::vector<const Mark*>& passed);

  Object& owner_;
  std::shared_ptr<const PathNetwork> network_;
  const Path* path_ = nullptr;
  float clipFrom_ = 0, clipTo_ = 1;
  float t_ = 0;
  float clipLength_ = 0;
  std::vector<Mark> marks_;
  unsigned generation_ = 0;  // changes with every new path
  std::vector<std::pair<int, NodeHandler>> handlers_;
  int nextHandler_ = 1;
};

}  // namespace sv
