#pragma once
// Where the game's data is: the scenes and templates (content/) and what the build made of the
// art, sounds, music and font (gen/).
#include <filesystem>
#include <optional>
#include <string>

namespace sv {

struct DataDirs {
  std::filesystem::path content;  // scenes/, templates/, settings.json
  std::filesystem::path gen;      // sprites/, sounds/, font/
};

// Installed: PREFIX/bin/star-volley with PREFIX/share/star-volley/{content,gen}, whatever the
// working folder. Otherwise the build folder: gen/ beside the program and the project's
// content/ (./content, or beside the program, or up to four folders above it). Returns nullopt
// when neither is there.
std::optional<DataDirs> findDataDirs(const std::filesystem::path& exeDir);

// The folders findDataDirs() looks in, for the message when it finds nothing.
std::string dataDirsLookedIn(const std::filesystem::path& exeDir);

}  // namespace sv
