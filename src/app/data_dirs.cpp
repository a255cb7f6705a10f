/*
 * Tries the installed layout first, then the build tree; the failure message builds its share path
 * with the same helper as the search.
 */
#include "app/data_dirs.h"

#include "platform/content/content.h"

namespace sv {
namespace fs = std::filesystem;

namespace {
fs::path installedShare(const fs::path& exeDir) {
  // Worked out as text, without touching the disk: /usr/bin gives /usr/share/star-volley.
  return (exeDir / ".." / "share" / "star-volley").lexically_normal();
}
}  // namespace

std::optional<DataDirs> findDataDirs(const fs::path& exeDir) {
  std::error_code ec;
  const fs::path share = installedShare(exeDir);
  // With ec, a path that cannot be examined counts as not installed instead of throwing.
  if (fs::is_directory(share / "content" / "scenes", ec))
    return DataDirs{share / "content", share / "gen"};
  if (auto content = Content::locate(exeDir)) return DataDirs{*content, exeDir / "gen"};
  return std::nullopt;
}

std::string dataDirsLookedIn(const fs::path& exeDir) {
  return installedShare(exeDir).string() + ", ./content and " + exeDir.string() +
         " with the folders above it";
}

}  // namespace sv
