/*
 * Ties a finished run to the leaderboard entries it made by comparing the board's entries at the
 * start of the run with those there later. runStarted() takes the first list, runFinished() stores
 * the run and settle() does the matching, then drops runs whose entries have left the board. Since
 * an entry can arrive after the run ends, settle() also runs on the board's callback and before
 * each lookup by rank. The watch and demo calls go through such a lookup to a file or the cache,
 * and hand the replay to a callback.
 */
#include "core/replay_keeper.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/store/log.h"
#include "platform/store/saved_file.h"

namespace sv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
constexpr const char* kLast = "last.svr";
constexpr const char* kIndex = "index.json";

// A kept file's bytes, or false with the reason (a FIFO, a folder, over the limit, unreadable).
bool readAll(const fs::path& p, std::string& out, size_t limit, std::string& why) {
  switch (readRegularFile(p, limit, out, why)) {
    case FileOpen::ok:
      return true;
    case FileOpen::missing:
      // Worded to follow the path in the callers' log lines, as in "replays: <path> is missing;
      // skipped".
      why = "is missing";
      return false;
    case FileOpen::refused:
      // The reader has already put its reason in why.
      return false;
  }
  return false;
}
}  // namespace

RunKeeper::RunKeeper(Log& log, fs::path folder, LocalLeaderboard* board,
                     std::function<std::string()> boardName, FileWriter* writer)
    : log_(log),
      writer_(writer),
      folder_(std::move(folder)),
      board_(board),
      boardName_(std::move(boardName)) {
  // The board may outlive the keeper or go first: its call finds the keeper only while it is.
  if (board_)
    board_->onEntry = [alive = std::weak_ptr<RunKeeper*>(self_)](
                          const std::string& b, const std::optional<ScoreEntry>& was,
                          const ScoreEntry& now) {
      if (auto k = alive.lock()) (*k)->entryChanged(b, was, now);
    };
  if (folder_.empty()) return;
  loadIndex();
  std::error_code ec;
  // Checked first because read() logs a missing file, and having no last run yet is normal.
  if (fs::exists(folder_ / kLast, ec)) last_ = read(kLast);
}

RunKeeper::~RunKeeper() = default;

void RunKeeper::entryChanged(const std::string& board, const std::optional<ScoreEntry>& was,
                             const ScoreEntry& now) {
  bool changed = false;
  if (was)
    for (Kept& k : kept_)
      if (k.board == board)
        for (ScoreEntry& e : k.entries)
          if (e == *was) {
            // settle() finds entries by equality, so a kept entry left with its old values would
            // no longer match the board and its run would be removed. That is why this comes
            // before the settle() below.
            e = now;
            changed = true;
          }
  if (changed) saveIndex();
  // The entry of a run that has just ended: the run is kept with it now, not at the next run.
  if (pending_) settle();
}

void RunKeeper::loadIndex() {
  std::string text, why;
  std::error_code ec;
  if (!fs::exists(folder_ / kIndex, ec)) return;
  if (!readAll(folder_ / kIndex, text, kMaxSavedFileBytes, why)) {
    log_.line("replays: " + (folder_ / kIndex).string() + " " + why + "; kept runs not listed");
    return;
  }
  json j;
  if (!parseJsonText(text, j, why)) {
    log_.line("replays: " + (folder_ / kIndex).string() + " is not valid JSON: " + why +
              "; kept runs not listed");
    return;
  }
  // One malformed record drops the whole list, including the runs already read from it.
  auto bad = [&] {
    log_.line("replays: " + (folder_ / kIndex).string() + " is damaged; kept runs not listed");
    kept_.clear();
  };
  // The counter must be a whole number without a sign: 5 passes, -1 and 5.0 do not.
  if (!j.is_object() || !j.contains("next") || !j["next"].is_number_unsigned() ||
      !j.contains("runs") || !j["runs"].is_array())
    return bad();
  next_ = j["next"].get<uint64_t>();
  for (const json& k : j["runs"]) {
    if (!k.is_object() || !k.contains("file") || !k["file"].is_string() || !k.contains("board") ||
        !k["board"].is_string() || !k.contains("entries") || !k["entries"].is_array())
      return bad();
    Kept kept{k["file"].get<std::string>(), k["board"].get<std::string>(), {}};
    // Only our own plain names: an index never points outside the folder.
    if (kept.file.find('/') != std::string::npos || kept.file.rfind("run-", 0) != 0) return bad();
    for (const json& e : k["entries"]) {
      if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || !e.contains("score") ||
          !e["score"].is_number_integer() || !e.contains("date") || !e["date"].is_string())
        return bad();
      kept.entries.push_back(
          {e["name"].get<std::string>(), e["score"].get<int64_t>(), e["date"].get<std::string>()});
    }
    kept_.push_back(std::move(kept));
  }
}

