#include "platform/scene/scheduler.h"

#include <algorithm>

#include "platform/scene/behaviour.h"
#include "platform/scene/world.h"

namespace sv {

void Scheduler::call(Behaviour& b, const OpInfo& op, double due, double period) {
  if (entries_.capacity() == entries_.size()) entries_.reserve(entries_.size() * 2 + 64);
  entries_.push_back({due, period, seq_++, ObjRef(&b.object()), &b, &op});
}

void Scheduler::destroyAt(Object& o, double due) {
  entries_.push_back({due, -1, seq_++, ObjRef(&o), nullptr, nullptr});
}

void Scheduler::cancel(const Behaviour& b) {
  std::erase_if(entries_, [&](const Entry& e) { return e.behaviour == &b; });
}

void Scheduler::runDue(double now) {
  // Calls made while running are due at the earliest in this same pass only if their time has
  // come; a repeating call is re-armed after it runs. Entries whose object is gone are dropped.
  for (int guard = 0; guard < 64; ++guard) {
    ready_.clear();
    size_t keep = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      Object* o = e.owner.get();
      if (!o || o->destroyed()) continue;
      if (e.due <= now) {
        ready_.push_back(e);
      } else {
        if (keep != i) entries_[keep] = e;
        ++keep;
      }
    }
    entries_.resize(keep);
    if (ready_.empty()) return;
    std::sort(ready_.begin(), ready_.end(), [](const Entry& a, const Entry& b) {
      return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (Entry& e : ready_) {
      Object* o = e.owner.get();
      if (!o || o->destroyed()) continue;
      if (!e.behaviour) {
        o->world().destroy(*o);
        continue;
      }
      // A behaviour cancelled during this pass must not run.
      if (e.period >= 0) {
        Entry again = e;
        again.due = e.due + (e.period > 0 ? e.period : 1e-9);
        again.seq = seq_++;
        entries_.push_back(again);
      }
      e.op->call(*e.behaviour);
    }
  }
}

}  // namespace sv
