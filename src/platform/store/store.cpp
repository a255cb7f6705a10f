/*
 * Keeps a map of integers in memory and mirrors it to a JSON object file. A Store given a path
 * fills the map once, in its constructor: load() reads the file through readStoreFile and
 * parseStoreBytes, and turns to the backup when the result is not wholly good. After that get()
 * touches only memory, while set() changes the map and hands all of it to the file writer through
 * save(). Bad entries are skipped one by one, so a single wrong value does not cost the rest.
 */
#include "platform/store/store.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/store/log.h"

namespace sv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A 32-bit whole number, or why the value is not one.
bool toInt(const json& v, int& out, std::string& why) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  // Unsigned must be tested first: is_number_integer() is also true for unsigned values, and one
  // above the int64 range would wrap in the signed branch.
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(hi)) {
      why = "out of 32-bit range";
      return false;
    }
    out = static_cast<int>(u);
    return true;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<int64_t>();
    if (i < lo || i > hi) {
      why = "out of 32-bit range";
      return false;
    }
    out = static_cast<int>(i);
    return true;
  }
  if (v.is_number_float()) {
    // Numbers too large for 64 bits arrive here as floating point.
    const double d = v.get<double>();
    const bool whole = std::isfinite(d) && std::trunc(d) == d;
    // 1e20 is whole but too large, so it is "out of 32-bit range"; 1.5 and even 5.0 are "not an
    // integer", since a number written as floating point is refused whatever its value.
    why = whole && (d < double(lo) || d > double(hi)) ? "out of 32-bit range" : "not an integer";
    return false;
  }
  why = std::string("a ") + v.type_name() + ", not an integer";
  return false;
}

}  // namespace

StoreRead parseStoreBytes(std::string_view bytes, const std::string& name, Log& log) {
  StoreRead r;
  // Copied before parsing, so that a damaged result still carries the bytes load() passes to
  // keepDamaged.
  r.bytes = std::string(bytes);
  json doc;
  if (!parseSavedObject(bytes, name, doc, log, "store")) {
    r.status = FileRead::damaged;
    return r;
  }
  for (const auto& [key, value] : doc.items()) {
    int v = 0;
    std::string why;
    if (validName(key, why)) {
      if (toInt(value, v, why)) {
        r.values.emplace(key, v);
        continue;
      }
    } else {
      why = "the key is " + why;
    }
    log.line("store: " + name + ": skipped key \"" + key.substr(0, kMaxNameBytes) +
             (key.size() > kMaxNameBytes ? "...\"" : "\"") + ": " + why);
    // The full key is stored, not the shortened one from the log, because load() looks it up in
    // the backup.
    r.skipped.push_back(key);
  }
  r.status = r.skipped.empty() ? FileRead::good : FileRead::partial;
  return r;
}

StoreRead readStoreFile(const fs::path& file, Log& log) {
  std::string bytes;
  const FileRead st = readSavedFile(file, bytes, log, "store");
  if (st != FileRead::good) {
    StoreRead r;
    r.status = st;
    return r;
  }
  return parseStoreBytes(bytes, file.string(), log);
}

Store::Store(Log& log) : log_(log) {}

Store::Store(Log& log, fs::path file)
    : log_(log),
      file_(std::move(file)),
      ownWriter_(std::make_unique<FileWriter>(log, FileWriter::Immediate{})),
      writer_(ownWriter_.get()) {
  try {
    load();
  } catch (const std::exception& e) {
    log_.line("store: cannot load " + file_.string() + ": " + e.what() + "; starting empty");
    values_.clear();
  }
}

// The writer is borrowed, not owned, so it must outlive the store's last set().
Store::Store(Log& log, fs::path file, FileWriter& writer)
    : log_(log), file_(std::move(file)), writer_(&writer) {
  try {
    load();
  } catch (const std::exception& e) {
    log_.line("store: cannot load " + file_.string() + ": " + e.what() + "; starting empty");
    values_.clear();
  }
}

Store::~Store() = default;

int Store::get(std::string_view key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void Store::set(std::string_view key, int value) {
  try {
    std::string why;
    if (!validName(key, why)) {
      log_.line("store: refused to set a value under a key that is " + why);
      return;
    }
    const auto it = values_.find(key);
    // A missing key set to 0 is still stored and written, though get() gives 0 either way.
    if (it != values_.end() && it->second == value) return;  // nothing changed
    values_.insert_or_assign(std::string(key), value);
    save();
  } catch (const std::exception& e) {
    log_.line(std::string("store: set failed: ") + e.what());
  }
}

void Store::load() {
  StoreRead main = readStoreFile(file_, log_);
  if (main.status == FileRead::good) {
    values_ = std::move(main.values);
    // Only a wholly good file becomes the good copy; a partial one would replace a backup that may
    // still hold the skipped keys.
    writer_->setGoodCopy(file_, std::move(main.bytes));
    return;
  }
  // Missing, or damaged in part or in whole: the backup is the last good copy we wrote.
  const fs::path bakFile = backupFile(file_);
  StoreRead bak = readStoreFile(bakFile, log_);
  const bool bakUsable = bak.status == FileRead::good || bak.status == FileRead::partial;
  if (main.status == FileRead::missing) {
    if (bakUsable) {
      values_ = std::move(bak.values);
      log_.line("store: " + file_.string() + " is missing; recovered " +
                std::to_string(values_.size()) + " values from " + bakFile.string());
    } else if (bak.status == FileRead::damaged) {
      keepDamaged(bakFile, bak.bytes, !bak.bytes.empty(), *writer_, log_, "store");
      log_.line("store: " + file_.string() + " is missing and has no good backup; starting empty");
    }
    return;  // neither: the first run
  }
  keepDamaged(file_, main.bytes, !main.bytes.empty(), *writer_, log_, "store");
  if (main.status == FileRead::damaged) {
    if (bakUsable) {
      values_ = std::move(bak.values);
      log_.line("store: recovered " + std::to_string(values_.size()) + " values from " +
                bakFile.string());
    } else {
      if (bak.status == FileRead::damaged)
        keepDamaged(bakFile, bak.bytes, !bak.bytes.empty(), *writer_, log_, "store");
      log_.line("store: " + file_.string() + " is damaged and has no good backup; starting empty");
    }
    return;
  }
  // In a partly damaged file its own good values win and the backup fills only the skipped keys:
  // {"a": 5, "b": "x"} with a backup of {"a": 3, "b": 7} gives a = 5, b = 7.
  values_ = std::move(main.values);
  for (const std::string& key : main.skipped) {
    const auto it = bak.values.find(key);
    if (it == bak.values.end()) continue;
    values_.insert_or_assign(key, it->second);
    log_.line("store: key \"" + key + "\" recovered from " + bakFile.string());
  }
}

void Store::save() {
  // Without a file writer_ is null, so this return must come before it is used.
  if (file_.empty()) return;  // in memory only
  writer_->writeKeepingBackup(file_, json(values_).dump(2) + "\n");
}

}  // namespace sv
