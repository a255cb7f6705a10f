/*
 * Keeps score lists per board in memory, highest first and at most kKept long, and writes them all
 * to one JSON file after a change. The file is loaded on first use, and what is damaged in it is
 * dropped piece by piece and filled from the backup where possible. A reported score is remembered
 * in placed_ until beginRun(), so that later reports and renames in the same run change that one
 * entry instead of adding others. With an empty file path nothing is read or written.
 */
#include "platform/services/local_board.h"

#include <unistd.h>  // access()

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/store/log.h"
#include "platform/store/store.h"

namespace sv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Local date in the ten-character form that isDate() accepts when the file is read back.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

bool isDate(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  // Checks the shape, not the calendar: 2024-99-99 passes.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// One stored entry, or why it cannot be used.
bool toEntry(const json& j, ScoreEntry& out, std::string& why) {
  if (!j.is_object()) {
    why = std::string("a ") + j.type_name() + ", not an entry";
    return false;
  }
  const auto name = j.find("name");
  const auto score = j.find("score");
  const auto date = j.find("date");
  if (name == j.end() || !name->is_string()) {
    why = "no name";
    return false;
  }
  // A stored name that is too long loses its entry, while a player name set at run time is only
  // cut.
  if (name->get_ref<const std::string&>().size() > kMaxNameBytes) {
    why = "the name is over " + std::to_string(kMaxNameBytes) + " bytes";
    return false;
  }
  // Above the 64-bit signed range the parser gives an unsigned or floating value.
  if (score == j.end() || !score->is_number_integer() ||
      (score->is_number_unsigned() &&
       score->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))) {
    why = "no whole-number score";
    return false;
  }
  if (date == j.end() || !date->is_string() || !isDate(date->get<std::string>())) {
    why = "no YYYY-MM-DD date";
    return false;
  }
  out = {name->get<std::string>(), score->get<int64_t>(), date->get<std::string>()};
  return true;
}

// The stable sort keeps equal scores in the order they had, so an earlier entry stays above a
// later one. reportScore() searches the lists by halves and depends on this order.
void sortAndTrim(std::vector<ScoreEntry>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const ScoreEntry& a, const ScoreEntry& b) { return a.score > b.score; });
  if (list.size() > LocalLeaderboard::kKept) list.resize(LocalLeaderboard::kKept);
}

// A name cut to at most kMaxNameBytes without splitting a UTF-8 sequence.
std::string cutName(std::string name) {
  if (name.size() <= kMaxNameBytes) return name;
  // name[n] is the first byte to be dropped. While it is a continuation byte the cut lies inside a
  // character, so n steps back to the lead byte, which is dropped too. A three-byte character
  // starting at kMaxNameBytes - 1 moves the cut back by one and goes whole.
  size_t n = kMaxNameBytes;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xc0) == 0x80) --n;
  name.resize(n);
  return name;
}

std::string shown(const std::string& name) {
  return name.size() > kMaxNameBytes ? cutName(name) + "..." : name;
}

}  // namespace

// The raw bytes are kept in the result even when parsing fails, because load() passes them on to
// the writer or to keepDamaged.
BoardRead parseBoardBytes(std::string_view bytes, const std::string& name, Log& log) {
  BoardRead r;
  r.bytes = std::string(bytes);
  json doc;
  if (!parseSavedObject(bytes, name, doc, log, "leaderboard")) {
    r.status = FileRead::damaged;
    return r;
  }
  for (const auto& [board, list] : doc.items()) {
    std::string why;
    if (!validName(board, why)) {
      log.line("leaderboard: " + name + ": board \"" + shown(board) + "\" skipped: the name is " +
               why);
      // A board listed here makes the whole read partial, which sends load() to the backup.
      r.damagedBoards.push_back(board);
      continue;
    }
    if (!list.is_array()) {
      log.line("leaderboard: " + name + ": board \"" + board + "\" skipped: not a list");
      r.damagedBoards.push_back(board);
      continue;
    }
    std::vector<ScoreEntry> kept;
    bool lost = false;
    size_t at = 0;
    for (const json& j : list) {
      ScoreEntry e;
      if (toEntry(j, e, why)) {
        kept.push_back(std::move(e));
      } else {
        log.line("leaderboard: " + name + ": board \"" + board + "\": entry " +
                 std::to_string(at + 1) + " skipped: " + why);
        lost = true;
      }
      ++at;
    }
    // Listed once, however many entries were lost; the good entries are still kept below.
    if (lost) r.damagedBoards.push_back(board);
    sortAndTrim(kept);
    if (!kept.empty()) r.boards[board] = std::move(kept);
  }
  r.status = r.damagedBoards.empty() ? FileRead::good : FileRead::partial;
  return r;
}

