#pragma once
// The world board client: the game's side of docs/world-board-api.md.
//
// Two jobs do all the talking, so the game's frame never waits on the network: one for what the
// player is waiting to see (the name, a run's id and seed, the board, a replay to watch), one for
// the outbox. They run where the options' Background runs them (background.h): on the desktop a
// thread each, whose requests wait for their answers there; in a browser, turns on the game's
// thread after a frame, whose requests return at once and whose answers come back on that thread
// between frames (Http::send). A finished run's replay goes to <data>/outbox/<run>.svr through
// the file writer, and the outbox job sends each file there, again and again with a growing
// pause and across restarts, until the server has answered it; then the file goes. Nothing is
// sent while sharing is off, not even a request for the board.
//
// The player's key is <data>/identity.key (the Ed25519 secret key in hex, mode 0600), made the
// first time it is needed and written through the writer before any request is signed with it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/services.h"
#include "platform/services/world_board_net.h"
#include "platform/store/background.h"

namespace sv {

class FileWriter;
class Log;

struct WorldBoardOptions {
  std::string address;               // "https://board.example.org" (no trailing slash needed)
  std::filesystem::path dataDir;     // identity.key, outbox/, world-cache/; empty: memory only
  FileWriter* writer = nullptr;      // how files reach the disk; none: written at once
  Background* background = nullptr;  // where the requests run; none: threads of the client's own
  std::string version = SV_VERSION;
  std::function<std::string()> content;  // the content hash; asked in the asking job
  std::string playerName = "Player";
  bool sharing = false;
  double firstRetry = 2;  // seconds before the first retry of an upload; doubles each time
  double maxRetry = 300;  // the longest pause between two tries
  double pollEvery = 2;   // the longest pause between asking how a sent run went
  double pollFor = 600;   // how long to keep asking
  long askTimeoutMs = 5000;
  long sendTimeoutMs = 30000;
  size_t cacheKept = 8;  // downloaded replays kept in world-cache/
};

// True for a run id as the server gives them: 32 lowercase hex digits (it names a file here).
bool validRunId(const std::string& id);

class WorldBoardClient : public WorldBoard {
 public:
  WorldBoardClient(Log& log, WorldBoardOptions o);
  ~WorldBoardClient() override;  // ends requests under way; the outbox stays on the disk
  WorldBoardClient(const WorldBoardClient&) = delete;
  WorldBoardClient& operator=(const WorldBoardClient&) = delete;

  std::string host() const override;
  void setSharing(bool on) override;
  bool sharing() const override { return sharing_; }
  void setPlayerName(const std::string& name) override;
  std::string nameProblem() const override;
  void requestRun() override;
  bool runAnswered() const override;
  std::optional<Ticket> takeTicket() override;
  void runFinished(const std::string& run, std::string replayBytes, bool autopilot) override;
  WorldRunState lastRun() const override;
  void requestBoard() override;
  WorldBoardView board() const override;
  void requestReplay(const std::string& run) override;
  std::optional<std::string> takeReplay(const std::string& run) override;
  std::string replayLine(const std::string& run) const override;

  // For the headless runner and tests: waits (at most `seconds`) until nothing is being asked,
  // the outbox is empty and the last run's fate is known (verified, refused or not sent).
  bool waitSettled(double seconds);
  size_t outboxSize() const;
  uint64_t bytesSent() const { return sentAsk_ + sentSend_; }
  uint64_t requests() const { return requests_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Outgoing {
    std::string run;
    std::filesystem::path file;  // empty: in memory only
    std::string bytes;           // kept when there is no file
    Clock::time_point due;
    double pause = 0;
    bool mine = false;  // this session's last run: the panel follows it
  };
  struct Polled {
    std::string run;
    Clock::time_point due, until;
    double pause = 0.05;  // seconds to the next question; doubles up to pollEvery
  };
  struct Download {
    std::string line;
    std::optional<std::string> bytes;
  };

  // A job of the asking queue: it sends what it needs on the Http it is given, one request
  // after another's answer, and calls finished once, after its last answer.
  using Finished = std::function<void()>;
  using AskJob = std::function<void(Http&, Finished)>;

  std::string url(const std::string& path) const;
  void signedRequest(Http& http, const std::string& method, const std::string& path,
                     std::string body, const std::string& type, long timeoutMs, Http::Done done);
  const Identity* identity();
  // The player's name on the board (asked once for each name): done(ok, the line for a failure).
  void registered(Http& http, std::function<void(bool, std::string)> done);
  void ask(AskJob job);
  void runAnswer(uint64_t want, const HttpReply& r, std::string line);
  Background::Next askTurn();
  Background::Next sendTurn();
  void wakeAsk();
  void wakeSend();
  void scanOutbox();
  void sendOne(Http& http, Outgoing o, Finished finished);
  void sendAnswered(const Outgoing& o, const HttpReply& r);
  void pollOne(Http& http, const std::string& run, std::function<void(bool done)> finished);
  bool pollAnswered(const std::string& run, const nlohmann::json& status);  // true: its end
  // news: from a request's answer, about a run that may no longer be the last one.
  void setLast(const std::string& run, WorldRunState::Stage st, std::string line,
               bool news = false);
  void cacheReplay(const std::string& run, const std::string& bytes);
  std::string problemLine(const HttpReply& r) const;  // the one short line for a failure

  Log& log_;
  WorldBoardOptions o_;
  std::atomic<bool> sharing_{false};
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sentAsk_{0}, sentSend_{0}, requests_{0};

  mutable std::mutex m_;
  std::condition_variable settled_;
  std::deque<AskJob> jobs_;
  bool asking_ = false;  // a job is under way
  std::string name_, registeredName_, nameProblem_;
  uint64_t runRequest_ = 0;  // counts requests: a late answer to an older one is dropped
  bool runAnswered_ = true;
  bool inRun_ = false;  // between takeTicket() and runFinished()
  std::optional<Ticket> ticket_;
  std::string offlineWhy_;  // why the last request gave no ticket
  WorldRunState last_;
  WorldBoardView board_;
  std::map<std::string, Download> downloads_;
  std::vector<Outgoing> outbox_;
  std::vector<Polled> polled_;
  bool sending_ = false;
  bool scanned_ = false;  // the outbox folder was read (the sending job's first turn)
  std::mutex idMutex_;
  std::optional<Identity> id_;
  std::unique_ptr<Background> ownBackground_;
  Background* background_ = nullptr;
  std::unique_ptr<Http> askHttp_, sendHttp_;  // one for each job
  Background::Job* askJob_ = nullptr;
  Background::Job* sendJob_ = nullptr;
};

}  // namespace sv
