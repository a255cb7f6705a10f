#include "core/register_all.h"

namespace sv {

void registerPlayer(Registry& /*reg*/) {}

}  // namespace sv
