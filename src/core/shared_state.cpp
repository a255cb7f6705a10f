/*
 * Turns the shared values into JSON and back, both through the same walk over the value list, so
 * the names written are the names looked up. It also drops preference writes during a demo.
 */
#include "core/shared_state.h"

#include <nlohmann/json.hpp>

#include "core/prefs.h"

namespace sv {

// Self is deduced const for dump and mutable for restore, so one walk serves both.
template <class Self, class F>
void SharedState::visit(Self& s, F&& f) {
#define SV_GROUP(Type, member) \
  {                            \
    auto& group = s.member;    \
    const char* groupName = #member;
#define SV_VALUE(type, name, init) f(groupName, #name, group.name);
#define SV_END_GROUP }
#include "core/shared_values.def"
#undef SV_GROUP
#undef SV_VALUE
#undef SV_END_GROUP
}

void SharedState::dump(nlohmann::json& out) const {
  visit(*this, [&](const char* group, const char* name, const auto& v) { out[group][name] = v; });
}

bool SharedState::restore(const nlohmann::json& in, std::string& err) {
  if (!in.is_object()) {
    err = "the shared values are not an object";
    return false;
  }
  bool ok = true;
  visit(*this, [&](const char* group, const char* name, auto& v) {
    // The walk cannot stop early, so later values are skipped and err keeps the first failure.
    if (!ok) return;
    using T = std::remove_reference_t<decltype(v)>;
    auto g = in.find(group);
    const nlohmann::json* x = nullptr;
    if (g != in.end() && g->is_object())
      if (auto k = g->find(name); k != g->end()) x = &*k;
    // A float accepts 2 or 2.5; an integer value refuses even 2.0.
    bool fits = x && (std::is_same_v<T, bool>          ? x->is_boolean()
                      : std::is_same_v<T, std::string> ? x->is_string()
                      : std::is_same_v<T, float>       ? x->is_number()
                                                       : x->is_number_integer());
    if (!fits) {
      err = std::string("shared value ") + group + "." + name + " is missing or of the wrong kind";
      ok = false;
      return;
    }
    // Stored at once: after a later failure, earlier values stay replaced.
    v = x->get<T>();
  });
  return ok;
}

void Prefs::set(std::string_view key, int value) {
  if (auto* s = dynamic_cast<SharedState*>(g_.state()); s && s->demo) return;
  g_.store().set(key, value);
}

}  // namespace sv
