#pragma once
// Who a request is from: names by the game's own rules, and Ed25519 signatures over the
// request (the world board's API page says exactly what is signed).
#include <cstdint>
#include <string>
#include <string_view>

namespace sv::board {

// Whether the game's name entry would give exactly this name (1 to 12 characters, no control
// characters, no spaces at either end, valid UTF-8).
bool validBoardName(std::string_view name);
// The name as names are compared: letters in one case (ASCII, and the accented Latin letters
// the name entry can type).
std::string foldName(std::string_view name);

std::string toHex(const unsigned char* p, size_t n);
std::string sha256Hex(std::string_view bytes);
// A new run id: 32 hex digits from the system's random source.
std::string newRunId();
uint32_t newSeed();

enum class SignCheck { ok, missing, bad, stale };
// Checks the three X-SV headers' values against METHOD, PATH and the body at `now` (Unix s).
SignCheck checkSignature(std::string_view method, std::string_view path, std::string_view body,
                         std::string_view key, std::string_view time, std::string_view signature,
                         int64_t now);
// The message a signature covers.
std::string signedMessage(std::string_view method, std::string_view path, std::string_view time,
                          std::string_view body);

// Must be called once before any of the above (libsodium's start-up); false when it fails.
bool initCrypto();

}  // namespace sv::board
