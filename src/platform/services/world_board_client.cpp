/*
 * Talks to a ranking server in two background jobs: one works through a queue of questions (name,
 * run id, board, replays), the other uploads finished runs from an outbox and asks what became of
 * them. The calls that start work change state under m_, queue or wake a job and return; answers
 * land in that same state and are read back by later calls. A run goes through requestRun(),
 * takeTicket() and runFinished() in that order, and setLast() then carries the news of its upload.
 * Each job ends its work by calling the Finished it was given, without holding m_, and until then
 * its queue stands still. With sharing off no new job starts, but runs already in the outbox stay
 * there.
 */
#include "platform/services/world_board_client.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/store/file_writer.h"
#include "platform/store/log.h"
#include "platform/store/saved_file.h"

namespace sv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Bounds both ways of getting a replay: files read by readFile() and the reply to a download. 8u
// << 20 is 8 MiB.
constexpr size_t kMaxReplay = 8u << 20;

// Parses without exceptions. A body that is not JSON, such as a proxy's HTML page, becomes a null
// value, which the readers below treat as having no fields.
json parsed(const std::string& body) {
  json j = json::parse(body, nullptr, false);
  return j.is_discarded() ? json() : j;
}

// A missing key, a value of another type and a j that is no object all give "", so callers cannot
// tell these from an empty string.
std::string text(const json& j, const char* key) {
  const auto it = j.is_object() ? j.find(key) : j.end();
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Takes whole numbers only: 2.5, "7" or a missing key gives 0.
int64_t number(const json& j, const char* key) {
  const auto it = j.is_object() ? j.find(key) : j.end();
  return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// One line of a server's words for the screen: printable, and not a paragraph.
std::string oneLine(std::string s, size_t max = 90) {
  // Line breaks and tabs are bytes below 0x20 too, so the text stays on one line.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  if (s.size() > max) {
    // Steps back over UTF-8 continuation bytes so that no character is cut in half. If a two-byte
    // character sits at bytes 89 and 90 and max is 90, s[90] is a continuation byte, n falls to 89
    // and the whole character is left out. The dots come on top, so the result can be max + 3
    // bytes long.
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xc0) == 0x80) --n;
    s = s.substr(0, n) + "...";
  }
  return s;
}

// Inserts from the right, so the positions still to come do not shift: for 1234567 the first comma
// goes in at 4 ("1234,567"), the next at 1 ("1,234,567"). Three digits or fewer start at i <= 0
// and get none.
std::string withCommas(int64_t n) {
  std::string s = std::to_string(n < 0 ? -n : n);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return n < 0 ? "-" + s : s;
}

// A regular file of at most kMaxReplay bytes (a FIFO or a device in its place is not read).
std::optional<std::string> readFile(const fs::path& f) {
  std::string bytes, why;
  if (readRegularFile(f, kMaxReplay, bytes, why) != FileOpen::ok) return std::nullopt;
  return bytes;
}

// Builds an entry from whatever the server sent: absent or mistyped fields become 0 or empty, and
// long texts are cut for the screen.
WorldEntry entryOf(const json& j) {
  WorldEntry e;
  e.rank = number(j, "rank");
  e.name = oneLine(text(j, "name"), 40);
  e.score = number(j, "score");
  e.date = text(j, "date").substr(0, 10);
  // Clamped before the cast, because a negative count would turn into a huge unsigned one.
  e.frames = static_cast<uint64_t>(std::max<int64_t>(0, number(j, "frames")));
  e.run = text(j, "run");
  // The id later becomes part of a URL and of a file name, so one of any other form is dropped and
  // the entry stays without a replay.
  if (!validRunId(e.run)) e.run.clear();
  return e;
}

// Keeps the server's order. Elements that are not objects are skipped, and a reply with no
// "entries" array gives an empty list.
std::vector<WorldEntry> entriesOf(const json& j) {
  std::vector<WorldEntry> out;
  const auto it = j.is_object() ? j.find("entries") : j.end();
  if (it == j.end() || !it->is_array()) return out;
  for (const json& e : *it)
    if (e.is_object()) out.push_back(entryOf(e));
  return out;
}

}  // namespace

