#pragma once
// The world board client's two outside pieces: HTTP requests (libcurl) and the player's key
// (libsodium's Ed25519). Only the services part sees these; the libraries' own headers stay in
// the .cpp, so nothing that includes this names them.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

struct HttpReply {
  long status = 0;  // 0: no answer at all (see error)
  std::string body;
  std::string error;  // why there was no answer: refused, timed out, ...
  bool timedOut = false;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  std::string contentType = "application/json";
  long timeoutMs = 10000;
  long connectTimeoutMs = 3000;
  size_t maxReplyBytes = 9u << 20;  // a replay and a little more
};

// One connection's worth of curl, for one thread at a time.
class Http {
 public:
  // abort, when set, ends a request under way (the game is closing).
  explicit Http(const std::atomic<bool>* abort = nullptr);
  ~Http();
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;
  HttpReply send(const HttpRequest& r);
  uint64_t bytesSent() const { return sent_; }  // request lines, headers and bodies

 private:
  void* curl_ = nullptr;
  const std::atomic<bool>* abort_;
  uint64_t sent_ = 0;
};

// The player's Ed25519 key pair.
class Identity {
 public:
  static Identity make();
  // The bytes of identity.key (the secret key in hex and a newline); nullopt when they are not
  // one of ours.
  static std::optional<Identity> fromFile(std::string_view bytes);
  std::string fileBytes() const;
  std::string publicHex() const;
  std::string signHex(std::string_view message) const;  // detached signature

 private:
  std::array<unsigned char, 64> secret_{};
  std::array<unsigned char, 32> public_{};
};

std::string sha256Hex(std::string_view bytes);
// A path segment or query value %-encoded (everything but letters, digits and -._~).
std::string urlEscape(std::string_view s);
// What a request is signed over: METHOD \n PATH \n TIME \n sha256(body), PATH without a query.
std::string signedMessage(std::string_view method, std::string_view path, int64_t unixTime,
                          std::string_view body);
// The three X-SV-* headers of a signed request.
std::vector<std::string> signedHeaders(const Identity& id, std::string_view method,
                                       std::string_view path, int64_t unixTime,
                                       std::string_view body);
// Checks a detached signature (tests use it to prove what the client sends).
bool signatureOk(std::string_view publicHex, std::string_view signatureHex,
                 std::string_view message);

}  // namespace sv
