#include "platform/services/world_board_net.h"

#include <curl/curl.h>
#include <sodium.h>

#include <mutex>

namespace sv {
namespace {

// libcurl and libsodium are each set up once for the whole program, before any thread uses them.
void setUpLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (sodium_init() < 0) std::abort();  // no safe random source: nothing can be signed
  });
}

std::string hex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    s[2 * i] = d[p[i] >> 4];
    s[2 * i + 1] = d[p[i] & 15];
  }
  return s;
}

bool unhex(std::string_view s, unsigned char* out, size_t n) {
  if (s.size() != n * 2) return false;
  auto v = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (size_t i = 0; i < n; ++i) {
    const int a = v(s[2 * i]), b = v(s[2 * i + 1]);
    if (a < 0 || b < 0) return false;
    out[i] = static_cast<unsigned char>(a * 16 + b);
  }
  return true;
}

struct Transfer {
  std::string* body;
  size_t max;
  bool overflow = false;
  const std::atomic<bool>* abort;
};

size_t collect(char* p, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * n;
  if (t->body->size() + bytes > t->max) {
    t->overflow = true;
    return 0;  // ends the transfer
  }
  t->body->append(p, bytes);
  return bytes;
}

// Counts what goes out on the wire: request lines and headers, and bodies.
int countOut(CURL*, curl_infotype type, char*, size_t n, void* user) {
  if (type == CURLINFO_HEADER_OUT || type == CURLINFO_DATA_OUT) *static_cast<uint64_t*>(user) += n;
  return 0;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->abort && t->abort->load() ? 1 : 0;
}

}  // namespace

Http::Http(const std::atomic<bool>* abort) : abort_(abort) {
  setUpLibraries();
  curl_ = curl_easy_init();
}

Http::~Http() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

HttpReply Http::send(const HttpRequest& r) {
  HttpReply out;
  auto* c = static_cast<CURL*>(curl_);
  if (!c) {
    out.error = "no network library";
    return out;
  }
  curl_easy_reset(c);
  Transfer t{&out.body, r.maxReplyBytes, false, abort_};
  curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // timeouts without signals: we are not alone here
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, r.timeoutMs);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, r.connectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "star-volley/" SV_VERSION);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, countOut);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &sent_);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);  // only so that countOut sees the bytes
  curl_slist* headers = nullptr;
  for (const std::string& h : r.headers) headers = curl_slist_append(headers, h.c_str());
  if (r.method != "GET") {
    headers = curl_slist_append(headers, ("Content-Type: " + r.contentType).c_str());
    headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  const CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(headers);
  if (rc != CURLE_OK) {
    out.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    out.error = t.overflow ? "the answer was too large" : curl_easy_strerror(rc);
    out.body.clear();
    return out;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  return out;
}

// ---------------------------------------------------------------------------------------------

Identity Identity::make() {
  setUpLibraries();
  Identity id;
  crypto_sign_keypair(id.public_.data(), id.secret_.data());
  return id;
}

std::optional<Identity> Identity::fromFile(std::string_view bytes) {
  setUpLibraries();
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.remove_suffix(1);
  Identity id;
  if (!unhex(bytes, id.secret_.data(), id.secret_.size())) return std::nullopt;
  // The secret key holds the public one: it must be the one its seed makes.
  crypto_sign_ed25519_sk_to_pk(id.public_.data(), id.secret_.data());
  std::array<unsigned char, 32> pk{};
  std::array<unsigned char, 64> sk{};
  crypto_sign_seed_keypair(pk.data(), sk.data(), id.secret_.data());
  const bool same = sodium_memcmp(sk.data(), id.secret_.data(), sk.size()) == 0;
  sodium_memzero(sk.data(), sk.size());
  if (!same) return std::nullopt;
  return id;
}

std::string Identity::fileBytes() const { return hex(secret_.data(), secret_.size()) + "\n"; }

std::string Identity::publicHex() const { return hex(public_.data(), public_.size()); }

std::string Identity::signHex(std::string_view message) const {
  std::array<unsigned char, crypto_sign_BYTES> sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secret_.data());
  return hex(sig.data(), sig.size());
}

std::string sha256Hex(std::string_view bytes) {
  setUpLibraries();
  std::array<unsigned char, crypto_hash_sha256_BYTES> h{};
  crypto_hash_sha256(h.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return hex(h.data(), h.size());
}

std::string urlEscape(std::string_view s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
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
  return {"X-SV-Key: " + id.publicHex(), "X-SV-Time: " + std::to_string(unixTime),
          "X-SV-Signature: " + id.signHex(signedMessage(method, path, unixTime, body))};
}

bool signatureOk(std::string_view publicHex, std::string_view signatureHex,
                 std::string_view message) {
  setUpLibraries();
  std::array<unsigned char, 32> pk{};
  std::array<unsigned char, crypto_sign_BYTES> sig{};
  if (!unhex(publicHex, pk.data(), pk.size()) || !unhex(signatureHex, sig.data(), sig.size()))
    return false;
  return crypto_sign_verify_detached(sig.data(),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), pk.data()) == 0;
}

}  // namespace sv
