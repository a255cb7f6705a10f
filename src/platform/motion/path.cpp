/*
 * Turns control points into smooth curves measured by distance, and carries an object along them
 * at an even speed, setting off events and node handlers on the way. Path samples its curve once,
 * when built, so later lookups only search a table. PathFollower keeps its place as a fraction of
 * the clipped part of the path, from 0 to 1, and converts to the whole path's fraction to find a
 * position. Whenever the path changes, rebuild must recompute the clip length and the marks,
 * because advance relies on both to move and to see what was passed.
 */
#include "platform/motion/path.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/behaviour.h"
#include "platform/scene/object.h"

namespace sv {
namespace {

// Samples per curve segment for the distance table: plenty for the gentle curves of a stage,
// and cheap, since a table is built once per path when the scene loads.
constexpr int kSamplesPerSegment = 32;

// Steps a follower may break one frame's ride into (ends, wraps, path switches).
constexpr int kMaxLegs = 64;

float clamp01(float f) { return std::clamp(f, 0.0f, 1.0f); }

// A vector too short to have a direction gives zero instead of a division by almost nothing.
Vec2 normalised(Vec2 v) {
  const float l = v.length();
  return l > 1e-6f ? v * (1.0f / l) : Vec2{};
}

}  // namespace

// ---- Path ----

Path::Path(std::string name, std::vector<Vec2> points, bool closed, std::vector<PathEvent> events)
    : name_(std::move(name)),
      points_(std::move(points)),
      closed_(closed),
      events_(std::move(events)) {
  // Each sample adds the straight distance from the one before, so samples_ runs in ascending
  // distance. An open path of 3 points has 2 segments and so 1 + 2 * 32 = 65 samples; closed, it
  // has 3 segments and 97. A single point leaves one sample and length 0.
  const int n = static_cast<int>(points_.size());
  pointDistance_.assign(static_cast<size_t>(n), 0.0f);
  if (n == 0) return;
  samples_.push_back({0, points_[0]});
  for (int s = 0; s < segments(); ++s) {
    pointDistance_[static_cast<size_t>(s)] = samples_.back().distance;
    for (int k = 1; k <= kSamplesPerSegment; ++k) {
      const Vec2 p = curve(s, static_cast<float>(k) / kSamplesPerSegment);
      samples_.push_back({samples_.back().distance + (p - samples_.back().at).length(), p});
    }
  }
  length_ = samples_.back().distance;
  // The loop records where each segment starts, and an open path's last point starts none. On a
  // closed path that point starts the closing segment and is already set.
  if (!closed_ && n > 1) pointDistance_.back() = length_;
}

int Path::segments() const {
  const int n = static_cast<int>(points_.size());
  if (n < 2) return 0;
  return closed_ ? n : n - 1;
}

// A closed path wraps the index: with 4 points, -1 becomes ((-1 % 4) + 4) % 4 = 3. It needs at
// least one point, and the mirrored ends of an open path need two.
Vec2 Path::point(int index) const {
  const int n = static_cast<int>(points_.size());
  if (closed_) return points_[static_cast<size_t>(((index % n) + n) % n)];
  // An open path's ends get phantom neighbours mirrored through the end point, so the curve
  // leaves each end heading straight at its neighbour.
  if (index < 0) return points_[0] * 2.0f - points_[1];
  if (index >= n)
    return points_[static_cast<size_t>(n - 1)] * 2.0f - points_[static_cast<size_t>(n - 2)];
  return points_[static_cast<size_t>(index)];
}

// A uniform Catmull-Rom spline: t = 0 gives p1 and t = 1 gives p2, so the curve passes through its
// control points and neighbouring segments meet.
Vec2 Path::curve(int segment, float t) const {
  const Vec2 p0 = point(segment - 1), p1 = point(segment), p2 = point(segment + 1),
             p3 = point(segment + 2);
  const float t2 = t * t, t3 = t2 * t;
  return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
          (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
         0.5f;
}

// The fraction is of length, not of the curve's t, so equal steps cover about equal ground however
// the points are spaced. Between samples at distances 4 and 6, a distance of 5 gives k = 0.5,
// halfway along the chord.
Vec2 Path::pointAt(float fraction) const {
  if (samples_.empty()) return {};
  if (length_ <= 0) return samples_.front().at;
  const float d = clamp01(fraction) * length_;
  auto it = std::lower_bound(samples_.begin(), samples_.end(), d,
                             [](const Sample& s, float v) { return s.distance < v; });
  if (it == samples_.begin()) return it->at;
  if (it == samples_.end()) return samples_.back().at;
  const Sample& b = *it;
  const Sample& a = *(it - 1);
  const float span = b.distance - a.distance;
  const float k = span > 0 ? (d - a.distance) / span : 0;
  return a.at + (b.at - a.at) * k;
}

// An index out of range is clamped to the nearest end, even on a closed path, where point 0 gives
// 0 and not 1.
float Path::fractionOfPoint(int index) const {
  if (pointDistance_.empty() || length_ <= 0) return 0;
  index = std::clamp(index, 0, static_cast<int>(pointDistance_.size()) - 1);
  return pointDistance_[static_cast<size_t>(index)] / length_;
}

// Measured without crossing the seam of a closed path: from 0.9 to 0.1 is 0.8 of the length, not
// 0.2.
float Path::lengthBetween(float from, float to) const {
  return std::fabs(clamp01(to) - clamp01(from)) * length_;
}

Vec2 Path::tangentAtPoint(int index) const {
  const int n = static_cast<int>(points_.size());
  if (n < 2) return {};
  index = std::clamp(index, 0, n - 1);
  // The curve's own slope at its control point: half the chord between the neighbours.
  return normalised((point(index + 1) - point(index - 1)) * 0.5f);
}

// ---- PathNetwork ----

const Path* PathNetwork::find(std::string_view name) const {
  for (const Path& p : paths)
    if (p.name() == name) return &p;
  return nullptr;
}

const PathNode* PathNetwork::node(std::string_view name) const {
  for (const PathNode& n : nodes)
    if (n.name == name) return &n;
  return nullptr;
}

// ---- PathFollower ----

PathFollower::PathFollower(Object& owner, PathFollow how)
    : speed(how.speed),
      direction(how.backward ? PathDirection::Backward : PathDirection::Forward),
      owner_(owner),
      network_(std::move(how.network)) {
  // The clip ends may come in either order. They and path_ must be set before rebuild, which
  // derives the clip length and marks from them. If no path is found, the follower leaves its
  // object where it is.
  clipFrom_ = clamp01(std::min(how.clipFrom, how.clipTo));
  clipTo_ = clamp01(std::max(how.clipFrom, how.clipTo));
  if (network_) path_ = network_->find(how.follow);
  rebuild();
  setFraction(how.start);
}

// An unknown name leaves the current path in place.
bool PathFollower::setPath(std::string_view name) {
  const Path* p = network_ ? network_->find(name) : nullptr;
  if (!p) return false;
  setPath(p);
  return true;
}

// t_ is kept, so the same fraction now refers to the new path, and the object does not move until
// the next place.
void PathFollower::setPath(const Path* p) {
  path_ = p;
  rebuild();
}

void PathFollower::rebuild() {
  ++generation_;
  marks_.clear();
  clipLength_ = path_ ? path_->length() * (clipTo_ - clipFrom_) : 0;
  if (!path_) return;
  auto inside = [](float c) { return c >= -1e-6f && c <= 1 + 1e-6f; };
  // Around a closed path the end is the start: a mark at 1 is kept at 0.
  auto wrapOne = [this](float c) { return wraps() && c >= 1 - 1e-6f ? 0.0f : clamp01(c); };
  // Marks are stored in clipped fractions: with a clip from 0.25 to 0.75, an event at 0.5 stays at
  // 0.5, while one at 0.9 becomes 1.3 and is dropped.
  for (const PathEvent& e : path_->events()) {
    const float c = toClipped(e.at);
    if (inside(c)) marks_.push_back({wrapOne(c), -1, 0, &e.op});
  }
  if (network_)
    for (size_t n = 0; n < network_->nodes.size(); ++n)
      for (const NodeConnection& k : network_->nodes[n].connections) {
        if (k.path != path_->name()) continue;
        const float c = toClipped(path_->fractionOfPoint(k.point));
        // A node mark carries its index and no op; an event mark has an op and node -1. fire tells
        // them apart by op.
        if (inside(c)) marks_.push_back({wrapOne(c), static_cast<int>(n), k.point, nullptr});
      }
  std::stable_sort(marks_.begin(), marks_.end(),
                   [](const Mark& a, const Mark& b) { return a.at < b.at; });
}

// A closed path clipped to a part of itself has two real ends, so it does not wrap.
bool PathFollower::wraps() const {
  return path_ && path_->closed() && clipFrom_ <= 0 && clipTo_ >= 1;
}

float PathFollower::toWhole(float clipped) const {
  return clipFrom_ + clipped * (clipTo_ - clipFrom_);
}

float PathFollower::toClipped(float whole) const {
  const float span = clipTo_ - clipFrom_;
  return span > 0 ? (whole - clipFrom_) / span : 0;
}

// Works out a place without moving or firing marks. With a length of 200, going 50 forward from
// 0.9 gives 1.15, which wraps to 0.15; where the path does not wrap, it stops at 1 and does not
// turn back.
float PathFollower::travel(float fromClipped, float distance, PathDirection d) const {
  if (clipLength_ <= 0) return clamp01(fromClipped);
  const float r = fromClipped + (d == PathDirection::Forward ? distance : -distance) / clipLength_;
  if (wraps()) return r - std::floor(r);
  return clamp01(r);
}

Vec2 PathFollower::position() const {
  if (!path_) return owner_.position().xy();
  return path_->pointAt(toWhole(t_));
}

// Jumps straight there: marks in between are not fired.
void PathFollower::setFraction(float clipped) {
  t_ = clamp01(clipped);
  place();
}

void PathFollower::place() {
  if (!path_) return;
  const Vec2 p = position();
  owner_.setPosition({p.x, p.y, owner_.position().z});
}

// Ids only grow, so an old id passed to offNode cannot remove a later handler.
int PathFollower::onNode(NodeHandler h) {
  handlers_.emplace_back(nextHandler_, std::move(h));
  return nextHandler_++;
}

void PathFollower::offNode(int id) {
  std::erase_if(handlers_, [id](const auto& e) { return e.first == id; });
}

void PathFollower::fire(Game& /*game*/, const std::vector<const Mark*>& passed) {
  // Copied first: an operation or a handler may switch paths and so rebuild the marks.
  std::vector<std::string> ops;
  std::vector<NodePassed> nodes;
  for (const Mark* m : passed) {
    if (m->op)
      ops.push_back(*m->op);
    else
      nodes.push_back({&network_->nodes[static_cast<size_t>(m->node)], m->point});
  }
  // All operations run before any node handler, whatever their order along the path. Going by
  // index and rereading the size keeps the loop valid if an operation adds a behaviour.
  for (const std::string& op : ops)
    for (size_t i = 0; i < owner_.behaviours.size(); ++i) {
      Behaviour& b = *owner_.behaviours[i];
      if (const OpInfo* info = b.type().op(op)) info->call(b);
    }
  if (nodes.empty()) return;
  // Handlers may add or remove handlers while being called, so a copy is walked; one removed
  // midway is still called this time.
  auto handlers = handlers_;
  for (auto& [id, h] : handlers)
    if (h) h(nodes);
}

void PathFollower::advance(Game& game, float dt) {
  if (!path_ || clipLength_ <= 0) return;
  float left = std::fabs(speed * dt);
  std::vector<const Mark*> passed;
  // The distance is spent leg by leg, each ending at an end of the path or where the distance runs
  // out. The cap stops a very short path from looping for long; whatever is left then is dropped.
  for (int leg = 0; leg < kMaxLegs && left > 1e-6f && path_ && clipLength_ > 0; ++leg) {
    // A negative speed flips the direction, so backward at a negative speed rides forward.
    const bool forward = (direction == PathDirection::Forward) == (speed >= 0);
    const float room = (forward ? 1 - t_ : t_) * clipLength_;
    if (room <= 1e-6f) {
      // At an end: go round a closed path, turn back on an open one.
      if (wraps())
        t_ = forward ? 0.0f : 1.0f;
      else
        reverse();
      continue;
    }
    const float step = std::min(room, left);
    // Reaching an end sets exactly 0 or 1, so rounding cannot leave the follower just short of it.
    const float t1 =
        step >= room ? (forward ? 1.0f : 0.0f) : t_ + (forward ? step : -step) / clipLength_;
    passed.clear();
    for (const Mark& m : marks_) {
      // The start of a leg is left out and its end included, so a mark landed on fires once and
      // not again on leaving. A wrapping path keeps its seam mark at 0, so riding forward it must
      // be matched on reaching 1.
      const bool hit = forward ? (m.at > t_ && m.at <= t1) || (m.at == 0 && t1 >= 1 && wraps())
                               : m.at >= t1 && m.at < t_;
      if (hit) passed.push_back(&m);
    }
    if (!forward) std::reverse(passed.begin(), passed.end());
    // Place and remaining distance are settled before fire, because a handler may move the
    // follower or switch its path; the next leg then starts from whatever it left.
    t_ = t1;
    left -= step;
    if (passed.empty()) continue;
    place();
    fire(game, passed);
  }
  place();
}

}  // namespace sv
