#pragma once
// The world board for tests: a real server on 127.0.0.1 and a free port, over the store the
// suite runs against (a fresh SQLite file, or a fresh database on the PostgreSQL server that
// tests/server/pg_cluster.sh started: SV_TEST_PG), a clock the test moves, players with real
// Ed25519 keys, and runs recorded by the game itself with the seed the server gave.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "platform/replay/replay_file.h"
#include "server/board_server.h"
#include "server/storage.h"
#include "server/verify.h"

namespace sv::board::test {

const std::string kContent = std::string(SV_SOURCE_DIR) + "/content";

// A URL for a store of its own: a new SQLite file, or a new PostgreSQL database.
std::string freshStoreUrl();
// Removes an SQLite store's files (a PostgreSQL database goes with its throwaway cluster).
void removeStore(const std::string& url);
bool onPostgres();

struct Player {
  Player();
  std::string key;  // hex public key
  unsigned char secret[crypto_sign_SECRETKEYBYTES];
  httplib::Headers sign(const std::string& method, const std::string& path, const std::string& body,
                        int64_t unixSeconds) const;
};

// A run recorded by the game: `frames` frames of Stage1 from `seed` (the autopilot steers; the
// file says so only when `autopilotMark`), with `runId` in its header.
Replay recordRun(uint32_t seed, const std::string& runId, uint64_t frames,
                 bool autopilotMark = false);

class Board : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void startServer(ServerOptions opts = {});

  // Requests, signed by `p` at the server's clock when given.
  httplib::Result post(const std::string& path, const std::string& body, const Player* p);
  httplib::Result put(const std::string& path, const std::string& body, const Player* p);
  httplib::Result get(const std::string& path);
  static nlohmann::json parsed(const httplib::Result& r);

  // Registers a player under `name` (201 expected).
  void registerAs(const Player& p, const std::string& name);
  // Starts a run: its id and seed.
  std::pair<std::string, uint32_t> startRun(const Player& p);
  // Starts, records and uploads a run, the clock moved on by its play time; returns the id.
  std::string playAndUpload(const Player& p, uint64_t frames, int64_t extraMs = 0);
  int drain();  // settles the queue here and now
  // Runs SQL on the store on a connection of its own, as another process would.
  void sql(const std::string& statement);
  static std::string padded(const std::string& number);  // N as 32 digits, in SQL

  std::atomic<int64_t> now_{0};
  std::string url_;
  std::unique_ptr<Storage> store_;
  std::unique_ptr<Verifier> verifier_;
  std::unique_ptr<BoardServer> server_;
  std::unique_ptr<VerifierPool> pool_;
  std::thread thread_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace sv::board::test
