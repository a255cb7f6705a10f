#include "core/register_all.h"

namespace sv {

void registerEffects(Registry& /*reg*/) {}

}  // namespace sv
