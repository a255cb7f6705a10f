#pragma once
// Reading the game's saved JSON files (the store, the local leaderboard): the size limits, and
// the one way each file's damage is found, reported and kept for a person to look at.
#include <cstddef>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace sv {

class FileWriter;
class Log;

// Saved files hold a few hundred bytes; anything over this is refused as damage unread.
inline constexpr size_t kMaxSavedFileBytes = size_t(1) << 20;
// Keys, board names and player names longer than this are refused.
inline constexpr size_t kMaxNameBytes = 64;

// How reading one saved file went: missing, wholly good, good apart from some skipped parts,
// or unusable as a whole. Problems are logged as they are found.
enum class FileRead { missing, good, partial, damaged };

// Reads a whole saved file into bytes. missing when there is none; damaged (and logged, naming
// the file, with `who` in front) when it is a folder, unreadable or over kMaxSavedFileBytes.
FileRead readSavedFile(const std::filesystem::path& file, std::string& bytes, Log& log,
                       std::string_view who);

// Parses saved bytes as one JSON object. Any failure is damage: not JSON, numbers out of range,
// bytes after the object, a value that is not an object. Logged naming the file.
bool parseSavedObject(std::string_view bytes, const std::string& name, nlohmann::json& out,
                      Log& log, std::string_view who);

// A key or name fit to save: not empty, at most kMaxNameBytes, valid UTF-8. Otherwise false
// with the reason in why.
bool validName(std::string_view name, std::string& why);

// A damaged file is never simply overwritten: its bytes go to "<file>.damaged" (through the
// writer, or by renaming the file there when its bytes were never read) and the log says so.
void keepDamaged(const std::filesystem::path& file, const std::string& bytes, bool bytesRead,
                 FileWriter& writer, Log& log, std::string_view who);

std::filesystem::path backupFile(const std::filesystem::path& file);  // "<file>.bak"

}  // namespace sv