void RunKeeper::saveIndex() {
  if (folder_.empty()) return;
  // Made an array explicitly: a plain json value is null, and with no runs kept loadIndex() would
  // refuse the index as damaged.
  json runs = json::array();
  for (const Kept& k : kept_) {
    json entries = json::array();
    for (const ScoreEntry& e : k.entries)
      entries.push_back({{"name", e.name}, {"score", e.score}, {"date", e.date}});
    runs.push_back({{"file", k.file}, {"board", k.board}, {"entries", entries}});
  }
  write(kIndex, json{{"next", next_}, {"runs", runs}}.dump(1) + "\n");
}

// True means the bytes were accepted, not that they are on disk: with a writer they are only
// queued, and without a folder there is nothing to write. Only a direct write can return false.
bool RunKeeper::write(const std::string& name, const std::string& bytes) {
  if (folder_.empty()) return true;
  if (writer_) {
    writer_->write(folder_ / name, bytes);
    return true;
  }
  std::string why;
  if (writeFileAtomically(folder_ / name, bytes, why)) return true;
  log_.line("replays: " + why);
  return false;
}

std::optional<Replay> RunKeeper::read(const std::string& name) {
  if (auto it = cache_.find(name); it != cache_.end()) return it->second;
  std::optional<Replay> r;
  std::string bytes;
  const fs::path p = folder_ / name;
  std::string why;
  if (!readAll(p, bytes, kReplayMaxBytes, why)) {
    log_.line("replays: " + p.string() + " " + why + "; skipped");
  } else if (ReplayParse parsed = parseReplay(bytes); !parsed.replay) {
    log_.line("replays: " + p.string() + ": not a usable replay: " + parsed.error + "; skipped");
  } else {
    r = std::move(parsed.replay);
  }
  // A failure is cached too, so a damaged file is read and logged once, however often a screen
  // asks for it.
  cache_[name] = r;
  return r;
}

void RunKeeper::runStarted() {
  // Must come before the lines below, which overwrite the board name and the entry list that the
  // previous run is matched against.
  settle();
  pending_ = false;  // the run before made no entry by now: it made none
  pendingBoard_ = boardName_ ? boardName_() : std::string();
  before_ = board_ ? board_->entries(pendingBoard_) : std::vector<ScoreEntry>{};
}

void RunKeeper::runFinished(Replay&& r) {
  last_ = std::move(r);
  pending_ = true;
  write(kLast, encodeReplay(*last_));
  // The constructor may have cached the previous last.svr under this name.
  cache_.erase(kLast);
  // A kill right after the game over keeps the run of a board entry too.
  settle();
}

