#include "core/register_all.h"

namespace sv {

void registerShots(Registry& /*reg*/) {}

}  // namespace sv
