#include "core/register_all.h"

namespace sv {

void registerEnemies(Registry& /*reg*/) {}

}  // namespace sv
