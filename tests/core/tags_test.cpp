// The tags the code names are the tags the content carries: a tag mistyped where it is named
// would leave the code looking for objects that never come.
#include "core/tags.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "platform/replay/run.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

void collectTags(const nlohmann::json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "tag" && it->is_string()) out.insert(it->get<std::string>());
      collectTags(*it, out);
    }
  } else if (j.is_array()) {
    for (const auto& e : j) collectTags(e, out);
  }
}

std::set<std::string> contentTags() {
  std::set<std::string> tags;
  const fs::path root = fs::path(SV_SOURCE_DIR) / "content";
  for (const char* dir : {"scenes", "templates"})
    for (const auto& e : fs::directory_iterator(root / dir)) {
      if (e.path().extension() != ".json") continue;
      std::ifstream in(e.path());
      const auto j = nlohmann::json::parse(in, nullptr, false, true);
      EXPECT_FALSE(j.is_discarded()) << e.path();
      collectTags(j, tags);
    }
  return tags;
}

TEST(Tags, EveryTagTheCodeNamesIsCarriedByTheContent) {
  const std::set<std::string> carried = contentTags();
  ASSERT_GT(carried.size(), 20u);
  // Given by the code to what it makes, never by the content.
  const std::set<std::string_view> madeByTheCode{tags::Settings};
  // Looked for by the enemy bullet, carried by nothing yet.
  const std::set<std::string_view> unused{tags::Blank};
  std::set<std::string_view> seen;
  for (std::string_view t : tags::all) {
    EXPECT_TRUE(seen.insert(t).second) << t << " is listed twice";
    if (t == tags::PtsBns || madeByTheCode.count(t) || unused.count(t)) continue;
    EXPECT_TRUE(carried.count(std::string(t))) << t << " is in no scene or template";
  }
  for (std::string_view t : unused) EXPECT_FALSE(carried.count(std::string(t))) << t;
  EXPECT_TRUE(carried.count(std::string(kReplayTag)));
  for (std::string_view t :
       {tags::PtsBns10, tags::PtsBns25, tags::PtsBns50, tags::PtsBns75, tags::PtsBns100})
    EXPECT_TRUE(t.starts_with(tags::PtsBns)) << t;
}

}  // namespace
}  // namespace sv
