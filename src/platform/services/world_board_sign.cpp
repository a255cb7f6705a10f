// The parts of signed requests that need no library: the key file's text, hex, the message a
// request is signed over and its headers. The same on the desktop and in a browser, so both sign
// the same bytes.
#include <string_view>

#include "platform/services/world_board_net.h"

namespace sv {

// Each byte gives two lowercase digits, high half first, the order fromHex reads back: 0xAF
// becomes "af". Zero bytes give an empty string.
std::string toHex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    s[2 * i] = d[p[i] >> 4];
    s[2 * i + 1] = d[p[i] & 15];
  }
  return s;
}

// The length must be exactly 2n and the digits lowercase; "AF" is refused. On a bad digit the
// bytes before it are already in `out`, so use `out` only after true.
bool fromHex(std::string_view s, unsigned char* out, size_t n) {
  if (s.size() != n * 2) return false;
  auto v = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (size_t i = 0; i < n; ++i) {
    const int a = v(s[2 * i]), b = v(s[2 * i + 1]);
    if (a < 0 || b < 0) return false;
    // For "af" this is 10 * 16 + 15 = 175.
    out[i] = static_cast<unsigned char>(a * 16 + b);
  }
  return true;
}

// fromHex counts characters exactly, so the newline must come off before this text is decoded.
std::string Identity::fileBytes() const { return toHex(secret_.data(), secret_.size()) + "\n"; }

std::string Identity::publicHex() const { return toHex(public_.data(), public_.size()); }

std::string urlEscape(std::string_view s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    // The shifts below need an unsigned value: a negative char would index outside the digit
    // table. A UTF-8 "é" (C3 A9) becomes "%C3%A9".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::string_view("-._~").find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      out += d[c >> 4];
      out += d[c & 15];
    }
  }
  return out;
}

std::string signedMessage(std::string_view method, std::string_view path, int64_t unixTime,
                          std::string_view body) {
  // The query is not signed. Without a '?', find gives npos and the whole path is kept.
  std::string_view bare = path.substr(0, path.find('?'));
  std::string m;
  m += method;
  m += '\n';
  m += bare;
  m += '\n';
  m += std::to_string(unixTime);
  m += '\n';
  m += sha256Hex(body);
  return m;
}

std::vector<std::string> signedHeaders(const Identity& id, std::string_view method,
                                       std::string_view path, int64_t unixTime,
                                       std::string_view body) {
  // The time in the header and in the signed message must be the same number, so both come from
  // `unixTime`.
  return {"X-SV-Key: " + id.publicHex(), "X-SV-Time: " + std::to_string(unixTime),
          "X-SV-Signature: " + id.signHex(signedMessage(method, path, unixTime, body))};
}

}  // namespace sv
