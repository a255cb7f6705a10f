#pragma once
// The command line of star-volley.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sv {

struct CliOptions {
  bool help = false;
  bool version = false;  // print the version and stop
  bool headless = false;
  std::string scene;
  uint64_t frames = 0;  // --frames, which a headless run of a scene needs
  float dt = 1.0f / 60;
  uint64_t seed = 1;
  std::string inputFile;
  std::vector<uint64_t> dumpAt;
  std::string dumpFile;
  std::string prefsFile;
  std::string dataDir;
  std::vector<std::pair<std::string, int>> sets;
  std::vector<std::pair<uint64_t, std::string>> screenshots;
  bool autoplay = false;
  bool software = false;
  bool fullscreen = false;
  int maxFps = 0;
  bool vsync = true;
  bool printSummary = false;
  std::string recordFile;    // --record: the run played goes here
  std::string replayFile;    // --replay: play this recorded run
  bool verify = false;       // with --headless --replay: compare every check
  int lives = -1;            // --lives: the run's lives before the first scene (-1: as it is)
  bool traceInput = false;   // log every key press the game sees (end-to-end tests)
  bool debugLog = false;     // also write the debug lines (a path rider's junctions)
  double writeDelay = 0.25;  // seconds a changed file may wait before it is written
  std::string traceWrites;   // one JSON line per file written, appended here (the kill test)
  std::string worldBoard;    // --world-board: headless, the run comes from this server
  double worldWait = 60;     // --world-wait: how long a headless run waits for the board
};

bool parseCli(int argc, char** argv, CliOptions& o, std::string& err);

// The scene --scene names, among the content's scenes: the name itself, else the one scene
// whose name differs only in letter case. Otherwise false, with a message that lists the
// scenes and suggests the nearest.
bool pickScene(const std::vector<std::string>& scenes, std::string& name, std::string& err);
const char* cliUsage();

}  // namespace sv
