#pragma once
// The player's desktop settings (settings.json in the data folder): volumes, fullscreen,
// reduced flashing, hold to fire, the name for the board, the world board, and the key and
// gamepad bindings. Every field is optional; a bad field falls back to its default with one
// message naming it, and the rest of the file still counts. The bytes are read and written
// through the store.
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/bindings.h"

namespace sv {

class FileWriter;
class Log;

inline constexpr int kMaxPlayerNameChars = 12;

// The player's own, as against the game's shipped ContentSettings (services.h). (Two classes of
// one name in one program would be undefined behaviour: one's constructor runs for the other's
// objects.)
struct PlayerSettings {
  int musicVolume = 100;    // 0..100; the defaults play everything as loud as the scenes set it
  int effectsVolume = 100;  // 0..100
  bool fullscreen = false;
  bool reduceFlashing = false;
  bool holdToFire = false;  // fire again as soon as the ship may, for as long as fire is held
  std::string playerName;   // UTF-8, trimmed, at most kMaxPlayerNameChars characters
  Bindings bindings = Bindings::defaults();
  // The world board: an address of the player's own (or a club's) server, used instead of the
  // game's, and whether the player agreed to share runs there (unset until asked and answered).
  std::string worldBoard;
  std::optional<bool> shareRuns;
  friend bool operator==(const PlayerSettings&, const PlayerSettings&) = default;
};

struct PlayerSettingsRead {
  PlayerSettings settings;
  std::vector<std::string> problems;  // one line each: "<file>: field 'keys.fire': ..."
};

// `file` only names the file in the messages.
PlayerSettingsRead parsePlayerSettings(std::string_view text, std::string_view file);
// The same from a parsed object.
PlayerSettingsRead playerSettingsFrom(const nlohmann::json& doc, std::string_view file);
// settings.json read by the store's rules: a damaged file is named with the reason and where
// it is, kept as "<file>.damaged" and replaced by its last good copy, "<file>.bak", when it is
// damaged as a whole; a bad field falls back alone (logged); neither file usable: the
// defaults. The writer's settings.json writes keep the backup (writeKeepingBackup).
PlayerSettings loadPlayerSettings(const std::filesystem::path& file, FileWriter& writer, Log& log);
std::string formatPlayerSettings(const PlayerSettings& s);

// A world board address: http or https, a host, no query; printable ASCII only.
bool worldBoardAddressOk(std::string_view address);
// The host (and port) of an address, as the consent question names it.
std::string worldBoardHost(std::string_view address);

// A name as typed: invalid UTF-8 and control characters dropped, spaces trimmed, cut to
// kMaxPlayerNameChars characters (not bytes).
std::string cleanPlayerName(std::string_view typed);

}  // namespace sv
