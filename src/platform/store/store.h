#pragma once
// The store part owns what is kept on disk: this key/value store, the file writer that takes
// every saved file to the disk (file_writer.h), the reading of saved files (saved_file.h) and
// the debug log (log.h). It uses no other part.
//
// The persistent key/value store of integers. Reading a missing key gives 0; reads come from
// memory. Every change goes to the file writer, which replaces the file atomically and keeps a
// good copy on the disk as "<file>.bak". A damaged file is reported in the log, kept aside as
// "<file>.damaged" and recovered from that backup, never fatal.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/file_writer.h"
#include "platform/store/saved_file.h"

namespace sv {

class Log;

using StoreValues = std::map<std::string, int, std::less<>>;

// What one store file holds and how its read went: the values it could use, the keys it had
// to skip (each logged by name), and its bytes.
struct StoreRead {
  FileRead status = FileRead::missing;
  StoreValues values;
  std::vector<std::string> skipped;
  std::string bytes;
};

// The store's bytes, read as a store file named `name` in the log.
StoreRead parseStoreBytes(std::string_view bytes, const std::string& name, Log& log);
// A store file from the disk (missing, too large, unreadable or its bytes parsed as above).
StoreRead readStoreFile(const std::filesystem::path& file, Log& log);

class Store {
 public:
  explicit Store(Log& log);  // in memory only
  // Loads the file; changes are written at once, in the caller.
  Store(Log& log, std::filesystem::path file);
  // Loads the file; changes go to the writer's thread.
  Store(Log& log, std::filesystem::path file, FileWriter& writer);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  int get(std::string_view key) const;
  void set(std::string_view key, int value);
  const StoreValues& all() const { return values_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  void load();
  void save();
  Log& log_;
  std::filesystem::path file_;
  std::unique_ptr<FileWriter> ownWriter_;
  FileWriter* writer_ = nullptr;
  StoreValues values_;
};

}  // namespace sv
