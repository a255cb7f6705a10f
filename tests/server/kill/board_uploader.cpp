// A steady stream of real runs for the kill test of the world board (kill.sh): one player
// starts a run, the game records it with the server's seed (the autopilot steers, 300 frames,
// uploaded at once, which the time rule allows), and the replay is uploaded; a refused
// connection or an answer other than the API's (the server was killed) is tried again with the
// same bytes, since the same replay again counts once. Every run answered 202 is written to
// ACCEPTED, one id a line, as soon as it is answered.
//   board_uploader PORT RATE SECONDS ACCEPTED    (loopback only; RATE uploads a second at most)
#include <httplib.h>
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "core/autopilot.h"
#include "core/replays.h"
#include "server/identity.h"
#include "server/verify.h"

namespace {

using namespace sv;
using Clock = std::chrono::steady_clock;

const std::string kContent = SV_SOURCE_DIR "/content";

unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
std::string key;

httplib::Headers sign(const std::string& method, const std::string& path, const std::string& body) {
  const std::string t = std::to_string(std::time(nullptr));
  const std::string msg = board::signedMessage(method, path, t, body);
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                       sk);
  return {{"X-SV-Key", key}, {"X-SV-Time", t}, {"X-SV-Signature", board::toHex(sig, sizeof sig)}};
}

std::string record(uint32_t seed, const std::string& runId) {
  SessionOptions so;
  so.contentRoot = kContent;
  so.seed = seed;
  so.echoLog = false;
  Session s(so);
  RunRecorder rec(gameRunRules(), SV_VERSION, contentHash(kContent), seed, 1.0f / 60);
  std::optional<Replay> out;
  rec.onFinished = [&](Replay&& r) {
    if (!out) out = std::move(r);
  };
  recordRuns(s, rec);
  Game& g = s.game();
  if (!g.loadSceneNow(board::kFirstStage)) return {};
  Autopilot pilot;
  for (int f = 0; f < 300 && !out; ++f) {
    pilot.drive(g);
    g.step(1.0f / 60);
  }
  rec.stop(g);
  if (!out) return {};
  out->run = runId;
  return encodeReplay(*out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: board_uploader PORT RATE SECONDS ACCEPTED\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const double rate = std::max(0.1, std::atof(argv[2]));
  const auto end =
      Clock::now() + std::chrono::duration<double>(std::min(600.0, std::atof(argv[3])));
  FILE* accepted = std::fopen(argv[4], "a");
  if (!accepted || !board::initCrypto()) return 1;
  crypto_sign_keypair(pk, sk);
  key = board::toHex(pk, sizeof pk);
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(2);
  c.set_read_timeout(10);
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
  // Asks until the server gives one of the statuses in `want`; nothing when the time is up.
  auto until = [&](auto call, std::initializer_list<int> want) -> std::optional<httplib::Response> {
    while (Clock::now() < end) {
      auto r = call();
      if (r)
        for (int w : want)
          if (r->status == w) return *r;
      pause();
    }
    return std::nullopt;
  };
  const std::string reg = R"({"name":"Steady"})";
  if (!until(
          [&] {
            return c.Post("/api/v1/players", sign("POST", "/api/v1/players", reg), reg,
                          "application/json");
          },
          {200, 201}))
    return 1;
  const std::string startBody =
      nlohmann::json{{"version", SV_VERSION}, {"content", contentHash(kContent)}}.dump();
  long uploads = 0, retries = 0;
  auto next = Clock::now();
  while (Clock::now() < end) {
    std::this_thread::sleep_until(next);
    next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / rate));
    auto started = until(
        [&] {
          return c.Post("/api/v1/runs", sign("POST", "/api/v1/runs", startBody), startBody,
                        "application/json");
        },
        {201});
    if (!started) break;
    const auto j = nlohmann::json::parse(started->body);
    const std::string id = j.value("run", "");
    const std::string bytes = record(j.value("seed", 0u), id);
    const std::string path = "/api/v1/runs/" + id;
    for (bool done = false; !done && Clock::now() < end;) {
      auto r = c.Put(path.c_str(), sign("PUT", path, bytes), bytes, "application/octet-stream");
      if (r && r->status == 202) {
        std::fprintf(accepted, "%s\n", id.c_str());
        std::fflush(accepted);
        ++uploads;
        done = true;
      } else if (r && r->status != 503) {
        std::fprintf(stderr, "board_uploader: upload of %s answered %d: %s\n", id.c_str(),
                     r->status, r->body.c_str());
        return 1;
      } else {
        ++retries;
        pause();
      }
    }
  }
  std::fclose(accepted);
  std::printf("board_uploader: %ld uploads answered 202 (%ld tries again after no answer)\n",
              uploads, retries);
  return 0;
}
