/*
 * Loads a saved file within a size limit, checks that it holds a JSON object, and puts unusable
 * files aside. A caller reads the bytes first, parses them next, and calls keepDamaged() when
 * either step finds damage, before it saves anything over the file. Failures come back as results
 * with a log line, so a bad file doesn't have to end the game.
 */
#include "platform/store/saved_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/store/file_writer.h"
#include "platform/store/log.h"

namespace sv {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path backupFile(const fs::path& file) {
  fs::path p = file;
  p += ".bak";
  return p;
}

FileRead readSavedFile(const fs::path& file, std::string& bytes, Log& log, std::string_view who) {
  bytes.clear();
  const std::string w(who);
  const std::string name = file.string();
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  // Tested before ec, which may be set for a missing file too; a first run must not be taken for
  // damage.
  if (st.type() == fs::file_type::not_found) return FileRead::missing;
  if (ec) {
    log.line(w + ": " + name + " cannot be read: " + ec.message());
    return FileRead::damaged;
  }
  if (fs::is_directory(st)) {
    log.line(w + ": " + name + " is a folder, not a file");
    return FileRead::damaged;
  }
  auto tooLarge = [&] {
    // Emptied so that Store::load() sees the file as unread, and keepDamaged() moves the whole
    // file instead of saving a cut-off piece.
    bytes.clear();
    log.line(w + ": " + name + " is over " + std::to_string(kMaxSavedFileBytes >> 20) +
             " MB, far larger than any saved file; not read");
    return FileRead::damaged;
  };
  const auto size = fs::file_size(file, ec);
  if (!ec && size > kMaxSavedFileBytes) return tooLarge();
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) {
    log.line(w + ": " + name + " cannot be read: " + std::strerror(errno));
    return FileRead::damaged;
  }
  // Read to the end, but never past the limit, whatever the file claimed its size was.
  if (!ec) bytes.reserve(static_cast<size_t>(size));
  char chunk[1 << 14];
  while (in) {
    in.read(chunk, sizeof chunk);
    // The last read sets the stream's fail state but still delivers its tail: 20000 bytes arrive
    // as 16384 and then 3616. That is why only bad() below means an error.
    bytes.append(chunk, static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxSavedFileBytes) return tooLarge();  // grew while being read
  }
  if (in.bad()) {
    bytes.clear();
    log.line(w + ": " + name + " cannot be read");
    return FileRead::damaged;
  }
  return FileRead::good;
}

bool parseSavedObject(std::string_view bytes, const std::string& name, json& out, Log& log,
                      std::string_view who) {
  const std::string w(who);
  try {
    out = json::parse(bytes);
  } catch (const json::exception& e) {
    // Parse errors, and numbers too large for a double (out_of_range), alike.
    log.line(w + ": " + name + " is not valid JSON (" + e.what() + ")");
    return false;
  } catch (const std::exception& e) {
    log.line(w + ": " + name + " cannot be read (" + e.what() + ")");
    return false;
  }
  // Valid JSON can still be the wrong kind: [1] parses, and is refused here as an array.
  if (!out.is_object()) {
    log.line(w + ": " + name + " holds " + out.type_name() + ", not an object");
    return false;
  }
  return true;
}

// The limit counts bytes, not characters: 33 two-byte letters make 66 bytes and are refused.
bool validName(std::string_view name, std::string& why) {
  if (name.empty()) {
    why = "empty";
    return false;
  }
  if (name.size() > kMaxNameBytes) {
    why = std::to_string(name.size()) + " bytes long, over " + std::to_string(kMaxNameBytes);
    return false;
  }
  try {
    // The files are JSON, so a name must survive being written as JSON text (valid UTF-8).
    (void)json(std::string(name)).dump();
    return true;
  } catch (const json::exception&) {
    why = "not valid UTF-8";
    return false;
  }
}

// Bytes that were read are copied through the writer and the original stays in place; an unread
// file is renamed, so afterwards nothing is left under its own name. Either way an earlier
// ".damaged" file is replaced.
void keepDamaged(const fs::path& file, const std::string& bytes, bool bytesRead, FileWriter& writer,
                 Log& log, std::string_view who) {
  fs::path aside = file;
  aside += ".damaged";
  const std::string w(who);
  if (bytesRead) {
    writer.write(aside, bytes);
    log.line(w + ": kept a copy of the damaged file as " + aside.string());
    return;
  }
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return;  // a folder or worse: nothing we could keep
  fs::rename(file, aside, ec);
  if (ec) {
    log.line(w + ": cannot move the damaged file to " + aside.string() + ": " + ec.message());
  } else {
    log.line(w + ": moved the damaged file to " + aside.string());
  }
}

}  // namespace sv
