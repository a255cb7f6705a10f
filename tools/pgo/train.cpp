// The training run of a profile-guided build: plays recorded runs again headless and checks
// them, as a verifier does, so the build learns which branches and calls a frame of play takes.
// Usage: sv_pgo_train CONTENT_DIR REPLAY...
#include <iostream>

#include "core/replays.h"
#include "core/session.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: sv_pgo_train CONTENT_DIR REPLAY...\n";
    return 2;
  }
  // A run that cannot be read or no longer verifies (play changed and the runs are not recorded
  // again yet) is said and passed over, not a failed build: the runs can then be recorded again
  // with what this build makes.
  for (int i = 2; i < argc; ++i) {
    sv::Replay r;
    std::string err;
    if (!sv::readReplay(argv[i], r, err)) {
      std::cerr << "sv_pgo_train: " << err << "\n";
      continue;
    }
    sv::SessionOptions so;
    so.contentRoot = argv[1];
    so.seed = r.start.seed;
    so.echoLog = false;
    auto rs = sv::startReplay(so, std::move(r), err);
    if (!rs) {
      std::cerr << "sv_pgo_train: " << argv[i] << ": " << err << "\n";
      continue;
    }
    const sv::VerifyResult v = sv::verifyReplay(*rs);
    if (!v.ok) std::cerr << "sv_pgo_train: " << argv[i] << ": " << v.text << "\n";
  }
  return 0;
}
