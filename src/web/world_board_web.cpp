// The world board's network and signing pieces in a browser: requests go through the page's
// fetch() and their answers come back on the page's thread between frames; the player's key is
// tweetnacl's Ed25519 and bodies are hashed with js-sha256, both bundled into the page by
// src/web/Web.cmake from the versions src/web/package-lock.json pins. The key file's bytes, the
// signed message and the headers are world_board_sign.cpp's, as on the desktop, so the server
// checks both the same way.
#include <emscripten.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "platform/services/world_board_net.h"

namespace {

// Requests on their way, by the number the page answers to.
struct Pending {
  sv::Http* owner;
  sv::Http::Done done;
};
std::map<int, Pending>& pending() {
  static std::map<int, Pending> p;
  return p;
}
int lastId = 0;

// clang-format off
EM_JS(void, sv_fetch, (int id, const char* method, const char* url, const char* headers,
                       const char* body, int bodyLen, const char* type, int timeoutMs,
                       int maxBytes), {
  var m = UTF8ToString(method), h = {};
  UTF8ToString(headers).split("\n").forEach(function (line) {
    var i = line.indexOf(":");
    if (i > 0) h[line.slice(0, i).trim()] = line.slice(i + 1).trim();
  });
  var init = { method: m, headers: h, cache: "no-store", redirect: "error", credentials: "omit" };
  if (m !== "GET") {
    h["Content-Type"] = UTF8ToString(type);
    init.body = HEAPU8.slice(body, body + bodyLen);
  }
  var late = false, ctl = new AbortController();
  init.signal = ctl.signal;
  var timer = setTimeout(function () { late = true; ctl.abort(); }, timeoutMs);
  fetch(UTF8ToString(url), init)
    .then(function (res) {
      return res.arrayBuffer().then(function (buf) {
        if (buf.byteLength > maxBytes) return { status: 0, error: "the answer was too large" };
        return { status: res.status, bytes: new Uint8Array(buf) };
      });
    })
    .catch(function (e) {
      return { status: 0, late: late,
               error: late ? "timed out" : "not answering (" + ((e && e.message) || e) + ")" };
    })
    .then(function (r) {
      clearTimeout(timer);
      var n = r.bytes ? r.bytes.length : 0, p = _malloc(n + 1);
      if (n) HEAPU8.set(r.bytes, p);
      var e = r.error || "", en = lengthBytesUTF8(e) + 1, ep = _malloc(en);
      stringToUTF8(e, ep, en);
      try {
        _sv_http_answer(id, r.status, p, n, ep, r.late ? 1 : 0);
      } finally {
        _free(p);
        _free(ep);
      }
    });
});

// The scripts are bundled into the page; without them (Node's headless runner) nothing is
// signed, and the first request says why.
EM_JS(int, sv_nacl_keypair, (unsigned char* pk, unsigned char* sk), {
  if (typeof nacl === "undefined") return 0;
  var kp = nacl.sign.keyPair();
  HEAPU8.set(kp.publicKey, pk);
  HEAPU8.set(kp.secretKey, sk);
  return 1;
});

// The key pair the secret key's seed (its first 32 bytes) makes.
EM_JS(int, sv_nacl_from_seed, (const unsigned char* seed, unsigned char* pk, unsigned char* sk), {
  if (typeof nacl === "undefined") return 0;
  var kp = nacl.sign.keyPair.fromSeed(HEAPU8.slice(seed, seed + 32));
  HEAPU8.set(kp.publicKey, pk);
  HEAPU8.set(kp.secretKey, sk);
  return 1;
});

EM_JS(int, sv_nacl_sign, (const unsigned char* msg, int len, const unsigned char* sk,
                          unsigned char* sig), {
  if (typeof nacl === "undefined") return 0;
  HEAPU8.set(nacl.sign.detached(HEAPU8.slice(msg, msg + len), HEAPU8.slice(sk, sk + 64)), sig);
  return 1;
});

EM_JS(int, sv_nacl_verify, (const unsigned char* msg, int len, const unsigned char* sig,
                            const unsigned char* pk), {
  if (typeof nacl === "undefined") return 0;
  return nacl.sign.detached.verify(HEAPU8.slice(msg, msg + len), HEAPU8.slice(sig, sig + 64),
                                   HEAPU8.slice(pk, pk + 32)) ? 1 : 0;
});

EM_JS(int, sv_sha256, (const unsigned char* bytes, int len, unsigned char* out), {
  if (typeof sha256 === "undefined") return 0;
  HEAPU8.set(sha256.array(HEAPU8.subarray(bytes, bytes + len)), out);
  return 1;
});
// clang-format on

}  // namespace

