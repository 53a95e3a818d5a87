// DOS path texts resolved against a real directory tree: drive mapping,
// case-insensitive components, and the codes for what is missing.
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/env.h"
#include "tests/support/scoped_state.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::PathTarget;
using platform::ResolveDosPath;

// The tree every case runs on:
//   Data/Makewild.dat   Files/a.zip   BOTH/same.txt   BOTH/SAME.TXT
class DosPathTest : public ::testing::Test {
 protected:
  DosPathTest() {
    dir_.WriteFile("Data/Makewild.dat", "cfg");
    dir_.WriteFile("Files/a.zip", "zip");
    dir_.WriteFile("BOTH/same.txt", "lower");
    dir_.WriteFile("BOTH/SAME.TXT", "upper");
    // C: is the tree, D: its Data folder, E: has no mapping, F: an empty one.
    drives_ = [this](char letter) -> std::optional<std::string> {
      if (letter == 'C') return dir_.path();
      if (letter == 'D') return dir_.Join("Data") + "/";
      if (letter == 'F') return std::string();
      return std::nullopt;
    };
  }

  testing_support::TempDir dir_;
  platform::DriveRoots drives_;
};

struct PathCase {
  std::string dos_path;
  PathTarget target;
  uint16_t expected;
  std::string host_below_root;  // host path below the tree when resolved
};

TEST_F(DosPathTest, ResolvesAgainstTheTree) {
  const std::string root = dir_.path();
  // The same tree through a host path that carries DOS parts.
  const std::string mixed = root + "\\DATA\\MAKEWILD.DAT";
  const PathCase cases[] = {
      {"C:\\Data\\Makewild.dat", PathTarget::kExisting, platform::kDosOk, "/Data/Makewild.dat"},
      {"C:\\DATA\\MAKEWILD.DAT", PathTarget::kExisting, platform::kDosOk, "/Data/Makewild.dat"},
      {"c:\\data\\makewild.DAT", PathTarget::kExisting, platform::kDosOk, "/Data/Makewild.dat"},
      {"C:DATA\\MAKEWILD.DAT", PathTarget::kExisting, platform::kDosOk, "/Data/Makewild.dat"},
      {"C:\\\\DATA\\\\MAKEWILD.DAT", PathTarget::kExisting, platform::kDosOk, "/Data/Makewild.dat"},
      {"C:/files/A.ZIP", PathTarget::kExisting, platform::kDosOk, "/Files/a.zip"},
      {"D:\\MAKEWILD.DAT", PathTarget::kExisting, platform::kDosOk, "/Data/Makewild.dat"},
      {"C:\\DATA\\.\\..\\FILES\\A.ZIP", PathTarget::kExisting, platform::kDosOk,
       "/Data/./../Files/a.zip"},
      {mixed, PathTarget::kExisting, platform::kDosOk, "/Data/Makewild.dat"},
      // An exact name wins over a case-insensitive one.
      {"C:\\BOTH\\same.txt", PathTarget::kExisting, platform::kDosOk, "/BOTH/same.txt"},
      {"C:\\both\\SAME.TXT", PathTarget::kExisting, platform::kDosOk, "/BOTH/SAME.TXT"},
      // Directories.
      {"C:\\DATA\\", PathTarget::kExisting, platform::kDosOk, "/Data"},
      {"C:\\", PathTarget::kExisting, platform::kDosOk, ""},
      {"C:", PathTarget::kExisting, platform::kDosOk, ""},
      // What is missing.
      {"C:\\DATA\\MISSING.DAT", PathTarget::kExisting, platform::kDosFileNotFound, ""},
      {"C:\\NODIR\\MAKEWILD.DAT", PathTarget::kExisting, platform::kDosPathNotFound, ""},
      {"C:\\DATA\\MAKEWILD.DAT\\X", PathTarget::kExisting, platform::kDosPathNotFound, ""},
      {"C:\\NODIR\\", PathTarget::kExisting, platform::kDosPathNotFound, ""},
      {"C:\\DATA\\MAKEWILD.DAT\\", PathTarget::kExisting, platform::kDosPathNotFound, ""},
      {"E:\\MAKEWILD.DAT", PathTarget::kExisting, platform::kDosPathNotFound, ""},
      {"F:\\MAKEWILD.DAT", PathTarget::kExisting, platform::kDosPathNotFound, ""},
      {"", PathTarget::kExisting, platform::kDosFileNotFound, ""},
      {std::string("C:\\DATA\0X", 9), PathTarget::kExisting, platform::kDosPathNotFound, ""},
      // Creating: a new name is stored upper case, an existing match is reused.
      {"C:\\data\\new.txt", PathTarget::kMayBeNew, platform::kDosOk, "/Data/NEW.TXT"},
      {"C:\\data\\makewild.DAT", PathTarget::kMayBeNew, platform::kDosOk, "/Data/Makewild.dat"},
      {"C:\\NODIR\\NEW.TXT", PathTarget::kMayBeNew, platform::kDosPathNotFound, ""},
      {"C:\\DATA\\NEWDIR\\", PathTarget::kMayBeNew, platform::kDosPathNotFound, ""},
      {"E:\\NEW.TXT", PathTarget::kMayBeNew, platform::kDosPathNotFound, ""},
  };
  for (const PathCase& c : cases) {
    std::string host = "untouched";
    uint16_t status = ResolveDosPath(c.dos_path, c.target, drives_, &host);
    EXPECT_EQ(status, c.expected) << c.dos_path;
    if (c.expected != platform::kDosOk) {
      EXPECT_EQ(host, "untouched") << c.dos_path;
    } else if (c.host_below_root.empty()) {
      EXPECT_TRUE(std::filesystem::equivalent(host, root)) << c.dos_path << " -> " << host;
    } else {
      EXPECT_EQ(host, root + c.host_below_root) << c.dos_path;
    }
  }
}

