/*
 * Checks how DOS-style paths are split and how a file is looked for in the current directory, the
 * program's own directory and the PATH elements. The search tests use real files in a temporary
 * directory, with an environment object installed so that each test decides PATH. Tests that need
 * relative names also change the current directory for their duration.
 */
#include "common/frame/dos_path_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/delegating_env.h"
#include "tests/support/scoped_state.h"
#include "tests/support/temp_dir.h"

namespace {

// A root keeps its backslash and a bare drive gets none, because "C:" means the drive's current
// directory while "C:\" is its root.
TEST(DirectoryPartTest, TakesTheFileNameOff) {
  struct {
    std::string path, directory, with_backslash;
  } cases[] = {
      {"C:\\WC40\\MAKEWILD.DAT", "C:\\WC40", "C:\\WC40\\"},
      {"C:\\MAKEWILD.DAT", "C:\\", "C:\\"},
      {"C:MAKEWILD.DAT", "C:", "C:"},
      {"\\MAKEWILD.DAT", "\\", "\\"},
      {"MAKEWILD.DAT", "", ""},
      {"", "", ""},
      {"C:\\WC\\SUB\\", "C:\\WC\\SUB", "C:\\WC\\SUB\\"},
      {"/srv/bbs\\MAKEWILD.DAT", "/srv/bbs", "/srv/bbs\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::DirectoryPart(c.path).str(), c.directory) << c.path;
    EXPECT_EQ(common::WithBackslash(common::DirectoryPart(c.path).view()).str(), c.with_backslash)
        << c.path;
  }
}

using testing_support::ScopedCurrentDirectory;

class FileSearchTest : public testing::Test {
 protected:
  // PATH starts empty, so a copy elsewhere on the machine can't be found by chance. env_ is
  // declared before scoped_env_, so it exists before it is installed and outlives its removal.
  FileSearchTest() : scoped_env_(&env_) { env_.SetVariable("PATH", ""); }

  testing_support::TempDir dir_;
  testing_support::DelegatingEnv env_;
  testing_support::ScopedEnv scoped_env_;
};

TEST_F(FileSearchTest, FileExistsOnlyForFiles) {
  dir_.WriteFile("A.ZIP", "x");
  std::filesystem::create_directories(dir_.Join("SUB"));
  EXPECT_TRUE(common::FileExists(dir_.Join("A.ZIP")));
  EXPECT_TRUE(common::FileExists(dir_.Join("a.zip")));  // DOS names ignore case
  EXPECT_FALSE(common::FileExists(dir_.Join("SUB")));
  EXPECT_FALSE(common::FileExists(dir_.Join("B.ZIP")));
  EXPECT_FALSE(common::FileExists(""));
  EXPECT_FALSE(common::FileExists(dir_.Join("*.ZIP")));
}

TEST_F(FileSearchTest, FindsInTheCurrentDirectoryUnderTheNameItself) {
  dir_.WriteFile("MAKEWILD.DAT", "x");
  ScopedCurrentDirectory cwd(dir_.path());
  common::PathText path;
  ASSERT_TRUE(common::FindOnPath("MAKEWILD.DAT", &path));
  EXPECT_EQ(path.str(), "MAKEWILD.DAT");
  EXPECT_FALSE(common::FindOnPath("", &path));
}

TEST_F(FileSearchTest, FindsInTheProgramsOwnDirectoryBeforePath) {
  class OwnDirEnv : public testing_support::DelegatingEnv {
   public:
    std::string program;
    std::string ProgramPath() override { return program; }
  } env;
  env.SetVariable("PATH", dir_.Join("path"));
  testing_support::ScopedEnv scoped(&env);
  // Both places hold the file, so the path found tells which was searched first.
  dir_.WriteFile("bin/MAKEWILD.DAT", "x");
  dir_.WriteFile("path/MAKEWILD.DAT", "x");
  // The program path gets backslashes, and the expected result is that path with \tallyrep
  // exchanged for \MAKEWILD.DAT.
  std::string own = dir_.Join("bin");
  for (char& c : own) {
    if (c == '/') c = '\\';
  }
  env.program = own + "\\tallyrep";

  common::PathText path;
  ASSERT_TRUE(common::FindOnPath("MAKEWILD.DAT", &path));
  EXPECT_EQ(path.str(), own + "\\MAKEWILD.DAT");
}

TEST_F(FileSearchTest, WalksPathLeftToRightSkippingEmptyElements) {
  dir_.WriteFile("second/MAKEWILD.DAT", "x");
  dir_.WriteFile("third/MAKEWILD.DAT", "x");
  // The directory first isn't created, so the search passes empty elements and a missing directory
  // before it reaches second, which wins over third.
  env_.SetVariable("PATH", "::" + dir_.Join("first") + "::" + dir_.Join("second") + ":" +
                               dir_.Join("third") + ":");
  common::PathText path;
  ASSERT_TRUE(common::FindOnPath("MAKEWILD.DAT", &path));
  EXPECT_EQ(path.str(), dir_.Join("second") + "\\MAKEWILD.DAT");
}

TEST_F(FileSearchTest, TriesAOneCharacterLastElement) {
  dir_.WriteFile("d/MAKEWILD.DAT", "x");
  ScopedCurrentDirectory cwd(dir_.path());
  // No colon follows the one-character element, so the end of PATH has to close an element too.
  env_.SetVariable("PATH", "/nonexistent:d");
  common::PathText path;
  ASSERT_TRUE(common::FindOnPath("MAKEWILD.DAT", &path));
  EXPECT_EQ(path.str(), "d\\MAKEWILD.DAT");
}

TEST_F(FileSearchTest, NotFoundLeavesTheNameUnchanged) {
  env_.SetVariable("PATH", dir_.path());
  common::PathText path;
  // A failed search still fills path, with the bare name as given.
  EXPECT_FALSE(common::FindOnPath("MAKEWILD.DAT", &path));
  EXPECT_EQ(path.str(), "MAKEWILD.DAT");
}

}  // namespace
