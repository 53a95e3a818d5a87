// Creating report files: DOS's upper-case names, replacing an existing file
// whatever its case, and never writing through anything but a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/env.h"
#include "tests/support/scoped_state.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::Env;
using platform::File;

// Maps drive T: to a temporary directory for each test, so that what a DOS path did can be checked
// under its exact host name.
class CreateFileTest : public ::testing::Test {
 protected:
  CreateFileTest() : drive_("DOSDRIVE_T", dir_.path()) {}

  // Answers the status of CreateFile alone; a failed write or close is reported as a test failure
  // but does not change it. A refused call must leave `file` null.
  uint16_t Create(const std::string& dos_path, const std::string& content) {
    std::unique_ptr<File> file;
    uint16_t status = Env::Default()->CreateFile(dos_path, &file);
    if (status != platform::kDosOk) {
      EXPECT_EQ(file, nullptr);
      return status;
    }
    std::size_t done = 0;
    EXPECT_EQ(file->WriteAt(0, content.data(), content.size(), &done), platform::kDosOk);
    EXPECT_EQ(file->Close(), platform::kDosOk);
    return status;
  }

  // Declared before drive_, whose constructor takes this directory's path; members are built in
  // this order and destroyed in reverse.
  testing_support::TempDir dir_;
  testing_support::ScopedVariable drive_;
};

TEST_F(CreateFileTest, NewNameIsStoredUpperCase) {
  ASSERT_EQ(Create("T:\\tallyrep.txt", "report"), platform::kDosOk);
  EXPECT_EQ(dir_.ReadFile("TALLYREP.TXT"), "report");
  // On a case-sensitive host these are two names, so this shows that no lower-case file was made
  // beside the other.
  EXPECT_FALSE(fs::exists(dir_.Join("tallyrep.txt")));
}

TEST_F(CreateFileTest, ExistingNameOfAnyCaseIsEmptiedAndReused) {
  dir_.WriteFile("Platter.Txt", "an older and much longer report");
  // The new text is 3 bytes and the old one much longer, so a file that was reused but not emptied
  // would still show the old tail.
  ASSERT_EQ(Create("T:\\PLATTER.TXT", "new"), platform::kDosOk);
  EXPECT_EQ(dir_.ReadFile("Platter.Txt"), "new");
  EXPECT_FALSE(fs::exists(dir_.Join("PLATTER.TXT")));
}

TEST_F(CreateFileTest, NewFileTakesTheUmask) {
  mode_t old = umask(027);
  uint16_t status = Create("T:\\MODE.TXT", "x");
  // The mask belongs to the whole process, so it is put back before an assertion can leave the
  // test.
  umask(old);
  ASSERT_EQ(status, platform::kDosOk);
  struct stat info;
  ASSERT_EQ(stat(dir_.Join("MODE.TXT").c_str(), &info), 0);
  // 0666 without the bits of 027 is 0640: the group loses writing, others lose everything.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(CreateFileTest, RefusesWhatIsNotARegularFile) {
  dir_.WriteFile("victim.dat", "keep me");
  fs::create_symlink(dir_.Join("victim.dat"), dir_.Join("LINK.TXT"));
  // Opening this link with leave to create would make nowhere.dat, which is why its absence is
  // checked at the end.
  fs::create_symlink(dir_.Join("nowhere.dat"), dir_.Join("DANGLING.TXT"));
  fs::create_directory(dir_.Join("FOLDER.TXT"));
  ASSERT_EQ(mkfifo(dir_.Join("PIPE.TXT").c_str(), 0600), 0);

  // The link is tried in both cases, since the exact name and the case-insensitive match must both
  // be refused. The pipe has no reader, so a plain blocking open for writing would hang here
  // instead of failing.
  for (const char* name :
       {"T:\\LINK.TXT", "T:\\link.txt", "T:\\DANGLING.TXT", "T:\\FOLDER.TXT", "T:\\PIPE.TXT"}) {
    EXPECT_EQ(Create(name, "overwritten"), platform::kDosAccessDenied) << name;
  }
  EXPECT_EQ(dir_.ReadFile("victim.dat"), "keep me");
  EXPECT_FALSE(fs::exists(dir_.Join("nowhere.dat")));
  EXPECT_TRUE(fs::is_directory(dir_.Join("FOLDER.TXT")));
}

