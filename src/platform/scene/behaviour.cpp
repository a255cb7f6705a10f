/*
 * Looks up behaviour types, their fields and operations by name, and turns timed calls by name
 * into scheduler entries. Lookups go through the lists in order, so the first of two equal names
 * wins, and give null when nothing matches. A behaviour finds its operations through the type_
 * that Registry::create sets.
 */
#include "platform/scene/behaviour.h"

#include "platform/scene/scheduler.h"
#include "platform/scene/time.h"
#include "platform/scene/world.h"
#include "platform/store/log.h"

namespace sv {

const char* fieldKindName(FieldKind k) {
  switch (k) {
    case FieldKind::Bool:
      return "boolean";
    case FieldKind::Int:
      return "integer";
    case FieldKind::Float:
      return "number";
    case FieldKind::String:
      return "text";
    case FieldKind::Vec2:
      return "[x, y]";
    case FieldKind::Vec3:
      return "[x, y, z]";
    case FieldKind::Color:
      return "colour";
    case FieldKind::Object:
      return "object name";
    case FieldKind::ObjectList:
      return "list of object names";
    case FieldKind::Template:
      return "template name";
    case FieldKind::Picture:
      return "picture name";
  }
  return "?";
}

// The pointer leads into the fields vector, so it holds only until that vector grows or goes away.
const FieldInfo* TypeInfo::field(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const OpInfo* TypeInfo::op(std::string_view n) const {
  for (auto& o : ops)
    if (o.name == n) return &o;
  return nullptr;
}

const TypeInfo* Registry::find(std::string_view name) const {
  for (auto& t : types_)
    if (t->name == name) return t.get();
  return nullptr;
}

// Sets type_ alone; object_ is still null here, and the timed calls below need it. The behaviour
// keeps a pointer to the type, which must outlive it.
std::unique_ptr<Behaviour> Registry::create(const TypeInfo& type) const {
  auto b = type.make();
  b->type_ = &type;
  return b;
}

void Behaviour::invoke(std::string_view op, float delay) {
  World& w = object_->world();
  const OpInfo* info = type_ ? type_->op(op) : nullptr;
  if (!info) {
    w.log().line("timed call of unknown operation '" + std::string(op) + "' ignored");
    return;
  }
  // The scheduler takes a due time, not a delay: at time 12.5 a delay of 2 means 14.5.
  w.scheduler().call(*this, *info, w.time().time + delay);
}

void Behaviour::invokeRepeating(std::string_view op, float delay, float period) {
  World& w = object_->world();
  const OpInfo* info = type_ ? type_->op(op) : nullptr;
  if (!info) {
    w.log().line("timed call of unknown operation '" + std::string(op) + "' ignored");
    return;
  }
  // The first call waits for the delay, not the period: at time 10, delay 1 and period 3 make it
  // due at 11.
  w.scheduler().call(*this, *info, w.time().time + delay, period);
}

void Behaviour::cancelInvokes() { object_->world().scheduler().cancel(*this); }

}  // namespace sv