// A DOS name (code page 437) matches a Linux name by the name's code page
// 437 form: a UTF-8 name by its characters, a name that is not UTF-8 by its
// bytes; DOS upper-casing of the accented letters applies ("ä" 84h and "Ä"
// 8Eh are one letter). The names are the record names "ÄPFEL.TXT" and
// "ÜBER.TXT" (9Ah).
TEST_F(DosPathTest, NamesOutsideAsciiMatchByTheirCodePage437Form) {
  dir_.WriteFile("INTL/\xC3\x84pfel.txt", "UTF-8 name");  // Äpfel.txt
  dir_.WriteFile(
      "INTL/\x9A"
      "BER.TXT",
      "raw name");                                                      // code page 437 bytes
  dir_.WriteFile("INTL/caf\xC3\xA9/menu.txt", "in a UTF-8 directory");  // café
  dir_.WriteFile("INTL/\xE2\x82\xAC.TXT", "euro");                      // no code page 437 form
  const std::string root = dir_.path();
  const PathCase cases[] = {
      {"C:\\INTL\\\x8EPFEL.TXT", PathTarget::kExisting, platform::kDosOk, "/INTL/\xC3\x84pfel.txt"},
      {"C:\\intl\\\x84pfel.txt", PathTarget::kExisting, platform::kDosOk, "/INTL/\xC3\x84pfel.txt"},
      {"C:\\INTL\\\x9A"
       "BER.TXT",
       PathTarget::kExisting, platform::kDosOk,
       "/INTL/\x9A"
       "BER.TXT"},
      {"C:\\INTL\\\x81"
       "ber.txt",
       PathTarget::kExisting, platform::kDosOk,
       "/INTL/\x9A"
       "BER.TXT"},
      {"C:\\INTL\\CAF\x82\\MENU.TXT", PathTarget::kExisting, platform::kDosOk,
       "/INTL/caf\xC3\xA9/menu.txt"},
      // The preset upper-cases "é" (82h) to "E", as DOS does.
      {"C:\\INTL\\CAFE\\MENU.TXT", PathTarget::kExisting, platform::kDosOk,
       "/INTL/caf\xC3\xA9/menu.txt"},
      // The UTF-8 bytes of a name are not its code page 437 form.
      {"C:\\INTL\\\xC3\x84PFEL.TXT", PathTarget::kExisting, platform::kDosFileNotFound, ""},
      {"C:\\INTL\\APFEL.TXT", PathTarget::kExisting, platform::kDosFileNotFound, ""},
      // A name without a code page 437 form is matched by its bytes only.
      {"C:\\INTL\\\xE2\x82\xAC.TXT", PathTarget::kExisting, platform::kDosOk,
       "/INTL/\xE2\x82\xAC.TXT"},
      {"C:\\INTL\\\xE2\x82\xAC.txt", PathTarget::kExisting, platform::kDosOk,
       "/INTL/\xE2\x82\xAC.TXT"},
  };
  for (const PathCase& c : cases) {
    std::string host;
    EXPECT_EQ(ResolveDosPath(c.dos_path, c.target, drives_, &host), c.expected) << c.dos_path;
    if (c.expected == platform::kDosOk) {
      EXPECT_EQ(host, root + c.host_below_root) << c.dos_path;
    }
  }
}

TEST_F(DosPathTest, LeadingBackslashStartsAtTheHostRoot) {
  std::string dos = dir_.Join("DATA/MAKEWILD.DAT");
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  std::string host;
  ASSERT_EQ(ResolveDosPath(dos, PathTarget::kExisting, drives_, &host), platform::kDosOk);
  EXPECT_EQ(host, dir_.Join("Data/Makewild.dat"));
}