// Exactly 32 lowercase hex digits. Ids are put into request paths and file names as they are, so
// this check is also what keeps slashes, dots and spaces out of both.
bool validRunId(const std::string& id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Sets up one Http for each job, so a long upload does not hold up a question. Both watch stop_,
// which lets the destructor end a request under way. A Background passed in the options is used
// but not owned, and it must outlive this client, whose destructor still calls it.
WorldBoardClient::WorldBoardClient(Log& log, WorldBoardOptions o) : log_(log), o_(std::move(o)) {
  while (!o_.address.empty() && o_.address.back() == '/') o_.address.pop_back();
  sharing_ = o_.sharing;
  name_ = o_.playerName;
  askHttp_ = std::make_unique<Http>(&stop_);
  sendHttp_ = std::make_unique<Http>(&stop_);
  if (!o_.background) ownBackground_ = threadBackground();
  background_ = o_.background ? o_.background : ownBackground_.get();
  // The jobs' turns take m_ first: on threads, the first ones wait until both jobs are known.
  std::lock_guard lk(m_);
  askJob_ = background_->start([this] { return askTurn(); });
  sendJob_ = background_->start([this] { return sendTurn(); });
}

// Order matters here: stop_ first, then both jobs finished, and the Http objects last, since a
// turn may still be using them.
WorldBoardClient::~WorldBoardClient() {
  {
    // Held for the flag alone. A turn that is still running needs m_ to reach its end, so finish()
    // is called without it.
    std::lock_guard lk(m_);
    stop_ = true;  // also ends a request under way (Http's abort)
  }
  background_->finish(*askJob_);
  background_->finish(*sendJob_);
  // Answers still on their way (a browser's) go nowhere once their Http is gone.
  askHttp_.reset();
  sendHttp_.reset();
}

void WorldBoardClient::wakeAsk() { background_->wake(*askJob_); }
void WorldBoardClient::wakeSend() { background_->wake(*sendJob_); }

std::string WorldBoardClient::host() const {
  const size_t at = o_.address.find("://");
  std::string rest = at == std::string::npos ? o_.address : o_.address.substr(at + 3);
  return rest.substr(0, rest.find('/'));
}

// Every path passed in begins with '/', which is why the constructor strips the slashes from the
// end of the address.
std::string WorldBoardClient::url(const std::string& path) const { return o_.address + path; }

void WorldBoardClient::setSharing(bool on) {
  // The new value is in place before ask() runs, because ask() drops jobs while sharing is off.
  // The old value limits the registration to a real change from off to on.
  const bool was = sharing_.exchange(on);
  log_.line(std::string("world board: sharing ") + (on ? "on" : "off"));
  // Just agreed: the name goes to the board now, so a taken one is known before the next run.
  if (on && !was)
    ask([this](Http& http, Finished finished) {
      registered(http, [finished](bool, std::string) { finished(); });
    });
  // Runs held back in the outbox while sharing was off can go now. After switching off, the woken
  // job finds nothing it may do and sleeps again.
  wakeSend();
}

// With sharing off the new name is only remembered, since ask() drops the job; setSharing(true)
// registers it later.
void WorldBoardClient::setPlayerName(const std::string& name) {
  {
    std::lock_guard lk(m_);
    if (name == name_) return;
    name_ = name;
    // The old problem was about the old name.
    nameProblem_.clear();
  }
  ask([this](Http& http, Finished finished) {
    registered(http, [finished](bool, std::string) { finished(); });
  });
}

std::string WorldBoardClient::nameProblem() const {
  std::lock_guard lk(m_);
  return nameProblem_;
}

// ---------------------------------------------------------------------------------------------
// The key and signed requests.

const Identity* WorldBoardClient::identity() {
  std::lock_guard lk(idMutex_);
  if (id_) return &*id_;
  const fs::path file = o_.dataDir.empty() ? fs::path() : o_.dataDir / "identity.key";
  if (!file.empty()) {
    std::error_code ec;
    if (fs::exists(file, ec)) {
      if (auto bytes = readFile(file))
        if (auto id = Identity::fromFile(*bytes)) {
          id_ = std::move(*id);
          return &*id_;
        }
      // A key we cannot read cannot sign: it is kept aside, never overwritten.
      fs::path aside = file;
      aside += ".damaged";
      fs::rename(file, aside, ec);
      log_.line("world board: " + file.string() + " is not a key; kept as " + aside.string() +
                ", and a new key is made");
    }
  }
  id_ = Identity::make();
  if (!file.empty()) {
    // On the disk before anything is signed with it: a key the server knows is never lost.
    if (o_.writer) {
      // The flush makes this call wait for the writer, so the caller signs its first request after
      // the key has been written out.
      o_.writer->writePrivate(file, id_->fileBytes());
      o_.writer->flush();
    } else {
      std::string why;
      // Mode 0600: readable and writable by the file's owner alone.
      if (!writeFileAtomically(file, id_->fileBytes(), why, 0600))
        log_.line("world board: cannot keep the key: " + why);
    }
  }
  log_.line("world board: a new key for this player");
  return &*id_;
}

// Sends a request signed with the player's key. The signature covers the path without the server
// address, and it is made anew for each send with the current time, so a retry after a
// "stale-request" answer carries a fresh one.
void WorldBoardClient::signedRequest(Http& http, const std::string& method, const std::string& path,
                                     std::string body, const std::string& type, long timeoutMs,
                                     Http::Done done) {
  HttpRequest r;
  r.method = method;
  r.url = url(path);
  r.body = std::move(body);
  r.contentType = type;
  r.timeoutMs = timeoutMs;
  const Identity* id = identity();
  // Signs r.body, the bytes that really go out: body has been moved from by now.
  r.headers = signedHeaders(*id, method, path, static_cast<int64_t>(std::time(nullptr)), r.body);
  ++requests_;
  http.send(r, std::move(done));
}

// Turns a failed reply into a line for the player. Status 0 means no HTTP answer came at all, so
// the transport's error text decides; 5xx and 429 read as busy whatever the body says; anything
// else shows the server's message, or its status when there is none. It takes no lock, so
// registered() can call it with m_ held.
std::string WorldBoardClient::problemLine(const HttpReply& r) const {
  if (r.status == 0) {
    if (r.timedOut) return "The world board took too long to answer";
    if (r.error.find("resolve") != std::string::npos ||
        r.error.find("unreachable") != std::string::npos)
      return "No network: the world board cannot be reached";
    return "The world board at " + host() + " is not answering";
  }
  const json j = parsed(r.body);
  const std::string msg = text(j, "message");
  if (r.status >= 500 || r.status == 429)
    return "The world board is busy (" + std::to_string(r.status) + "); try again later";
  return "The world board refused: " +
         oneLine(msg.empty() ? "HTTP " + std::to_string(r.status) : msg);
}

// Makes sure the current name is registered, then calls done(ok, line), where line says why it
// failed. When there is nothing to register, done runs at once, inside this call. Otherwise it
// runs when the answer is in.
void WorldBoardClient::registered(Http& http, std::function<void(bool, std::string)> done) {
  std::string name;
  {
    // An empty name stands for "nothing to do" below: the name is registered already, or the
    // player has none.
    std::lock_guard lk(m_);
    if (!registeredName_.empty() && registeredName_ == name_)
      name.clear();
    else
      name = name_;
  }
  if (name.empty()) {
    done(true, "");
    return;
  }
  // The handler keeps its own copy of the name, because name_ may change while the request is out.
  // registeredName_ then differs from name_, and the next call registers the newer one.
  signedRequest(http, "POST", "/api/v1/players", json{{"name", name}}.dump(), "application/json",
                o_.askTimeoutMs, [this, name, done](HttpReply r) {
                  const json j = parsed(r.body);
                  const std::string code = text(j, "error");
                  bool ok = false;
                  std::string line;
                  {
                    std::lock_guard lk(m_);
                    if (r.status == 200 || r.status == 201 || code == "key-has-name") {
                      // A key holds one name: runs go under the one it has.
                      registeredName_ = name;
                      nameProblem_.clear();
                      if (code == "key-has-name")
                        log_.line("world board: this key keeps the name it has: " +
                                  oneLine(text(j, "message")));
                      ok = true;
                    } else if (code == "name-taken" || code == "bad-name") {
                      nameProblem_ =
                          code == "name-taken"
                              ? "\"" + name + "\" is taken on the world board: choose another name"
                              : "The world board does not take \"" + name +
                                    "\": choose another name";
                      line = "offline run: your board name is taken";
                    } else {
                      line = problemLine(r);
                    }
                  }
                  // Called after the lock is released, since the callers' handlers take m_
                  // themselves.
                  done(ok, line);
                });
}

// ---------------------------------------------------------------------------------------------
// The asking job: one job of the queue at a time, each to its last answer.

void WorldBoardClient::ask(AskJob job) {
  {
    std::lock_guard lk(m_);
    if (!sharing_) return;
    jobs_.push_back(std::move(job));
  }
  wakeAsk();
}

// Starts at most one job and returns without waiting for its answer. asking_ stays true until the
// job calls finished, which wakes the next turn, so a job that missed that call would block the
// queue for good.
Background::Next WorldBoardClient::askTurn() {
  AskJob job;
  {
    std::lock_guard lk(m_);
    if (stop_) return Background::Next::done();
    if (asking_ || jobs_.empty()) return Background::Next::whenWoken();
    job = std::move(jobs_.front());
    jobs_.pop_front();
    asking_ = true;
  }
  // May run inside job() itself, when an answer needs no request, or much later from an Http
  // handler. It locks m_, so the lock above has to be gone before the job starts.
  Finished finished = [this] {
    sentAsk_ = askHttp_->bytesSent();
    {
      std::lock_guard lk(m_);
      asking_ = false;
      settled_.notify_all();
    }
    wakeAsk();  // the next job, if any
  };
  // Sharing may have been switched off while the job was waiting in the queue; it is then dropped
  // here without sending.
  if (sharing_)
    job(*askHttp_, std::move(finished));
  else
    finished();
  return Background::Next::whenWoken();
}

void WorldBoardClient::requestRun() {
  uint64_t want = 0;
  {
    std::lock_guard lk(m_);
    if (!sharing_ || inRun_) return;  // a run under way plays on as it began
    // Numbers the request so that runAnswer() can tell a late answer. If this is request 5 and
    // takeTicket() raises the count to 6, an answer carrying 5 no longer matches and is dropped.
    want = ++runRequest_;
    runAnswered_ = false;
    ticket_.reset();
    offlineWhy_.clear();
  }
  ask([this, want](Http& http, Finished finished) {
    // Asked for when the job runs, not when PLAY was pressed.
    const std::string content = o_.content ? o_.content() : std::string();
    const std::string body = json{{"version", o_.version}, {"content", content}}.dump();
    auto answered = [this, want, finished](const HttpReply& r, std::string line) {
      runAnswer(want, r, std::move(line));
      finished();
    };
    // The handlers below can run after this function has returned, so they hold a pointer by
    // value. The Http itself belongs to the client.
    Http* h = &http;
    signedRequest(http, "POST", "/api/v1/runs", body, "application/json", o_.askTimeoutMs,
                  [this, h, body, answered](HttpReply r) {
                    // A key the board does not know yet: its name first (once; the board limits how
                    // often), then the run again.
                    if (r.status != 403 || text(parsed(r.body), "error") != "not-registered") {
                      // An empty line leaves it to runAnswer() to judge the reply. A line that is
                      // not empty means failure, whatever the reply holds.
                      answered(r, "");
                      return;
                    }
                    registered(*h, [this, h, body, answered, r](bool ok, std::string line) {
                      if (!ok) {
                        answered(r, line.empty() ? problemLine(r) : line);
                        return;
                      }
                      // Second and last try: another 403 goes to runAnswer() like any other
                      // refusal, so this cannot loop.
                      signedRequest(*h, "POST", "/api/v1/runs", body, "application/json",
                                    o_.askTimeoutMs,
                                    [answered](HttpReply again) { answered(again, ""); });
                    });
                  });
  });
}

// Turns a reply into a ticket or a reason to play offline. A ticket needs status 201, a
// well-formed id and a seed that fits 32 bits; a larger seed would be cut by the cast, 4294967296
// becoming 0. Either way the request counts as answered.
void WorldBoardClient::runAnswer(uint64_t want, const HttpReply& r, std::string line) {
  std::optional<Ticket> got;
  if (line.empty()) {
    const json j = parsed(r.body);
    const std::string run = text(j, "run");
    const auto seed = j.is_object() ? j.find("seed") : j.end();
    if (r.status == 201 && validRunId(run) && seed != j.end() && seed->is_number_unsigned() &&
        seed->get<uint64_t>() <= 0xffffffffull) {
      got = Ticket{run, static_cast<uint32_t>(seed->get<uint64_t>())};
    } else {
      line = r.status == 201 ? "The world board gave no usable run" : problemLine(r);
    }
  }
  std::lock_guard lk(m_);
  if (want != runRequest_) return;  // the run started without it
  runAnswered_ = true;
  ticket_ = got;
  offlineWhy_ = line;
  if (!line.empty()) log_.line("world board: no run id: " + line);
}

bool WorldBoardClient::runAnswered() const {
  std::lock_guard lk(m_);
  return runAnswered_;
}

// Starts a run with whatever is in by now: the ticket, or nothing for an offline run. From here
// until runFinished(), requestRun() does nothing.
std::optional<WorldBoard::Ticket> WorldBoardClient::takeTicket() {
  std::lock_guard lk(m_);
  ++runRequest_;  // anything still on its way is for a run that has begun without it
  runAnswered_ = true;
  inRun_ = true;
  std::optional<Ticket> t = std::move(ticket_);
  // A moved-from optional still counts as holding a value, so it is cleared by hand; otherwise the
  // same ticket could be handed out twice.
  ticket_.reset();
  if (t) log_.line("world board: run " + t->run + " starts");
  // Kept for runFinished(), which shows it as the reason the run stays local.
  if (!t && offlineWhy_.empty() && sharing_) offlineWhy_ = "the world board did not answer in time";
  return t;
}

// Decides what happens to a run that has ended. The checks go in order: sharing off, autopilot, no
// valid id. Only a run that passes all three goes into the outbox.
void WorldBoardClient::runFinished(const std::string& run, std::string bytes, bool autopilot) {
  {
    // Cleared before any of the early returns, so that the next requestRun() works however this
    // run is judged.
    std::lock_guard lk(m_);
    inRun_ = false;
  }
  if (!sharing_) {
    setLast(run, WorldRunState::Stage::none, "");
    return;
  }
  if (autopilot) {
    setLast(run, WorldRunState::Stage::notSent,
            "The autopilot played: not sent to the world board");
    return;
  }
  if (!validRunId(run)) {
    std::string why;
    {
      std::lock_guard lk(m_);
      why = offlineWhy_;
    }
    setLast(run, WorldRunState::Stage::offline,
            "Offline run: on the local board only" + (why.empty() ? "" : " (" + why + ")"));
    return;
  }
  Outgoing o;
  o.run = run;
  o.mine = true;
  o.due = Clock::now();
  if (!o_.dataDir.empty()) {
    // The file name carries the run id: scanOutbox() reads it back from there in a later session.
    o.file = o_.dataDir / "outbox" / (run + ".svr");
    if (o_.writer)
      o_.writer->write(o.file, bytes);
    else {
      std::string why;
      if (!writeFileAtomically(o.file, bytes, why)) log_.line("world board: " + why);
    }
  }
  o.bytes = std::move(bytes);  // in memory too, for a file that could not be written
  // Set before the run enters the outbox. The sending job reports as news, and setLast() drops
  // news about a run that is not the last one, so the run has to be known by then.
  setLast(run, WorldRunState::Stage::sending, "Sending to the world board...");
  {
    std::lock_guard lk(m_);
    // A run reported twice is queued once, with the newer bytes.
    std::erase_if(outbox_, [&](const Outgoing& x) { return x.run == run; });
    // Older runs still go up, but from now on without lines on the screen or questions about their
    // result.
    for (Outgoing& x : outbox_) x.mine = false;
    outbox_.push_back(std::move(o));
  }
  wakeSend();
}

// With news set, this is a report from the sending job and counts only while the run is still the
// last one. Without it, the run becomes the last one.
void WorldBoardClient::setLast(const std::string& run, WorldRunState::Stage st, std::string line,
                               bool news) {
  std::lock_guard lk(m_);
  // Only the last run shows: news of an older one changes nothing on screen.
  if (news && last_.run != run) return;
  last_.run = run;
  last_.stage = st;
  last_.line = std::move(line);
  settled_.notify_all();
}

WorldRunState WorldBoardClient::lastRun() const {
  std::lock_guard lk(m_);
  return last_;
}

// ---------------------------------------------------------------------------------------------
// The outbox job.

void WorldBoardClient::scanOutbox() {
  if (o_.dataDir.empty()) return;
  std::error_code ec;
  std::vector<Outgoing> found;
  for (auto it = fs::directory_iterator(o_.dataDir / "outbox", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".svr" || !validRunId(p.stem().string())) continue;
    Outgoing o;
    o.run = p.stem().string();
    o.file = p;
    o.due = Clock::now();
    found.push_back(std::move(o));
  }
  if (found.empty()) return;
  log_.line("world board: " + std::to_string(found.size()) + " runs wait in the outbox");
  std::lock_guard lk(m_);
  // A run that finished before this first scan is in the outbox already and may have its file in
  // the folder too, so it is not added again.
  for (Outgoing& o : found)
    if (std::none_of(outbox_.begin(), outbox_.end(),
                     [&](const Outgoing& x) { return x.run == o.run; }))
      outbox_.push_back(std::move(o));
}

// Does one thing per turn: an upload that is due, else a question about a run already sent, else
// sleep until the next due time. sending_ marks a request under way, and finished clears it and
// wakes the job for the next one.
Background::Next WorldBoardClient::sendTurn() {
  {
    std::lock_guard lk(m_);
    if (stop_) return Background::Next::done();
  }
  if (!scanned_) {  // what earlier sessions left
    scanned_ = true;
    scanOutbox();
  }
  std::unique_lock lk(m_);
  // Asked again because the scan ran without the lock.
  if (stop_) return Background::Next::done();
  if (sending_) return Background::Next::whenWoken();  // its answer wakes the job
  // The next thing due: an upload, or a question about one sent.
  Clock::time_point next = Clock::time_point::max();
  for (const Outgoing& o : outbox_) next = std::min(next, o.due);
  for (const Polled& p : polled_) next = std::min(next, p.due);
  // max() is left when both lists are empty, or when no entry in them has a time to wait for.
  if (!sharing_ || next == Clock::time_point::max()) return Background::Next::whenWoken();
  const auto now = Clock::now();
  if (next > now) return Background::Next::after(next);
  sending_ = true;
  Finished finished = [this] {
    sentSend_ = sendHttp_->bytesSent();
    {
      std::lock_guard held(m_);
      sending_ = false;
      settled_.notify_all();
    }
    wakeSend();
  };
  // Uploads go before questions when both are due.
  auto o =
      std::find_if(outbox_.begin(), outbox_.end(), [&](const Outgoing& x) { return x.due <= now; });
  if (o != outbox_.end()) {
    // Works on a copy, as the outbox may change while the request is out. The entry itself stays
    // in the list, with its bytes, until a final answer comes.
    Outgoing item = *o;
    o->due = Clock::time_point::max();  // not picked again while it is under way
    lk.unlock();
    sendOne(*sendHttp_, std::move(item), std::move(finished));
    return Background::Next::whenWoken();
  }
  // No check against end() is needed: next <= now and no upload is due, so at least one polled run
  // is, and m_ has been held since next was worked out.
  auto p =
      std::find_if(polled_.begin(), polled_.end(), [&](const Polled& x) { return x.due <= now; });
  // Copied, because the erase below would leave p pointing at nothing.
  const std::string run = p->run;
  // Soon at first (a local board checks a run in a moment), then less and less often.
  p->pause = std::min(o_.pollEvery, p->pause * 2);
  p->due =
      now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(p->pause));
  const bool expired = now > p->until;
  if (expired) std::erase_if(polled_, [&](const Polled& x) { return x.run == run; });
  // Both ways on from here lead to finished, which takes m_.
  lk.unlock();
  if (expired) {
    finished();
    return Background::Next::whenWoken();
  }
  pollOne(*sendHttp_, run, [this, run, finished](bool done) {
    if (done) {
      std::lock_guard held(m_);
      std::erase_if(polled_, [&](const Polled& x) { return x.run == run; });
    }
    finished();
  });
  return Background::Next::whenWoken();
}

