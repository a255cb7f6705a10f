/*
 * Turns request data into checked identities: which names are acceptable, which names count as the
 * same, and whether a signature fits a request. Signature checking rebuilds the signed text from
 * the request's parts, with the body reduced to its SHA-256, and verifies it with libsodium
 * against the key the request carries. Hex is the text form of keys, signatures, hashes and run
 * ids. Nothing here keeps state of its own, but libsodium must be started first.
 */
#include "server/identity.h"

#include <sodium.h>

#include "platform/settings/settings.h"

namespace sv::board {

// sodium_init gives 0 on the first start, 1 when already started and -1 on failure, so calling
// this again is harmless.
bool initCrypto() { return sodium_init() >= 0; }

bool validBoardName(std::string_view name) {
  // A UTF-8 character takes at most 4 bytes, so a longer text cannot pass and is refused before
  // the cleaning work.
  if (name.empty() || name.size() > 4 * static_cast<size_t>(kMaxPlayerNameChars)) return false;
  // cleanPlayerName drops what the entry cannot type and trims: a good name comes back as it is.
  return cleanPlayerName(name) == name;
}

std::string foldName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c + 32));
    } else if ((c == 0xc3 || c == 0xc4 || c == 0xc5) && i + 1 < name.size()) {
      // U+00C0..U+017F: Latin-1 capitals are 0x20 below their small letters (not U+00D7, the
      // sign of multiplication); in Latin Extended-A capitals are even, small letters odd.
      uint32_t cp = ((c & 0x1fu) << 6) | (static_cast<unsigned char>(name[i + 1]) & 0x3fu);
      // Example: É is c3 89, so cp is 0xc9; adding 0x20 gives 0xe9, written back as c3 a9, which
      // is é.
      if (cp >= 0xc0 && cp <= 0xde && cp != 0xd7)
        cp += 0x20;
      else if (cp >= 0x100 && cp <= 0x17f && cp != 0x130 && cp != 0x131 && cp != 0x138 &&
               cp != 0x149 && cp != 0x17f) {
        // The Latin Extended-A pairs: 0x100..0x137 and 0x14a..0x177 even capitals, odd small;
        // 0x139..0x148 and 0x179..0x17e odd capitals, even small.
        if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17e)) {
          if (cp % 2 == 1) cp += 1;
        } else if (cp % 2 == 0) {
          cp += 1;
        }
      }
      // Both bytes are written again even when the letter did not change, and the second input
      // byte is skipped below.
      out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string toHex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    s.push_back(d[p[i] >> 4]);
    s.push_back(d[p[i] & 15]);
  }
  return s;
}

std::string sha256Hex(std::string_view bytes) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return toHex(h, sizeof h);
}

std::string newRunId() {
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  return toHex(b, sizeof b);
}

uint32_t newSeed() { return randombytes_random(); }

namespace {
// Takes exactly 2 * n lowercase digits; capitals are refused, so a key has a single accepted
// spelling. On false, out may be partly written.
bool fromHex(std::string_view s, unsigned char* out, size_t n) {
  if (s.size() != 2 * n) return false;
  for (size_t i = 0; i < n; ++i) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = s[2 * i + static_cast<size_t>(k)];
      const int x = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (x < 0) return false;
      v = v * 16 + x;
    }
    out[i] = static_cast<unsigned char>(v);
  }
  return true;
}
}  // namespace

std::string signedMessage(std::string_view method, std::string_view path, std::string_view time,
                          std::string_view body) {
  std::string m;
  m.append(method).append("\n").append(path).append("\n").append(time).append("\n");
  m += sha256Hex(body);
  return m;
}

SignCheck checkSignature(std::string_view method, std::string_view path, std::string_view body,
                         std::string_view key, std::string_view time, std::string_view signature,
                         int64_t now) {
  if (key.empty() || time.empty() || signature.empty()) return SignCheck::missing;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sig[crypto_sign_BYTES];
  if (!fromHex(key, pk, sizeof pk) || !fromHex(signature, sig, sizeof sig)) return SignCheck::bad;
  // Twelve digits at most keep t far below the int64_t limit in the loop below.
  if (time.size() > 12) return SignCheck::bad;
  int64_t t = 0;
  for (char c : time) {
    if (c < '0' || c > '9') return SignCheck::bad;
    t = t * 10 + (c - '0');
  }
  // The time goes in as the text that was sent, not as the parsed number, so leading zeros count.
  const std::string m = signedMessage(method, path, time, body);
  if (crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(m.data()), m.size(),
                                  pk) != 0)
    return SignCheck::bad;
  // Tested after the signature, so stale means a genuine signature with a time too far off. Both
  // ends are allowed: at now = 1000, times 700 to 1300 pass.
  if (t > now + 300 || t < now - 300) return SignCheck::stale;
  return SignCheck::ok;
}

}  // namespace sv::board