TEST_F(DosPathTest, PathWithoutDriveIsRelativeToTheCurrentDirectory) {
  testing_support::ScopedCurrentDirectory here(dir_.path());
  const PathCase cases[] = {
      {"DATA\\MAKEWILD.DAT", PathTarget::kExisting, platform::kDosOk, "Data/Makewild.dat"},
      {"files\\A.ZIP", PathTarget::kExisting, platform::kDosOk, "Files/a.zip"},
      {".\\FILES\\A.ZIP", PathTarget::kExisting, platform::kDosOk, "./Files/a.zip"},
      {"report.txt", PathTarget::kMayBeNew, platform::kDosOk, "REPORT.TXT"},
      {"MISSING.DAT", PathTarget::kExisting, platform::kDosFileNotFound, ""},
      {"NODIR\\A.ZIP", PathTarget::kExisting, platform::kDosPathNotFound, ""},
  };
  for (const PathCase& c : cases) {
    std::string host;
    EXPECT_EQ(ResolveDosPath(c.dos_path, c.target, drives_, &host), c.expected) << c.dos_path;
    if (c.expected == platform::kDosOk) {
      EXPECT_EQ(host, c.host_below_root) << c.dos_path;
    }
  }
}

TEST_F(DosPathTest, CaseInsensitiveMatchTakesTheFirstEntryInDirectoryOrder) {
  dir_.WriteFile("MIX/Name.Txt", "a");
  dir_.WriteFile("MIX/NAME.txt", "b");
  std::string first_in_order;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Join("MIX"))) {
    first_in_order = entry.path().filename().string();
    break;
  }
  std::string host;
  ASSERT_EQ(ResolveDosPath("C:\\MIX\\NAME.TXT", PathTarget::kExisting, drives_, &host),
            platform::kDosOk);
  EXPECT_EQ(host, dir_.Join("MIX/" + first_in_order));
}

// The kind the resolver reports saves its callers a second look, so it
// may only claim what its lstat saw of the last component itself: a link
// (to a file, a pipe or nothing) or a name found by a scan stays unknown.
TEST_F(DosPathTest, ReportsTheKindOnlyOfWhatItSawItself) {
  std::filesystem::create_symlink(dir_.Join("Files/a.zip"), dir_.Join("Files/link.zip"));
  std::filesystem::create_symlink(dir_.Join("Files"), dir_.Join("LinkDir"));
  using platform::ResolvedKind;
  const struct {
    const char* dos_path;
    PathTarget target;
    ResolvedKind kind;
  } cases[] = {
      {"C:\\Files\\a.zip", PathTarget::kExisting, ResolvedKind::kRegularFile},
      {"C:\\Files\\..\\Files\\a.zip", PathTarget::kExisting, ResolvedKind::kRegularFile},
      {"C:\\Files", PathTarget::kExisting, ResolvedKind::kDirectory},
      {"C:\\Files\\", PathTarget::kExisting, ResolvedKind::kUnknown},
      {"C:\\Files\\link.zip", PathTarget::kExisting, ResolvedKind::kUnknown},
      {"C:\\LinkDir", PathTarget::kExisting, ResolvedKind::kUnknown},
      {"C:\\LinkDir\\a.zip", PathTarget::kExisting, ResolvedKind::kRegularFile},
      {"C:\\FILES\\A.ZIP", PathTarget::kExisting, ResolvedKind::kUnknown},
      {"C:\\Files\\new.zip", PathTarget::kMayBeNew, ResolvedKind::kUnknown},
  };
  for (const auto& c : cases) {
    std::string host;
    ResolvedKind kind = ResolvedKind::kDirectory;
    ASSERT_EQ(ResolveDosPath(c.dos_path, c.target, drives_, &host, &kind), platform::kDosOk)
        << c.dos_path;
    EXPECT_EQ(kind, c.kind) << c.dos_path;
  }
}

// The environment's own mapping, DOSDRIVE_X, through the default Env.
TEST_F(DosPathTest, DefaultEnvMapsDrivesThroughTheEnvironment) {
  testing_support::ScopedVariable mapped("DOSDRIVE_Q", dir_.path());
  testing_support::ScopedVariable unmapped("DOSDRIVE_R", std::nullopt);
  platform::Env* env = platform::Env::Default();

  std::unique_ptr<platform::File> file;
  ASSERT_EQ(env->OpenFile("q:\\data\\makewild.dat", platform::OpenAccess::kReadOnly, &file),
            platform::kDosOk);
  char buffer[8];
  std::size_t done = 0;
  ASSERT_EQ(file->ReadAt(0, buffer, sizeof buffer, &done), platform::kDosOk);
  EXPECT_EQ(std::string(buffer, done), "cfg");

  EXPECT_EQ(env->OpenFile("R:\\DATA\\MAKEWILD.DAT", platform::OpenAccess::kReadOnly, &file),
            platform::kDosPathNotFound);
  std::string host;
  ASSERT_EQ(env->HostPath("Q:\\DATA\\NEW.TXT", &host), platform::kDosOk);
  EXPECT_EQ(host, dir_.Join("Data/NEW.TXT"));
}

}  // namespace
