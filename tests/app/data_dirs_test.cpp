#include "app/data_dirs.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

// Each case builds a small tree of folders and runs from a working folder of its own choice
// (the tests' usual working folder is the project, whose content/ would be found first).
class DataDirsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::freshTestDir("sv_datadirs_");
    fs::create_directories(root_);
    here_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(here_);
    fs::remove_all(root_);
  }
  fs::path mk(const fs::path& rel) {
    fs::create_directories(root_ / rel);
    return root_ / rel;
  }
  fs::path root_, here_;
};

TEST_F(DataDirsTest, InstalledDataBesideTheProgramWinsFromAnyFolder) {
  const fs::path bin = mk("prefix/bin");
  mk("prefix/share/star-volley/content/scenes");
  mk("elsewhere/content/scenes");  // a project folder the player happens to stand in
  fs::current_path(root_ / "elsewhere");
  auto d = findDataDirs(bin);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->content, root_ / "prefix/share/star-volley/content");
  EXPECT_EQ(d->gen, root_ / "prefix/share/star-volley/gen");
}

TEST_F(DataDirsTest, BuildFolderUsesTheProjectsContentAndItsOwnGen) {
  const fs::path build = mk("project/build/release");
  mk("project/content/scenes");
  fs::current_path(mk("somewhere"));
  auto d = findDataDirs(build);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->content, root_ / "project/content");
  EXPECT_EQ(d->gen, build / "gen");
}

TEST_F(DataDirsTest, NothingFoundNamesWhereItLooked) {
  const fs::path bin = mk("lonely/bin");
  mk("lonely/share/star-volley/content");  // no scenes in it: not the game's data
  fs::current_path(mk("empty"));
  EXPECT_FALSE(findDataDirs(bin).has_value());
  const std::string looked = dataDirsLookedIn(bin);
  EXPECT_NE(looked.find((root_ / "lonely/share/star-volley").string()), std::string::npos)
      << looked;
  EXPECT_NE(looked.find("./content"), std::string::npos) << looked;
}

}  // namespace
}  // namespace sv