// Uploads one replay, from its file if that can be read, else from the copy in memory. Runs found
// by scanOutbox() have no such copy.
void WorldBoardClient::sendOne(Http& http, Outgoing o, Finished finished) {
  // The file the writer was given goes to the disk first: what is sent is what is kept.
  if (!o.file.empty() && o_.writer) o_.writer->flush();
  std::optional<std::string> bytes;
  if (!o.file.empty()) bytes = readFile(o.file);
  if (!bytes && !o.bytes.empty()) bytes = o.bytes;
  if (!bytes) {
    log_.line("world board: " + o.file.string() + " cannot be read; it stays where it is");
    {
      std::lock_guard lk(m_);
      // Leaves the queue but not the disk, so the scan of a later session finds the file again.
      std::erase_if(outbox_, [&](const Outgoing& x) { return x.run == o.run; });
    }
    finished();
    return;
  }
  const std::string path = "/api/v1/runs/" + o.run;
  o.bytes.clear();  // the answer's handler needs the rest, not a second copy of the replay
  signedRequest(http, "PUT", path, std::move(*bytes), "application/octet-stream", o_.sendTimeoutMs,
                [this, o = std::move(o), finished](HttpReply r) {
                  sendAnswered(o, r);
                  finished();
                });
}

// Sorts the answer to an upload into "try later" or "settled". No answer, 5xx, 429 and
// "stale-request" are tried again; anything else is final, and of those 202 alone counts as
// accepted.
void WorldBoardClient::sendAnswered(const Outgoing& sent, const HttpReply& r) {
  Outgoing o = sent;
  const json j = parsed(r.body);
  const std::string code = text(j, "error");
  const bool again = r.status == 0 || r.status >= 500 || r.status == 429 || code == "stale-request";
  if (again) {
    // Doubles from firstRetry up to maxRetry: with 5 s and 60 s the waits are 5, 10, 20, 40, 60,
    // 60 s.
    o.pause = o.pause <= 0 ? o_.firstRetry : std::min(o_.maxRetry, o.pause * 2);
    log_.line("world board: run " + o.run + " not sent (" + problemLine(r) + "); again in " +
              std::to_string(static_cast<int>(o.pause)) + " s");
    {
      std::lock_guard lk(m_);
      // Finds the entry again by its id, since the list may have changed during the upload. The
      // new due time replaces the max() that sendTurn() set, and without it the run would not be
      // picked again.
      for (Outgoing& x : outbox_)
        if (x.run == o.run) {
          x.pause = o.pause;
          x.due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(o.pause));
        }
    }
    if (o.mine)
      setLast(o.run, WorldRunState::Stage::waiting,
              "Waiting for the world board: the run is kept and goes up later", true);
    return;
  }
  // The server has answered: the file has done its work either way.
  if (!o.file.empty()) {
    std::error_code ec;
    fs::remove(o.file, ec);
  }
  {
    std::lock_guard lk(m_);
    std::erase_if(outbox_, [&](const Outgoing& x) { return x.run == o.run; });
    if (r.status == 202 && o.mine) {
      const auto now = Clock::now();
      // Due at once, so the first question follows in the next turn; after pollFor seconds the run
      // is no longer asked about.
      polled_.push_back({o.run, now,
                         now + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(o_.pollFor))});
    }
  }
  if (r.status == 202) {
    log_.line("world board: run " + o.run + " sent");
    if (o.mine)
      setLast(o.run, WorldRunState::Stage::queued, "Sent: the world board is checking it", true);
  } else {
    log_.line("world board: run " + o.run + " refused: " + problemLine(r));
    if (o.mine)
      setLast(o.run, WorldRunState::Stage::refused,
              "Refused: " + oneLine(text(j, "message").empty() ? "HTTP " + std::to_string(r.status)
                                                               : text(j, "message")),
              true);
  }
}