BoardRead readBoardFile(const fs::path& file, Log& log) {
  std::string bytes;
  const FileRead st = readSavedFile(file, bytes, log, "leaderboard");
  if (st != FileRead::good) {
    // bytes stays out of this result, so load() tells keepDamaged that it has no content in hand.
    BoardRead r;
    r.status = st;
    return r;
  }
  return parseBoardBytes(bytes, file.string(), log);
}

// ---------------------------------------------------------------------------------------------

LocalLeaderboard::LocalLeaderboard(Log& log, fs::path boardFile, std::string playerName,
                                   FileWriter* writer)
    : log_(log), file_(std::move(boardFile)), writer_(writer) {
  setPlayerName(playerName);
  // From here on writer_ is set whenever file_ is not empty. load() and save() use it without a
  // check once they have ruled out an empty path.
  if (!writer_ && !file_.empty()) {
    ownWriter_ = std::make_unique<FileWriter>(log_, FileWriter::Immediate{});
    writer_ = ownWriter_.get();
  }
}

void LocalLeaderboard::setPlayerName(const std::string& name) {
  player_ = cutName(name);
  if (player_.size() < name.size()) {
    log_.line("leaderboard: the player name is over " + std::to_string(kMaxNameBytes) +
              " bytes; cut to \"" + player_ + "\"");
  }
}

// Finds the run's entry by value, since inserts and trimming move positions. False means that no
// entry of this run is on the board.
bool LocalLeaderboard::renameLastReport(const std::string& name) {
  if (!placed_) return false;
  std::vector<ScoreEntry>& list = boards_[placed_->board];
  const auto it = std::find(list.begin(), list.end(), placed_->entry);
  if (it == list.end()) {
    placed_.reset();
    return false;
  }
  const ScoreEntry was = *it;
  it->name = cutName(name);
  // placed_ must take the new name too, or the next search by value would miss the entry.
  placed_->entry = *it;
  save();
  if (onEntry) onEntry(placed_->board, was, placed_->entry);
  return true;
}

// Without this the next score on the same board would move the previous run's entry instead of
// adding one.
void LocalLeaderboard::beginRun() { placed_.reset(); }

void LocalLeaderboard::initialise() {
  if (loaded_) return;
  try {
    load();
  } catch (const std::exception& e) {
    log_.line("leaderboard: cannot load " + file_.string() + ": " + e.what());
    boards_.clear();
  }
}

void LocalLeaderboard::load() {
  // Set before the reading, so a load that throws is not tried again; initialise() then clears the
  // boards and the game goes on with none.
  loaded_ = true;
  boards_.clear();
  if (file_.empty()) return;  // in memory only
  BoardRead main = readBoardFile(file_, log_);
  if (main.status == FileRead::good) {
    boards_ = std::move(main.boards);
    // Only a file read without any loss is handed to the writer as the good copy.
    writer_->setGoodCopy(file_, std::move(main.bytes));
    return;
  }
  // Missing, or damaged in part or in whole: the backup is the last good copy we wrote.
  const fs::path bakFile = backupFile(file_);
  BoardRead bak = readBoardFile(bakFile, log_);
  // A partial backup will do, as parsing has already dropped its bad boards and entries.
  const bool bakUsable = bak.status == FileRead::good || bak.status == FileRead::partial;
  if (main.status == FileRead::missing) {
    if (bakUsable) {
      boards_ = std::move(bak.boards);
      log_.line("leaderboard: " + file_.string() + " is missing; recovered " +
                std::to_string(boards_.size()) + " boards from " + bakFile.string());
    } else if (bak.status == FileRead::damaged) {
      keepDamaged(bakFile, bak.bytes, !bak.bytes.empty(), *writer_, log_, "leaderboard");
      log_.line("leaderboard: " + file_.string() +
                " is missing and has no good backup; starting empty");
    }
    return;  // neither: the first run
  }
  // Reached for damage in part or in whole. The bytes are set aside now, before a later save()
  // replaces the file.
  keepDamaged(file_, main.bytes, !main.bytes.empty(), *writer_, log_, "leaderboard");
  if (main.status == FileRead::damaged) {
    if (bakUsable) {
      boards_ = std::move(bak.boards);
      log_.line("leaderboard: recovered " + std::to_string(boards_.size()) + " boards from " +
                bakFile.string());
    } else {
      if (bak.status == FileRead::damaged)
        keepDamaged(bakFile, bak.bytes, !bak.bytes.empty(), *writer_, log_, "leaderboard");
      log_.line("leaderboard: " + file_.string() +
                " is damaged and has no good backup; starting empty");
    }
    return;
  }
  // Boards that lost entries take back the backup's entries they no longer have.
  boards_ = std::move(main.boards);
  // If the file kept 900 and 700 and the backup has 900, 800 and 700, only 800 is added, and
  // sorting puts it between them. A board whose list was unusable starts empty here and takes all
  // that the backup holds for it.
  for (const std::string& board : main.damagedBoards) {
    const auto from = bak.boards.find(board);
    if (from == bak.boards.end()) continue;
    std::vector<ScoreEntry>& list = boards_[board];
    size_t added = 0;
    for (const ScoreEntry& e : from->second) {
      if (std::find(list.begin(), list.end(), e) != list.end()) continue;
      list.push_back(e);
      ++added;
    }
    sortAndTrim(list);
    if (added > 0) {
      log_.line("leaderboard: board \"" + board + "\": " + std::to_string(added) +
                " entries recovered from " + bakFile.string());
    }
  }
}

