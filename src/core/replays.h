#pragma once
// Recorded runs of this game: what a run is (a stage is a scene with a stage manager, a run is
// over when the game-over panel is up, its score is the score display's), reading a replay
// file, telling whether this game can play it, writing a finished run, and a game set up to
// play one.
#include <filesystem>
#include <memory>
#include <string>

#include "core/session.h"
#include "platform/replay/run.h"

namespace sv {

RunRules gameRunRules();

// Reads and checks a replay file. On failure err names the file and says what is wrong.
bool readReplay(const std::filesystem::path& file, Replay& out, std::string& err);

// Whether a replay can be played with this game's content. A replay of another version plays
// when its content is the same; note then says so. Otherwise err says why not.
bool playableHere(const std::filesystem::path& file, const Replay& r, const std::string& content,
                  std::string& note, std::string& err);

// Writes a run atomically; false with the reason.
bool writeReplay(const std::filesystem::path& file, const Replay& r, std::string& err);

// Records the runs of a session's game: installs the recorder as the game's frame hook and
// routes the ad service's answers to it.
void recordRuns(Session& s, RunRecorder& recorder);

// A fresh game (in-memory store, no data folder) that plays a recorded run.
struct ReplaySession {
  Replay replay;
  std::unique_ptr<Session> session;
  std::unique_ptr<ReplayPlayer> player;
  Game& game() { return session->game(); }
};
std::unique_ptr<ReplaySession> startReplay(const SessionOptions& base, Replay r, std::string& err);

// Plays the whole run headless and compares every check: "replay ok: score N, frames F" or
// "replay desync at frame F: what differs".
struct VerifyResult {
  bool ok = false;
  std::string text;
};
VerifyResult verifyReplay(ReplaySession& rs);

}  // namespace sv