// Asks how the check of a sent run stands, with a plain unsigned request. Any status but 200
// reports "not done", and sendTurn() asks again at the due time it has already set.
void WorldBoardClient::pollOne(Http& http, const std::string& run,
                               std::function<void(bool done)> finished) {
  HttpRequest q;
  q.url = url("/api/v1/runs/" + run);
  q.timeoutMs = o_.askTimeoutMs;
  ++requests_;
  http.send(q, [this, run, finished](HttpReply r) {
    bool done = false;
    if (r.status == 200) done = pollAnswered(run, parsed(r.body));  // else asked again later
    finished(done);
  });
}

// Returns true once the server has decided, which takes the run off the polled list. Any other
// status, or a body that cannot be read, means asking again.
bool WorldBoardClient::pollAnswered(const std::string& run, const nlohmann::json& j) {
  const std::string status = text(j, "status");
  if (status == "verified") {
    log_.line("world board: run " + run + " verified: #" + std::to_string(number(j, "rank")) +
              " of " + std::to_string(number(j, "of")));
    setLast(run, WorldRunState::Stage::verified,
            "Verified: #" + withCommas(number(j, "rank")) + " of " + withCommas(number(j, "of")) +
                " this version",
            true);
    return true;
  }
  if (status == "refused") {
    log_.line("world board: run " + run + " refused: " + oneLine(text(j, "reason")));
    setLast(run, WorldRunState::Stage::refused, "Refused: " + oneLine(text(j, "reason")), true);
    return true;
  }
  return false;
}

