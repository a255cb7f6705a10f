// Every input a fuzz target ever tripped over, kept in fuzz/cases/<target>/, and every seed it
// starts from go through the same checks as in the fuzzer (fuzz/checks.h): no crash, no leak,
// no undefined behaviour (in the sanitizer build) and no failed check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "../../fuzz/checks.h"

namespace {
namespace fs = std::filesystem;

#ifdef SV_GEN_DIR
constexpr const char* kGenDir = SV_GEN_DIR;  // generated pictures and sounds, when built
#else
constexpr const char* kGenDir = "";
#endif

struct Target {
  const char* name;
  std::function<void(std::string_view)> check;
  const char* contentFolder;  // seeds from the content folder, if any
};
void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class FuzzCases : public testing::TestWithParam<Target> {};

TEST_P(FuzzCases, SeedsAndSavedCasesPassTheirChecks) {
  const fs::path src(SV_SOURCE_DIR);
  sv::fuzz::setFolders((src / "content").string(), kGenDir);
  std::vector<fs::path> dirs{src / "fuzz" / "cases" / GetParam().name,
                             src / "fuzz" / "seeds" / GetParam().name};
  if (GetParam().contentFolder) dirs.push_back(src / "content" / GetParam().contentFolder);
  std::vector<fs::path> files;
  for (const fs::path& dir : dirs) {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no seeds for " << GetParam().name;
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    try {
      GetParam().check(text.str());
    } catch (const sv::fuzz::Finding& e) {
      ADD_FAILURE() << f.string() << ": " << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Saved, FuzzCases,
                         testing::Values(Target{"scene", sv::fuzz::scene, "scenes"},
                                         Target{"template", sv::fuzz::templ, "templates"},
                                         Target{"input_script", sv::fuzz::inputScript, nullptr},
                                         Target{"store", sv::fuzz::store, nullptr},
                                         Target{"board", sv::fuzz::board, nullptr},
                                         Target{"replay", sv::fuzz::replay, nullptr}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