void RunKeeper::settle() {
  if (!board_) return;
  bool changed = false;
  if (pending_ && last_) {
    // The entries the run made: those on the board now that were not there when it began.
    std::vector<ScoreEntry> made = board_->entries(pendingBoard_), before = before_;
    // Each earlier entry cancels one equal entry, so duplicates count: with A, A before and A, A,
    // A now, one A is left as made by this run.
    std::erase_if(made, [&](const ScoreEntry& e) {
      auto it = std::find(before.begin(), before.end(), e);
      if (it == before.end()) return false;
      before.erase(it);
      return true;
    });
    if (!made.empty()) {
      // Cleared only once an entry is found; until then later calls try again. A failed write
      // below is not retried.
      pending_ = false;
      // With next_ at 4 the file is run-4.svr and next_ becomes 5. The number is used up even if
      // the write fails, and the index is saved either way.
      Kept k{"run-" + std::to_string(next_++) + ".svr", pendingBoard_, made};
      if (write(k.file, encodeReplay(*last_))) {
        // Without a folder this is the only copy, and with a writer the file may not be on disk
        // yet.
        cache_[k.file] = last_;
        kept_.push_back(std::move(k));
      }
      changed = true;
    }
  }
  // A run whose entries have all fallen off its board goes.
  for (auto it = kept_.begin(); it != kept_.end();) {
    const std::vector<ScoreEntry> now = board_->entries(it->board);
    // One surviving entry is enough to keep a run that made several.
    const bool onBoard = std::any_of(it->entries.begin(), it->entries.end(), [&](const auto& e) {
      return std::find(now.begin(), now.end(), e) != now.end();
    });
    if (onBoard) {
      ++it;
      continue;
    }
    std::error_code ec;
    if (!folder_.empty()) fs::remove(folder_ / it->file, ec);
    cache_.erase(it->file);
    it = kept_.erase(it);
    changed = true;
  }
  if (changed) saveIndex();
}

// The pointer is into kept_, so it holds only until the next settle(), which may add or erase
// runs. Rank counts from 0.
const RunKeeper::Kept* RunKeeper::keptFor(const std::string& board, size_t rank) {
  settle();
  if (!board_) return nullptr;
  const std::vector<ScoreEntry> list = board_->entries(board);
  if (rank >= list.size()) return nullptr;
  for (const Kept& k : kept_)
    if (k.board == board &&
        std::find(k.entries.begin(), k.entries.end(), list[rank]) != k.entries.end())
      return &k;
  return nullptr;
}

std::optional<Replay> RunKeeper::runOf(const std::string& board, size_t rank) {
  const Kept* k = keptFor(board, rank);
  if (!k) return std::nullopt;
  if (folder_.empty()) {
    // In memory only, so read() is avoided: it would look for a file and log it as missing.
    auto it = cache_.find(k->file);
    return it == cache_.end() ? std::nullopt : it->second;
  }
  return read(k->file);
}

bool RunKeeper::hasLastRun() { return last_.has_value(); }

void RunKeeper::watchLast() {
  if (last_ && onWatch) onWatch(*last_);
}

bool RunKeeper::hasRun(const std::string& board, size_t rank) {
  // Loads the run rather than trusting the index, so an entry whose file is damaged counts as
  // having none.
  return runOf(board, rank).has_value();
}

void RunKeeper::watch(const std::string& board, size_t rank) {
  if (auto r = runOf(board, rank); r && onWatch) onWatch(*r);
}

bool RunKeeper::playDemo(const std::string& board) {
  // Tested first so that no file is read when there is nowhere to play a demo.
  if (!onDemo) return false;
  std::optional<Replay> best = runOf(board, 0);
  if (!best) return false;
  onDemo(*best);
  return true;
}

}  // namespace sv

namespace sv {

bool RunKeeper::watchBytes(const std::string& bytes, std::string& why) {
  ReplayParse p = parseReplay(bytes);
  if (!p.replay) {
    why = "That run cannot be played: " + p.error;
    return false;
  }
  // Compared only when the content callback is set; without it a run from other content is
  // accepted.
  if (content && p.replay->content != content()) {
    why = "That run was played with other content (version " + p.replay->version + ")";
    return false;
  }
  if (!onWatch) {
    why = "Runs cannot be watched here";
    return false;
  }
  onWatch(*p.replay);
  return true;
}

}  // namespace sv