size_t WorldBoardClient::outboxSize() const {
  std::lock_guard lk(m_);
  return outbox_.size();
}

// Blocks until both jobs are idle, the outbox is empty and the last run has reached an end;
// returns false when the time runs out first. A run at waiting, sending or queued keeps it
// waiting.
bool WorldBoardClient::waitSettled(double seconds) {
  std::unique_lock lk(m_);
  return settled_.wait_for(lk, std::chrono::duration<double>(seconds), [&] {
    const auto st = last_.stage;
    const bool known = st == WorldRunState::Stage::none || st == WorldRunState::Stage::verified ||
                       st == WorldRunState::Stage::refused || st == WorldRunState::Stage::notSent ||
                       st == WorldRunState::Stage::offline;
    return jobs_.empty() && !asking_ && !sending_ && outbox_.empty() && known;
  });
}

// ---------------------------------------------------------------------------------------------
// The board and its replays.

void WorldBoardClient::requestBoard() {
  {
    std::lock_guard lk(m_);
    if (!sharing_) {
      board_ = WorldBoardView{};
      board_.state = WorldBoardView::State::failed;
      board_.line = "Sharing is off: turn it on in SETTINGS to see the world board";
      return;
    }
    // Just the state and the line change, so the entries of the last board stay readable while the
    // new one loads.
    board_.state = WorldBoardView::State::loading;
    board_.line.clear();
  }
  ask([this](Http& http, Finished finished) {
    auto show = [this, finished](WorldBoardView v) {
      {
        std::lock_guard lk(m_);
        board_ = std::move(v);
      }
      finished();
    };
    HttpRequest q;
    q.timeoutMs = o_.askTimeoutMs;
    const std::string version = urlEscape(o_.version);
    q.url = url("/api/v1/board?version=" + version + "&offset=0&limit=10");
    ++requests_;
    Http* h = &http;
    http.send(q, [this, h, q, version, show](HttpReply r) {
      WorldBoardView v;
      if (r.status != 200) {
        v.state = WorldBoardView::State::failed;
        v.line = problemLine(r);
        show(std::move(v));
        return;
      }
      const json j = parsed(r.body);
      v.version = text(j, "version");
      v.total = number(j, "total");
      v.top = entriesOf(j);
      v.state = WorldBoardView::State::ready;
      std::string name;
      {
        std::lock_guard lk(m_);
        // The registered name comes first, since a newly chosen one may not be known to the server
        // yet.
        name = registeredName_.empty() ? name_ : registeredName_;
      }
      // Copied from q for its timeout; the address is replaced.
      HttpRequest around = q;
      around.url =
          url("/api/v1/board/around/" + urlEscape(name) + "?version=" + version + "&limit=2");
      ++requests_;
      // Failure here is not shown: the top list is in already, so the view stays ready, just
      // without the player's part. The handler is mutable so that v can be moved out instead of
      // copied.
      h->send(around, [v = std::move(v), show](HttpReply a) mutable {
        if (a.status == 200) {
          const json near = parsed(a.body);
          const auto p = near.is_object() ? near.find("player") : near.end();
          if (p != near.end() && p->is_object()) v.player = entryOf(*p);
          v.around = entriesOf(near);
        }
        show(std::move(v));
      });
    });
  });
}

