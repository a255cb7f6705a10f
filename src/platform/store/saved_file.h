#pragma once
// Reading the game's saved JSON files (the store, the local leaderboard): the size limits, and
// the one way each file's damage is found, reported and kept for a person to look at.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace sv {

class FileWriter;
class Log;

// Saved files hold a few hundred bytes; anything over this is refused as damage unread.
inline constexpr size_t kMaxSavedFileBytes = size_t(1) << 20;
// Keys, board names and player names longer than this are refused.
inline constexpr size_t kMaxNameBytes = 64;
// No file of ours nests arrays and objects more than a few levels deep; deeper text is refused
// as it is parsed, before anything could walk it recursively.
inline constexpr int kMaxJsonDepth = 64;

// How opening a file for reading went.
enum class FileOpen { ok, missing, refused };

// Reads a whole file that must be a regular one, never blocking and never past `limit` bytes:
// a folder, a FIFO, a device or a socket in its place is refused unread, as is a file over the
// limit. missing when nothing is there; refused with the reason in why ("is a FIFO (named pipe),
// not a regular file", "is over 1 MB", "cannot be read: Permission denied").
FileOpen readRegularFile(const std::filesystem::path& file, size_t limit, std::string& bytes,
                         std::string& why);
// "1 MB", "512 KB", "300 bytes": a limit as a person reads it.
std::string sizeText(size_t bytes);

// Parses JSON text the way every saved file is parsed: a repeated key in an object and nesting
// deeper than kMaxJsonDepth are refusals like any syntax error. On failure false, with the
// reason and where it is in why ("line 3, column 14: ...").
bool parseJsonText(std::string_view text, nlohmann::json& out, std::string& why);

// A bad value as a message shows it, without writing out what it holds: "an object of 3
// fields", "a list of 2 items", "the text \"abc\"", "the number 130", "true", "null".
std::string describeJson(const nlohmann::json& v);

// How reading one saved file went: missing, wholly good, good apart from some skipped parts,
// or unusable as a whole. Problems are logged as they are found.
enum class FileRead { missing, good, partial, damaged };

// Reads a whole saved file into bytes. missing when there is none; damaged (and logged, naming
// the file, with `who` in front) when it is not a regular file, unreadable or over
// kMaxSavedFileBytes.
FileRead readSavedFile(const std::filesystem::path& file, std::string& bytes, Log& log,
                       std::string_view who);

// Parses saved bytes as one JSON object. Any failure is damage: not JSON, numbers out of range,
// bytes after the object, a repeated key, nesting too deep, a value that is not an object.
// Logged naming the file and where in it the fault is.
bool parseSavedObject(std::string_view bytes, const std::string& name, nlohmann::json& out,
                      Log& log, std::string_view who);

// A key or name fit to save: not empty, at most kMaxNameBytes, valid UTF-8. Otherwise false
// with the reason in why.
bool validName(std::string_view name, std::string& why);

// A damaged file is never simply overwritten: its bytes go to "<file>.damaged" (through the
// writer, or by renaming the file there when its bytes were never read) and the log says so.
// A damaged backup passed here is kept the same way, as "<file>.bak.damaged".
void keepDamaged(const std::filesystem::path& file, const std::string& bytes, bool bytesRead,
                 FileWriter& writer, Log& log, std::string_view who);

std::filesystem::path backupFile(const std::filesystem::path& file);  // "<file>.bak"

// A file read whole by the store's rules (the settings, the window's size): what to use of it.
struct SavedObject {
  FileRead status = FileRead::missing;  // how the file itself read
  nlohmann::json doc;                   // the object to use; null when nothing usable was found
  bool fromBackup = false;              // doc is the last good copy, "<file>.bak"
};
// A good file is taken, and its bytes are the good copy the next write turns into the backup.
// A damaged one (any reason readSavedFile or parseSavedObject gives, or `check` finding a bad
// field in it: partial) is logged, kept as "<file>.damaged", and, when damaged as a whole,
// replaced by its backup where that is good; a damaged backup is kept as "<file>.bak.damaged".
// A missing file with a good backup takes the backup too. `check` logs what it finds itself.
SavedObject loadSavedObject(const std::filesystem::path& file, FileWriter& writer, Log& log,
                            std::string_view who,
                            const std::function<bool(const nlohmann::json&)>& check);

}  // namespace sv
