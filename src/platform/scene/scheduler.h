#pragma once
// Timed calls of behaviour operations, and timed removals, on scaled time. An entry dies with
// its object.
#include <vector>

#include "platform/scene/object.h"

namespace sv {

class Behaviour;
struct OpInfo;

class Scheduler {
 public:
  void call(Behaviour& b, const OpInfo& op, double due, double period = -1);
  void destroyAt(Object& o, double due);
  void cancel(const Behaviour& b);
  // Runs everything due at or before now, in due order (ties in scheduling order).
  void runDue(double now);
  size_t pending() const { return entries_.size(); }
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    double due;
    double period;  // < 0: once
    uint64_t seq;
    ObjRef owner;
    Behaviour* behaviour;  // null: remove owner
    const OpInfo* op;
  };
  std::vector<Entry> entries_;
  std::vector<Entry> ready_;
  uint64_t seq_ = 0;
};

}  // namespace sv