WorldBoardView WorldBoardClient::board() const {
  std::lock_guard lk(m_);
  return board_;
}

// Gets a replay from the cache folder or the server and leaves it in downloads_ for takeReplay().
// An id that is not valid is ignored, and replayLine() then has nothing to say about it.
void WorldBoardClient::requestReplay(const std::string& run) {
  if (!validRunId(run)) return;
  {
    std::lock_guard lk(m_);
    if (!sharing_) return;
    // Replaces an earlier entry for this run, including bytes nobody has taken yet.
    downloads_[run] = Download{"Fetching the run...", std::nullopt};
  }
  ask([this, run](Http& http, Finished finished) {
    auto got = [this, run, finished](std::optional<std::string> bytes, std::string line) {
      {
        std::lock_guard lk(m_);
        downloads_[run] = Download{std::move(line), std::move(bytes)};
      }
      finished();
    };
    const fs::path cached =
        o_.dataDir.empty() ? fs::path() : o_.dataDir / "world-cache" / (run + ".svr");
    if (!cached.empty())
      if (std::optional<std::string> bytes = readFile(cached)) {
        std::error_code ec;
        // cacheReplay() drops files by this time, so touching it on each use makes the cache
        // forget the least recently watched run.
        fs::last_write_time(cached, fs::file_time_type::clock::now(), ec);  // recently used
        got(std::move(bytes), "");
        return;
      }
    HttpRequest q;
    q.url = url("/api/v1/runs/" + run + "/replay");
    // Uses the longer job's timeout, the one for uploads, as a whole replay travels here too.
    q.timeoutMs = o_.sendTimeoutMs;
    q.maxReplyBytes = kMaxReplay;
    ++requests_;
    http.send(q, [this, run, got](HttpReply r) {
      if (r.status != 200) {
        got(std::nullopt, problemLine(r));
        return;
      }
      // Before the next line, which moves the body away.
      cacheReplay(run, r.body);
      got(std::move(r.body), "");
    });
  });
}

