#include "core/app_manager.h"
#include "core/register_all.h"
#include "core/ui_text_manager.h"

namespace sv {

void registerCore(Registry& reg) {
  reg.add<AppManager>("AppManager");
  reg.add<UI_TextManager>("UI_TextManager");
}

}  // namespace sv
