#include "core/register_all.h"

namespace sv {

void registerFrontend(Registry& /*reg*/) {}

}  // namespace sv