// Stores a downloaded replay and makes room first. A failed write is let pass: the caller has the
// bytes, and the next request downloads them again.
void WorldBoardClient::cacheReplay(const std::string& run, const std::string& bytes) {
  if (o_.dataDir.empty()) return;
  const fs::path folder = o_.dataDir / "world-cache";
  // The oldest go first, so that the new one makes no more than cacheKept.
  std::vector<std::pair<fs::file_time_type, fs::path>> have;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".svr") have.emplace_back(it->last_write_time(ec), it->path());
  std::sort(have.begin(), have.end());
  // Counts the new file in: with cacheKept 3 and three files there, 3 + 1 > 3 removes the oldest,
  // then 2 + 1 > 3 is false and the loop stops.
  while (!have.empty() && have.size() + 1 > o_.cacheKept) {
    fs::remove(have.front().second, ec);
    have.erase(have.begin());
  }
  if (o_.writer)
    o_.writer->write(folder / (run + ".svr"), bytes);
  else {
    std::string why;
    writeFileAtomically(folder / (run + ".svr"), bytes, why);
  }
}

// Hands the bytes over once and forgets the run. While it is loading or after a failure there are
// no bytes, and the entry stays so that replayLine() can still say why.
std::optional<std::string> WorldBoardClient::takeReplay(const std::string& run) {
  std::lock_guard lk(m_);
  auto it = downloads_.find(run);
  if (it == downloads_.end() || !it->second.bytes) return std::nullopt;
  std::optional<std::string> b = std::move(it->second.bytes);
  downloads_.erase(it);
  return b;
}

// Empty when the run was not asked for, has been taken, or is ready to be taken.
std::string WorldBoardClient::replayLine(const std::string& run) const {
  std::lock_guard lk(m_);
  auto it = downloads_.find(run);
  return it == downloads_.end() ? std::string() : it->second.line;
}

}  // namespace sv
