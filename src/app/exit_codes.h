#pragma once
// The exit codes of star-volley, as its manual page (EXIT STATUS) and the README list them.
namespace sv {

enum ExitCode : int {
  kExitOk = 0,          // the game ended normally; a replay verified
  kExitDesync = 1,      // a replay verified headless played differently from its recording
  kExitBadInput = 2,    // a bad command line, or a file it names that cannot be read or written
                        // (a replay, an input script, the dump, the trace file)
  kExitNoData = 3,      // the game's data cannot be found or read (its folder, a scene, the font)
  kExitNotWritten = 4,  // a headless run's output was not written (--record, a screenshot)
  kExitNoWindow = 5,    // no window can be opened
};

}  // namespace sv
