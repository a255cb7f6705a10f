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

void Http::send(const HttpRequest& r, Done done) { done(perform(r)); }

HttpReply Http::perform(const HttpRequest& r) {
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
  if (!fromHex(bytes, id.secret_.data(), id.secret_.size())) return std::nullopt;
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

std::string Identity::signHex(std::string_view message) const {
  std::array<unsigned char, crypto_sign_BYTES> sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secret_.data());
  return toHex(sig.data(), sig.size());
}

std::string sha256Hex(std::string_view bytes) {
  setUpLibraries();
  std::array<unsigned char, crypto_hash_sha256_BYTES> h{};
  crypto_hash_sha256(h.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return toHex(h.data(), h.size());
}

bool signatureOk(std::string_view publicHex, std::string_view signatureHex,
                 std::string_view message) {
  setUpLibraries();
  std::array<unsigned char, 32> pk{};
  std::array<unsigned char, crypto_sign_BYTES> sig{};
  if (!fromHex(publicHex, pk.data(), pk.size()) || !fromHex(signatureHex, sig.data(), sig.size()))
    return false;
  return crypto_sign_verify_detached(sig.data(),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), pk.data()) == 0;
}

}  // namespace sv
