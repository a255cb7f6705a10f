// A load client for the world board server, for the benchmarks (bench/board_bench.sh): many
// clients at once on 127.0.0.1, each on a kept-alive connection of its own, for a bounded time.
//
//   sv_board_load reads   HOST PORT CLIENTS SECONDS [PATH]     GET PATH (default the board)
//   sv_board_load uploads HOST PORT CLIENTS SECONDS REPLAY     start a run, upload REPLAY to it
//
// Prints one line of figures: requests, per second, latency p50/p99/max (ms), and the answers
// that were not the expected status. An upload is timed from its PUT to the 202 (accepting, not
// verifying); each client registers a player of its own first (the server must run without
// rate limits for this: --limit-registrations 0 --limit-runs 0 --limit-uploads 0).
#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/identity.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Key {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  std::string hex;
  Key() {
    crypto_sign_keypair(pk, sk);
    hex = sv::board::toHex(pk, sizeof pk);
  }
  httplib::Headers sign(const std::string& method, const std::string& path,
                        const std::string& body) const {
    const std::string t = std::to_string(std::time(nullptr));
    const std::string msg = sv::board::signedMessage(method, path, t, body);
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()),
                         msg.size(), sk);
    return {
        {"X-SV-Key", hex}, {"X-SV-Time", t}, {"X-SV-Signature", sv::board::toHex(sig, sizeof sig)}};
  }
};

struct Tally {
  std::mutex m;
  std::vector<double> ms;
  long unexpected = 0;
  int answered = 0;  // clients with an answer at all: a client kept waiting counts for little
  std::string firstUnexpected;
  void add(const std::vector<double>& mine, long bad, const std::string& first) {
    std::lock_guard<std::mutex> lock(m);
    ms.insert(ms.end(), mine.begin(), mine.end());
    if (!mine.empty()) ++answered;
    unexpected += bad;
    if (firstUnexpected.empty()) firstUnexpected = first;
  }
};

double since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void client(const std::string& host, int port, double seconds, const std::string& mode,
            const std::string& arg, int index, Tally& tally) {
  httplib::Client c(host, port);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);  // a request's head and body go out at once
  c.set_connection_timeout(5);
  c.set_read_timeout(30);
  std::vector<double> ms;
  ms.reserve(100000);
  long bad = 0;
  std::string first;
  auto unexpected = [&](const httplib::Result& r, const char* what) {
    ++bad;
    if (first.empty())
      first = std::string(what) + ": " +
              (r ? std::to_string(r->status) + " " + r->body.substr(0, 120)
                 : httplib::to_string(r.error()));
  };
  Key key;
  if (mode == "uploads") {
    // A name of the game's rules, unique per client and per run of this tool.
    const std::string name = "L" + std::to_string(getpid() % 100000) + "_" + std::to_string(index);
    const std::string body = nlohmann::json{{"name", name.substr(0, 12)}}.dump();
    auto r = c.Post("/api/v1/players", key.sign("POST", "/api/v1/players", body), body,
                    "application/json");
    if (!r || (r->status != 201 && r->status != 200)) {
      unexpected(r, "register");
      tally.add(ms, bad, first);
      return;
    }
  }
  std::string replay, startBody;
  if (mode == "uploads") {
    std::ifstream in(arg, std::ios::binary);
    replay.assign(std::istreambuf_iterator<char>(in), {});
    // Runs start with the content the server plays: its refusal of other content names it.
    const std::string probe = nlohmann::json{{"version", SV_VERSION}, {"content", "?"}}.dump();
    auto s =
        c.Post("/api/v1/runs", key.sign("POST", "/api/v1/runs", probe), probe, "application/json");
    const auto j = s ? nlohmann::json::parse(s->body, nullptr, false) : nlohmann::json();
    const std::string msg = j.is_object() ? j.value("message", "") : "";
    const size_t at = msg.find("with content ");
    if (!s || s->status != 409 || at == std::string::npos) {
      unexpected(s, "content");
      tally.add(ms, bad, first);
      return;
    }
    const std::string content = msg.substr(at + 13, msg.find(',', at) - at - 13);
    startBody = nlohmann::json{{"version", SV_VERSION}, {"content", content}}.dump();
  }
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (mode == "reads") {
      const auto t0 = Clock::now();
      auto r = c.Get(arg.c_str());
      const double took = since(t0);
      if (r && r->status == 200)
        ms.push_back(took);
      else
        unexpected(r, "read");
      continue;
    }
    auto s = c.Post("/api/v1/runs", key.sign("POST", "/api/v1/runs", startBody), startBody,
                    "application/json");
    if (!s || s->status != 201) {
      unexpected(s, "start");
      continue;
    }
    const std::string id = nlohmann::json::parse(s->body).value("run", "");
    const std::string path = "/api/v1/runs/" + id;
    const auto headers = key.sign("PUT", path, replay);
    const auto t0 = Clock::now();
    auto r = c.Put(path.c_str(), headers, replay, "application/octet-stream");
    const double took = since(t0);
    if (r && r->status == 202)
      ms.push_back(took);
    else
      unexpected(r, "upload");
  }
  tally.add(ms, bad, first);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || (std::string(argv[1]) != "reads" && std::string(argv[1]) != "uploads") ||
      (std::string(argv[1]) == "uploads" && argc < 6)) {
    std::fprintf(stderr,
                 "usage: sv_board_load reads HOST PORT CLIENTS SECONDS [PATH]\n"
                 "       sv_board_load uploads HOST PORT CLIENTS SECONDS REPLAY\n");
    return 2;
  }
  const std::string mode = argv[1], host = argv[2];
  if (host != "127.0.0.1" && host != "localhost" && host != "::1") {
    std::fprintf(stderr, "sv_board_load: loads only a server on this machine (127.0.0.1)\n");
    return 2;
  }
  const int port = std::atoi(argv[3]);
  const int clients = std::clamp(std::atoi(argv[4]), 1, 2000);
  const double seconds = std::clamp(std::atof(argv[5]), 0.1, 600.0);
  const std::string arg = argc > 6 ? argv[6] : (mode == "reads" ? "/api/v1/board" : "");
  const std::string what = mode == "uploads" ? argv[6] : arg;
  if (sodium_init() < 0) return 1;
  Tally tally;
  std::vector<std::thread> threads;
  const auto t0 = Clock::now();
  for (int i = 0; i < clients; ++i)
    threads.emplace_back(client, host, port, seconds, mode, mode == "uploads" ? what : arg, i,
                         std::ref(tally));
  for (auto& t : threads) t.join();
  const double wall = since(t0) / 1000;
  auto& ms = tally.ms;
  std::sort(ms.begin(), ms.end());
  auto pct = [&](double p) {
    return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(p * ms.size()))];
  };
  std::printf(
      "%s: %d clients, %.1f s: %zu answered as expected (%.0f a second), p50 %.2f ms, p99 %.2f "
      "ms, max %.2f ms; %d of the clients answered; %ld others%s%s\n",
      mode.c_str(), clients, wall, ms.size(), ms.size() / wall, pct(0.5), pct(0.99),
      ms.empty() ? 0.0 : ms.back(), tally.answered, tally.unexpected,
      tally.firstUnexpected.empty() ? "" : ", first: ", tally.firstUnexpected.c_str());
  return tally.unexpected > 0 && ms.empty() ? 1 : 0;
}