void LocalLeaderboard::save() {
  if (file_.empty()) return;  // in memory only
  json doc = json::object();
  for (const auto& [board, list] : boards_) {
    json& out = doc[board];
    // Makes an empty list come out as [] and not null, which parseBoardBytes() would refuse as not
    // a list.
    out = json::array();
    for (const ScoreEntry& e : list) {
      out.push_back({{"name", e.name}, {"score", e.score}, {"date", e.date}});
    }
  }
  // Names can come from anywhere; never let a bad byte stop the board from being written.
  writer_->writeKeepingBackup(file_,
                              doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

void LocalLeaderboard::signIn(std::function<void(bool)> done) {
  fs::path folder = file_.parent_path();
  // A bare file name has no parent path; its folder is the current one.
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (!file_.empty()) fs::create_directories(folder, ec);
  // A board in memory signs in without touching the disk. Otherwise the folder must exist and
  // allow both writing and entering, since saving creates files in it.
  const bool ok = file_.empty() || (!ec && fs::is_directory(folder, ec) &&
                                    ::access(folder.c_str(), W_OK | X_OK) == 0);
  if (ok) {
    signedIn_ = true;
    log_.line("leaderboard: signed in as " + player_);
  } else {
    log_.line("leaderboard: cannot use the folder " + folder.string() +
              (ec ? ": " + ec.message() : std::string()));
  }
  if (done) done(ok);
}

// Takes the run's old entry out, finds the place for the new score, and puts the entry back there.
// done is called once on each path, after the list, the file request and onEntry.
void LocalLeaderboard::reportScore(int64_t score, const std::string& board,
                                   std::function<void(bool)> done) {
  bool ok = false;
  try {
    initialise();
    std::string why;
    if (!validName(board, why)) {
      log_.line("leaderboard: score reported under a board name that is " + why);
    } else {
      std::vector<ScoreEntry>& list = boards_[board];
      // The run already has its entry: it moves to the new score, and it is still one entry.
      std::optional<ScoreEntry> was;
      if (placed_ && placed_->board == board) {
        const auto it = std::find(list.begin(), list.end(), placed_->entry);
        if (it != list.end()) {
          was = *it;
          list.erase(it);
        }
      }
      // No entry of this run is on this board, so the old placement is forgotten even if the new
      // score then finds no place. renameLastReport() cannot reach an earlier entry after that.
      if (!was) placed_.reset();
      // After equal scores: the one who got there first keeps the higher place.
      const auto at = std::upper_bound(list.begin(), list.end(), score,
                                       [](int64_t s, const ScoreEntry& e) { return s > e.score; });
      // In a full list ending in 100, a new 100 lands at index kKept and is left out, while 101
      // gets a place. Taking out the run's own entry has already freed one.
      if (static_cast<size_t>(at - list.begin()) >= kKept) {
        ok = true;  // reported, just not among the best ten (a run's own entry always fits)
      } else {
        // A moved entry keeps its name, which may have been changed by renameLastReport(), and the
        // date of its first report.
        const ScoreEntry made{was ? was->name : player_, score, was ? was->date : today()};
        list.insert(at, made);
        // The insert can make the list one too long; this drops the lowest.
        sortAndTrim(list);
        placed_ = Placed{board, made};
        // Reporting the same score again in one run neither writes the file nor calls onEntry.
        if (!was || !(*was == made)) {
          save();
          if (onEntry) onEntry(board, was, made);
        }
        ok = true;
      }
    }
  } catch (const std::exception& e) {
    // ok is still false here, so the caller hears of the failure through done and no exception
    // reaches it.
    log_.line(std::string("leaderboard: report failed: ") + e.what());
  }
  if (done) done(ok);
}

std::vector<ScoreEntry> LocalLeaderboard::entries(const std::string& board) {
  initialise();
  // Uses find, as indexing would create an empty board for each unknown name asked about. The
  // caller gets a copy, which later reports do not change.
  const auto it = boards_.find(board);
  return it == boards_.end() ? std::vector<ScoreEntry>{} : it->second;
}

void LocalLeaderboard::showBoard() {
  if (onShow) {
    onShow();
  } else {
    log_.line("leaderboard: no leaderboard screen to show");
  }
}

}  // namespace sv
