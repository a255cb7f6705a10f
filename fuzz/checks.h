#pragma once
// What each fuzz target does with one input, kept apart from libFuzzer so that the normal tests
// can run every saved finding (fuzz/cases/<target>/) through the very same code. A check that
// fails throws Finding; a crash, leak or undefined behaviour is caught by the sanitizers.
#include <stdexcept>
#include <string>
#include <string_view>

namespace sv::fuzz {

struct Finding : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The content folder and the generated names (pictures, sounds) the loader checks against.
// Set once before the first input; the defaults are the source tree's folders.
void setFolders(std::string contentRoot, std::string genDir);

// A scene file: load it; when the loader accepts it, run it for a few frames.
void scene(std::string_view data);
// A template file: load it; when accepted, place it in an empty scene and run a few frames.
void templ(std::string_view data);
// An input script: parse it; when accepted, play it against the fixture scene.
void inputScript(std::string_view data);
// The store file and its backup (the input split at the first "\n----\n"): load, write, reload.
void store(std::string_view data);
// The local leaderboard file: load, report a score, reload.
void board(std::string_view data);
// A replay file, as it is and with its checksum made right (so that the fuzzer gets past it):
// read it, write it out again, read that back; when accepted, play its first frames.
void replay(std::string_view data);

}  // namespace sv::fuzz