// "Create new file" makes a file only where no name is taken: an existing
// file of any case keeps its bytes, and what is not a regular file stays
// refused as with CreateFile.
TEST_F(CreateFileTest, CreateNewFileNeverTouchesAnExistingName) {
  std::unique_ptr<File> file;
  // The lower-case name is stored as NEW.DIA, which then serves as the existing name in the first
  // case below.
  ASSERT_EQ(Env::Default()->CreateNewFile("T:\\new.dia", &file), platform::kDosOk);
  ASSERT_NE(file, nullptr);
  std::size_t done = 0;
  EXPECT_EQ(file->WriteAt(0, "x", 1, &done), platform::kDosOk);
  EXPECT_EQ(file->Close(), platform::kDosOk);
  EXPECT_EQ(dir_.ReadFile("NEW.DIA"), "x");

  dir_.WriteFile("Shared.Dia", "another station's layout");
  fs::create_symlink(dir_.Join("nowhere.dat"), dir_.Join("DANGLING.DIA"));
  struct Case {
    const char* name;
    uint16_t status;
  };
  // NEW.DIA is taken by its exact name and SHARED.DIA by Shared.Dia, which differs only in case.
  // The dangling link counts as a taken name although its target is missing, and gets the code for
  // what is not a regular file.
  for (const Case& c : {Case{"T:\\NEW.DIA", platform::kDosFileExists},
                        Case{"T:\\SHARED.DIA", platform::kDosFileExists},
                        Case{"T:\\DANGLING.DIA", platform::kDosAccessDenied},
                        Case{"T:\\NODIR\\A.DIA", platform::kDosPathNotFound}}) {
    // In the first round `file` still holds the object from the successful call, which could be
    // mistaken for a result of this one.
    file.reset();
    EXPECT_EQ(Env::Default()->CreateNewFile(c.name, &file), c.status) << c.name;
    EXPECT_EQ(file, nullptr) << c.name;
  }
  EXPECT_EQ(dir_.ReadFile("NEW.DIA"), "x");
  EXPECT_EQ(dir_.ReadFile("Shared.Dia"), "another station's layout");
  EXPECT_FALSE(fs::exists(dir_.Join("nowhere.dat")));
}

// A missing directory is reported and not created on the way to the file.
TEST_F(CreateFileTest, MissingDirectoryIsPathNotFound) {
  EXPECT_EQ(Create("T:\\NODIR\\NEW.TXT", "x"), platform::kDosPathNotFound);
  EXPECT_FALSE(fs::exists(dir_.Join("NODIR")));
}

}  // namespace

// Putting a finished report in place of the old one, and telling a name
// that is there (whatever it is) from one that is not.
class RenameFileTest : public CreateFileTest {};

TEST_F(RenameFileTest, ReplacesTheTargetUnderTheNameDosStores) {
  dir_.WriteFile("NEW.TMP", "new report");
  dir_.WriteFile("Tallyrep.Txt", "old report");
  // Both names are matched without regard to case: new.tmp finds NEW.TMP, and the target finds
  // Tallyrep.Txt, whose spelling stays while its content is replaced.
  ASSERT_EQ(Env::Default()->RenameFile("T:\\new.tmp", "T:\\TALLYREP.TXT"), platform::kDosOk);
  EXPECT_EQ(dir_.ReadFile("Tallyrep.Txt"), "new report");
  EXPECT_FALSE(fs::exists(dir_.Join("TALLYREP.TXT")));
  EXPECT_FALSE(fs::exists(dir_.Join("NEW.TMP")));

  // With no match for the target, the new name is stored upper case, so platter.txt becomes
  // PLATTER.TXT.
  dir_.WriteFile("NEW.TMP", "first of its name");
  ASSERT_EQ(Env::Default()->RenameFile("T:\\NEW.TMP", "T:\\platter.txt"), platform::kDosOk);
  EXPECT_EQ(dir_.ReadFile("PLATTER.TXT"), "first of its name");
}

