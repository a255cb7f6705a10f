#include "core/register_all.h"

namespace sv {

void registerCore(Registry& /*reg*/) {}

}  // namespace sv
