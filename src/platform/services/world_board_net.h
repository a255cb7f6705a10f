#pragma once
// The world board client's two outside pieces: HTTP requests and the player's key (Ed25519),
// with two forms each: on the desktop libcurl and libsodium (world_board_net.cpp), in a browser
// the page's fetch() and the tweetnacl and js-sha256 scripts bundled into the page
// (src/web/world_board_web.cpp). What both share is in world_board_sign.cpp. Only the services
// part sees these; the libraries' own headers stay in the .cpp, so nothing that includes this
// names them.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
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

// One connection's worth of HTTP, for one thread at a time. send() hands the answer (or why
// there was none) to done, once:
//   - desktop (libcurl): before it returns, on the caller's thread, which waits for it;
//   - browser (fetch): it returns at once, and done is called on the page's thread when the
//     answer has come, between frames; never when the Http has gone first.
class Http {
 public:
  using Done = std::function<void(HttpReply)>;
  // abort, when set, ends a request under way (the game is closing).
  explicit Http(const std::atomic<bool>* abort = nullptr);
  ~Http();
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;
  void send(const HttpRequest& r, Done done);
  uint64_t bytesSent() const { return sent_; }  // request lines, headers and bodies

 private:
  HttpReply perform(const HttpRequest& r);  // the desktop's: waits for the answer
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
// Lowercase hex of bytes, and back (false for anything but 2n hex digits).
std::string toHex(const unsigned char* bytes, size_t n);
bool fromHex(std::string_view hex, unsigned char* out, size_t n);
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