TEST_F(RenameFileTest, NeverReplacesOrMovesWhatIsNotARegularFile) {
  dir_.WriteFile("NEW.TMP", "new report");
  dir_.WriteFile("ELSEWHERE", "kept");
  fs::create_symlink(dir_.Join("ELSEWHERE"), dir_.Join("LINKED.TXT"));
  fs::create_symlink(dir_.Join("NOWHERE"), dir_.Join("DANGLING.TXT"));
  fs::create_directory(dir_.Join("FOLDER.TXT"));
  // The host's own rename would replace a link without complaint, so the refusal has to come from
  // a look at the target first.
  for (const char* target : {"T:\\LINKED.TXT", "T:\\DANGLING.TXT", "T:\\FOLDER.TXT"}) {
    EXPECT_EQ(Env::Default()->RenameFile("T:\\NEW.TMP", target), platform::kDosAccessDenied)
        << target;
  }
  EXPECT_EQ(dir_.ReadFile("NEW.TMP"), "new report");
  // Writing through the link would change ELSEWHERE, replacing the link would remove it; the
  // checks here rule out both.
  EXPECT_EQ(dir_.ReadFile("ELSEWHERE"), "kept");
  EXPECT_TRUE(fs::is_symlink(dir_.Join("LINKED.TXT")));
  EXPECT_TRUE(fs::is_symlink(dir_.Join("DANGLING.TXT")));
  // A link as the file to move is refused as well: its target stays put.
  EXPECT_EQ(Env::Default()->RenameFile("T:\\LINKED.TXT", "T:\\MOVED.TXT"),
            platform::kDosAccessDenied);
  EXPECT_FALSE(fs::exists(dir_.Join("MOVED.TXT")));
}

TEST_F(RenameFileTest, NameExistsSeesLinksAsThemselves) {
  // Clears a mapping the tester's environment may hold, so that U: has no root in the last case.
  testing_support::ScopedVariable unmapped("DOSDRIVE_U", std::nullopt);
  dir_.WriteFile("Allfiles.Dat", "data");
  // Following this link fails on a missing directory, and following the next one never ends
  // because it points to itself. Both names are there all the same and must answer kDosOk.
  fs::create_symlink(dir_.Join("UNMOUNTED/ALLFILES.DAT"), dir_.Join("DANGLING.DAT"));
  fs::create_symlink(dir_.Join("LOOP.DAT"), dir_.Join("LOOP.DAT"));
  fs::create_directory(dir_.Join("FOLDER.DAT"));
  struct Case {
    const char* path;
    uint16_t expected;
  };
  // Only a missing last component gives kDosFileNotFound; a missing directory and an unmapped
  // drive both give kDosPathNotFound.
  for (const Case& c :
       {Case{"T:\\ALLFILES.DAT", platform::kDosOk}, Case{"T:\\DANGLING.DAT", platform::kDosOk},
        Case{"T:\\LOOP.DAT", platform::kDosOk}, Case{"T:\\FOLDER.DAT", platform::kDosOk},
        Case{"T:\\MISSING.DAT", platform::kDosFileNotFound},
        Case{"T:\\NODIR\\ALLFILES.DAT", platform::kDosPathNotFound},
        Case{"U:\\ALLFILES.DAT", platform::kDosPathNotFound}}) {
    EXPECT_EQ(Env::Default()->NameExists(c.path), c.expected) << c.path;
  }
}
