// libFuzzer entry: see checks.h.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "checks.h"

// libFuzzer calls this once before the first input, so the replay check finds its folders set when
// it starts a session.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sv::fuzz::setFolders(SV_SOURCE_DIR "/content", SV_GEN_DIR);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sv::fuzz::replay(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
