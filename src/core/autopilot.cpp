#include "core/autopilot.h"

namespace sv {

void Autopilot::drive(Game& /*game*/) {}

}  // namespace sv