// The page's answer to request `id` (see sv_fetch).
extern "C" EMSCRIPTEN_KEEPALIVE void sv_http_answer(int id, int status, const char* body, int len,
                                                    const char* error, int timedOut) {
  auto it = pending().find(id);
  if (it == pending().end()) return;  // its Http has gone
  sv::Http::Done done = std::move(it->second.done);
  pending().erase(it);
  sv::HttpReply r;
  r.status = status;
  r.body.assign(body, static_cast<size_t>(len));
  r.error = error;
  r.timedOut = timedOut != 0;
  done(std::move(r));
}

namespace sv {

Http::Http(const std::atomic<bool>* abort) : abort_(abort) { (void)curl_; }

Http::~Http() {
  std::erase_if(pending(), [this](const auto& p) { return p.second.owner == this; });
}

HttpReply Http::perform(const HttpRequest&) { return {}; }  // the desktop's alone

void Http::send(const HttpRequest& r, Done done) {
  if (abort_ && abort_->load()) {
    HttpReply no;
    no.error = "the game is closing";
    done(std::move(no));
    return;
  }
  if (r.headers.size() && sha256Hex("").empty()) {
    HttpReply no;
    no.error = "no signing in this page (its scripts are missing)";
    done(std::move(no));
    return;
  }
  std::string headers;
  for (const std::string& h : r.headers) headers += h + "\n";
  sent_ += r.method.size() + r.url.size() + headers.size() + r.body.size();
  const int id = ++lastId;
  pending()[id] = Pending{this, std::move(done)};
  sv_fetch(id, r.method.c_str(), r.url.c_str(), headers.c_str(), r.body.data(),
           static_cast<int>(r.body.size()), r.contentType.c_str(), static_cast<int>(r.timeoutMs),
           static_cast<int>(r.maxReplyBytes));
}

Identity Identity::make() {
  Identity id;
  sv_nacl_keypair(id.public_.data(), id.secret_.data());
  return id;
}

std::optional<Identity> Identity::fromFile(std::string_view bytes) {
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.remove_suffix(1);
  Identity id;
  if (!fromHex(bytes, id.secret_.data(), id.secret_.size())) return std::nullopt;
  // The secret key holds the public one: it must be the one its seed makes.
  std::array<unsigned char, 64> sk{};
  if (!sv_nacl_from_seed(id.secret_.data(), id.public_.data(), sk.data()) || sk != id.secret_)
    return std::nullopt;
  return id;
}

std::string Identity::signHex(std::string_view message) const {
  std::array<unsigned char, 64> sig{};
  if (!sv_nacl_sign(reinterpret_cast<const unsigned char*>(message.data()),
                    static_cast<int>(message.size()), secret_.data(), sig.data()))
    return {};
  return toHex(sig.data(), sig.size());
}

std::string sha256Hex(std::string_view bytes) {
  std::array<unsigned char, 32> h{};
  if (!sv_sha256(reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<int>(bytes.size()), h.data()))
    return {};
  return toHex(h.data(), h.size());
}

bool signatureOk(std::string_view publicHex, std::string_view signatureHex,
                 std::string_view message) {
  std::array<unsigned char, 32> pk{};
  std::array<unsigned char, 64> sig{};
  if (!fromHex(publicHex, pk.data(), pk.size()) || !fromHex(signatureHex, sig.data(), sig.size()))
    return false;
  return sv_nacl_verify(reinterpret_cast<const unsigned char*>(message.data()),
                        static_cast<int>(message.size()), sig.data(), pk.data()) != 0;
}

}  // namespace sv
