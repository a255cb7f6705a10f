// The world board's network and signing pieces for the browser build, which has neither libcurl
// nor libsodium (nor threads for the client): the game there runs without the world board
// (Session's worldBoard stays off), so nothing calls these; if anything did, every request fails
// and nothing is signed.
#include "platform/services/world_board_net.h"

namespace sv {

Http::Http(const std::atomic<bool>* abort) : abort_(abort) {}
Http::~Http() = default;

HttpReply Http::send(const HttpRequest&) {
  (void)curl_;
  (void)abort_;
  HttpReply r;
  r.error = "no world board in the browser build";
  return r;
}

Identity Identity::make() { return Identity{}; }
std::optional<Identity> Identity::fromFile(std::string_view) { return std::nullopt; }
std::string Identity::fileBytes() const {
  (void)secret_;
  (void)public_;
  return {};
}
std::string Identity::publicHex() const { return {}; }
std::string Identity::signHex(std::string_view) const { return {}; }

std::string sha256Hex(std::string_view) { return {}; }

std::string urlEscape(std::string_view s) {
  static const char* const digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::string signedMessage(std::string_view, std::string_view, int64_t, std::string_view) {
  return {};
}

std::vector<std::string> signedHeaders(const Identity&, std::string_view, std::string_view, int64_t,
                                       std::string_view) {
  return {};
}

bool signatureOk(std::string_view, std::string_view, std::string_view) { return false; }

}  // namespace sv
