#include "platform/services/world_board_net.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <sodium.h>

#include <mutex>
#include <type_traits>

namespace sv {
namespace {

// libsodium is set up once for the whole program, before any thread uses it.
void setUpLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) std::abort();  // no safe random source: nothing can be signed
  });
}

// libcurl is opened the first time the world board is reached rather than with the program:
// the libraries it brings (TLS, Kerberos, LDAP, SSH...) are as many again as all the others the
// game loads, and loading them at start made the window's first picture some 7 ms later and
// kept about a megabyte more for a player who never shares a run.
struct Curl {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_reset) easyReset = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
  std::string error;  // why it cannot be used
};

const Curl& curl() {
  static const Curl c = [] {
    Curl k;
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* e = dlerror();
      k.error = e ? e : "libcurl.so.4 cannot be opened";
      return k;
    }
    auto get = [&](auto& f, const char* name) {
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(lib, name));
      if (!f && k.error.empty()) k.error = std::string("libcurl.so.4 has no ") + name;
    };
    get(k.globalInit, "curl_global_init");
    get(k.easyInit, "curl_easy_init");
    get(k.easyCleanup, "curl_easy_cleanup");
    get(k.easyReset, "curl_easy_reset");
    get(k.easySetopt, "curl_easy_setopt");
    get(k.easyPerform, "curl_easy_perform");
    get(k.easyGetinfo, "curl_easy_getinfo");
    get(k.easyStrerror, "curl_easy_strerror");
    get(k.slistAppend, "curl_slist_append");
    get(k.slistFreeAll, "curl_slist_free_all");
    if (k.error.empty() && k.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      k.error = "libcurl cannot be set up";
    return k;
  }();
  return c;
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

Http::Http(const std::atomic<bool>* abort) : abort_(abort) {}

Http::~Http() {
  if (curl_) curl().easyCleanup(static_cast<CURL*>(curl_));
}

void Http::send(const HttpRequest& r, Done done) { done(perform(r)); }

HttpReply Http::perform(const HttpRequest& r) {
  HttpReply out;
  const Curl& k = curl();
  if (!k.error.empty()) {
    out.error = "no network library: " + k.error;
    return out;
  }
  if (!curl_) curl_ = k.easyInit();
  auto* c = static_cast<CURL*>(curl_);
  if (!c) {
    out.error = "no network library: libcurl cannot start a transfer";
    return out;
  }
  k.easyReset(c);
  Transfer t{&out.body, r.maxReplyBytes, false, abort_};
  k.easySetopt(c, CURLOPT_URL, r.url.c_str());
  k.easySetopt(c, CURLOPT_NOSIGNAL, 1L);  // timeouts without signals: we are not alone here
  k.easySetopt(c, CURLOPT_TIMEOUT_MS, r.timeoutMs);
  k.easySetopt(c, CURLOPT_CONNECTTIMEOUT_MS, r.connectTimeoutMs);
  k.easySetopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  k.easySetopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  k.easySetopt(c, CURLOPT_WRITEFUNCTION, collect);
  k.easySetopt(c, CURLOPT_WRITEDATA, &t);
  k.easySetopt(c, CURLOPT_NOPROGRESS, 0L);
  k.easySetopt(c, CURLOPT_XFERINFOFUNCTION, progress);
  k.easySetopt(c, CURLOPT_XFERINFODATA, &t);
  k.easySetopt(c, CURLOPT_USERAGENT, "star-volley/" SV_VERSION);
  k.easySetopt(c, CURLOPT_DEBUGFUNCTION, countOut);
  k.easySetopt(c, CURLOPT_DEBUGDATA, &sent_);
  k.easySetopt(c, CURLOPT_VERBOSE, 1L);  // only so that countOut sees the bytes
  curl_slist* headers = nullptr;
  for (const std::string& h : r.headers) headers = k.slistAppend(headers, h.c_str());
  if (r.method != "GET") {
    headers = k.slistAppend(headers, ("Content-Type: " + r.contentType).c_str());
    headers = k.slistAppend(headers, "Expect:");  // no 100-continue round trip
    k.easySetopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    k.easySetopt(c, CURLOPT_POSTFIELDS, r.body.data());
    k.easySetopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
  }
  k.easySetopt(c, CURLOPT_HTTPHEADER, headers);
  const CURLcode rc = k.easyPerform(c);
  k.slistFreeAll(headers);
  if (rc != CURLE_OK) {
    out.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    out.error = t.overflow ? "the answer was too large" : k.easyStrerror(rc);
    out.body.clear();
    return out;
  }
  k.easyGetinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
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
