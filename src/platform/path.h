#pragma once
// The path follower: an object riding smooth curves through control points. (Filled in with
// the path-riding enemy.)

namespace sv {

class PathFollower {
 public:
  virtual ~PathFollower() = default;
};

}  // namespace sv
