// libFuzzer entry for what the world board server parses from outside: the JSON bodies of a
// registration and a run's start, an uploaded replay (stored, then played by a verifier), the
// board's query string, a run id in a path and the signature headers. The real server answers
// on 127.0.0.1 over an SQLite store in TMPDIR; each input is one request (its first byte picks
// which), signed by a registered player's key unless the input is the headers themselves.
// Every answer must be one of the API's statuses, every error a JSON object with a code and a
// message, and the server must answer the next request.
#include <httplib.h>
#include <sodium.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "server/board_server.h"
#include "server/identity.h"
#include "server/storage.h"
#include "server/verify.h"

namespace {

using namespace sv::board;

struct Board {
  Storage* store = nullptr;
  Verifier* verifier = nullptr;
  BoardServer* server = nullptr;
  VerifierPool* pool = nullptr;
  httplib::Client* client = nullptr;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  std::string key, run;

  httplib::Headers sign(const std::string& method, const std::string& path,
                        const std::string& body) const {
    const std::string t = std::to_string(std::time(nullptr));
    const std::string msg = signedMessage(method, path, t, body);
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()),
                         msg.size(), sk);
    return {{"X-SV-Key", key}, {"X-SV-Time", t}, {"X-SV-Signature", toHex(sig, sizeof sig)}};
  }
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "board api fuzz: %s\n", what.c_str());
  std::abort();
}

// Kept for the whole run on purpose (the server's thread is still answering at exit).
Board& board() {
  static Board* b = [] {
    auto* x = new Board;
    if (!initCrypto()) fail("libsodium cannot start");
    const char* tmp = std::getenv("TMPDIR");
    const std::string db = std::string(tmp && *tmp ? tmp : "/tmp") + "/sv-board-api-fuzz-" +
                           std::to_string(getpid()) + ".db";
    std::filesystem::remove(db);
    x->store = openStorage("sqlite:" + db).release();
    x->store->migrate();
    x->verifier = new Verifier(SV_SOURCE_DIR "/content", VerifyLimits{600, 5});
    ServerOptions opts;
    opts.threads = 4;
    opts.limits = RateLimits{0, 0, 0};
    x->server = new BoardServer(*x->store, *x->verifier, opts);
    const int port = x->server->bind("127.0.0.1", 0);
    if (port <= 0) fail("cannot listen on 127.0.0.1");
    std::thread([s = x->server] { s->run(); }).detach();
    x->pool = new VerifierPool(*x->store, *x->verifier, systemNowMs);
    x->client = new httplib::Client("127.0.0.1", port);
    x->client->set_keep_alive(true);
    x->client->set_tcp_nodelay(true);
    x->client->set_read_timeout(30);
    crypto_sign_keypair(x->pk, x->sk);
    x->key = toHex(x->pk, sizeof x->pk);
    const std::string reg = R"({"name":"Fuzz"})";
    auto r = x->client->Post("/api/v1/players", x->sign("POST", "/api/v1/players", reg), reg,
                             "application/json");
    if (!r || r->status != 201) fail("cannot register");
    return x;
  }();
  return *b;
}

// A new started run of the fuzzing player, for an upload.
std::string startRun(Board& b) {
  const std::string body =
      nlohmann::json{{"version", SV_VERSION}, {"content", b.verifier->content()}}.dump();
  auto r = b.client->Post("/api/v1/runs", b.sign("POST", "/api/v1/runs", body), body,
                          "application/json");
  if (!r || r->status != 201) fail("cannot start a run");
  return nlohmann::json::parse(r->body).value("run", "");
}

void check(const httplib::Result& r, const char* what) {
  if (!r) fail(std::string(what) + ": no answer (" + httplib::to_string(r.error()) + ")");
  switch (r->status) {
    case 200:
    case 201:
    case 202:
      return;
    case 400:
    case 401:
    case 403:
    case 404:
    case 409:
    case 413:
    case 429:
    case 503:
      break;
    default:
      fail(std::string(what) + ": status " + std::to_string(r->status));
  }
  const auto j = nlohmann::json::parse(r->body, nullptr, false);
  if (!j.is_object() || !j.contains("error") || !j["error"].is_string() || !j.contains("message") ||
      !j["message"].is_string())
    fail(std::string(what) + ": the error is not {error, message}: " + r->body.substr(0, 200));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Board& b = board();
  const std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
  httplib::Client& c = *b.client;
  switch (data[0] % 7) {
    case 0:
      check(
          c.Post("/api/v1/players", b.sign("POST", "/api/v1/players", in), in, "application/json"),
          "a registration");
      break;
    case 1:
      check(c.Post("/api/v1/runs", b.sign("POST", "/api/v1/runs", in), in, "application/json"),
            "a run's start");
      break;
    case 2: {
      // An upload to a new run: stored and answered, then played by a verifier.
      const std::string path = "/api/v1/runs/" + startRun(b);
      check(c.Put(path.c_str(), b.sign("PUT", path, in), in, "application/octet-stream"),
            "an upload");
      b.pool->drain();
      check(c.Get(path.c_str()), "the uploaded run");
      break;
    }
    case 3:
      check(c.Get(("/api/v1/board?offset=" + httplib::detail::encode_query_param(in)).c_str()),
            "the board");
      check(c.Get(("/api/v1/board?" + in.substr(0, in.find_first_of(" \r\n#"))).c_str()),
            "the board, raw");
      break;
    case 4: {
      const std::string id = httplib::detail::encode_query_param(in.substr(0, 200));
      check(c.Get(("/api/v1/runs/" + id).c_str()), "a run");
      check(c.Get(("/api/v1/runs/" + id + "/replay").c_str()), "a run's replay");
      check(c.Get(("/api/v1/board/around/" + id).c_str()), "around a player");
      break;
    }
    default: {
      // The signature headers themselves: key, time and signature from the input.
      const std::string body = R"({"name":"Fuzz"})";
      const size_t a = in.find('\n'), z = a == std::string::npos ? a : in.find('\n', a + 1);
      auto clean = [](std::string s) {
        for (char& ch : s)
          if (ch == '\r' || ch == '\n' || ch == '\0') ch = ' ';
        return s.substr(0, 300);
      };
      httplib::Headers h = {
          {"X-SV-Key", clean(in.substr(0, a))},
          {"X-SV-Time", clean(a == std::string::npos ? "" : in.substr(a + 1, z - a - 1))},
          {"X-SV-Signature", clean(z == std::string::npos ? "" : in.substr(z + 1))}};
      check(c.Post("/api/v1/players", h, body, "application/json"), "signed headers");
      break;
    }
  }
  // Still answering.
  auto health = c.Get("/healthz");
  if (!health || health->status != 200) fail("the server stopped answering");
  return 0;
}
