#include "core/register_all.h"
#include "shots/bllet_fre.h"

namespace sv {

void registerShots(Registry& reg) { reg.add<BlletFre>("BlletFre"); }

}  // namespace sv
