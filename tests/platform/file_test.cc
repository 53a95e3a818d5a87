// Handles over real files: positioned transfers, size, truncation, commit,
// and the DOS codes of failing opens and of closed or read-only handles.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/env.h"
#include "tests/support/scoped_state.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::Env;
using platform::File;
using platform::OpenAccess;

class FileTest : public ::testing::Test {
 protected:
  FileTest() : drive_("DOSDRIVE_T", dir_.path()) {}

  // Returns null when the open fails, after recording the failure with its path. Callers therefore
  // check the handle with ASSERT_NE before using it.
  std::unique_ptr<File> Open(const std::string& dos_path, OpenAccess access) {
    std::unique_ptr<File> file;
    EXPECT_EQ(env_->OpenFile(dos_path, access, &file), platform::kDosOk) << dos_path;
    return file;
  }

  // Declared before drive_, whose constructor reads dir_.path(); the mapping is also undone before
  // the directory goes away.
  testing_support::TempDir dir_;
  testing_support::ScopedVariable drive_;
  Env* env_ = Env::Default();
};

TEST_F(FileTest, WritesReadsAndMeasuresAtPositions) {
  dir_.WriteFile("DATA.BIN", "0123456789");
  auto file = Open("T:\\DATA.BIN", OpenAccess::kReadWrite);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Name(), "T:\\DATA.BIN");

  // 99 is a count that none of these calls can give, so a call that forgets to set done is
  // noticed.
  std::size_t done = 99;
  ASSERT_EQ(file->WriteAt(4, "abc", 3, &done), platform::kDosOk);
  EXPECT_EQ(done, 3u);
  // Writing past the end extends the file; the gap reads as zeros.
  ASSERT_EQ(file->WriteAt(12, "Z", 1, &done), platform::kDosOk);
  uint64_t size = 0;
  ASSERT_EQ(file->Size(&size), platform::kDosOk);
  EXPECT_EQ(size, 13u);

  char buffer[16] = {};
  // After the first write the file holds "0123abc789", so six bytes from offset 2 are "23abc7".
  // Positions are passed with each call, so the earlier writes have no effect on where this read
  // starts.
  ASSERT_EQ(file->ReadAt(2, buffer, 6, &done), platform::kDosOk);
  EXPECT_EQ(std::string(buffer, done), "23abc7");
  EXPECT_EQ(file->Sync(), platform::kDosOk);
  // The length is given because the text holds two zero bytes, at offsets 10 and 11, where a plain
  // C string would end.
  EXPECT_EQ(dir_.ReadFile("DATA.BIN"), std::string("0123abc789\0\0Z", 13));
}

// Both reads: ReadAt, and ReadOnce, whose one call of the system tells the
// file's end by what came back.
TEST_F(FileTest, ReadAtTheEndIsShortNotAFailure) {
  dir_.WriteFile("DATA.BIN", "12345");
  auto file = Open("T:\\DATA.BIN", OpenAccess::kReadOnly);
  ASSERT_NE(file, nullptr);
  using Read = uint16_t (File::*)(uint64_t, void*, std::size_t, std::size_t*);
  // ReadAt and ReadOnce share one signature, so a member pointer can run the same checks on both.
  for (Read read : {Read{&File::ReadAt}, Read{&File::ReadOnce}}) {
    char buffer[8] = {};
    std::size_t done = 99;
    // From offset 3 only two of the five bytes remain. The read succeeds with done at 2, so a
    // caller must look at done and not expect an error at the end.
    ASSERT_EQ((file.get()->*read)(3, buffer, sizeof buffer, &done), platform::kDosOk);
    EXPECT_EQ(std::string(buffer, done), "45");
    ASSERT_EQ((file.get()->*read)(0, buffer, 5, &done), platform::kDosOk);
    EXPECT_EQ(std::string(buffer, done), "12345");
    ASSERT_EQ((file.get()->*read)(0, buffer, 6, &done), platform::kDosOk);
    EXPECT_EQ(std::string(buffer, done), "12345") << "one byte past the end";
    // Exactly at the end, and far beyond it below, a read still succeeds with zero bytes.
    ASSERT_EQ((file.get()->*read)(5, buffer, sizeof buffer, &done), platform::kDosOk);
    EXPECT_EQ(done, 0u);
    ASSERT_EQ((file.get()->*read)(1000, buffer, sizeof buffer, &done), platform::kDosOk);
    EXPECT_EQ(done, 0u);
  }
}

TEST_F(FileTest, TruncateShortensAndExtends) {
  dir_.WriteFile("DATA.BIN", "0123456789");
  auto file = Open("T:\\DATA.BIN", OpenAccess::kReadWrite);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Truncate(4), platform::kDosOk);
  uint64_t size = 0;
  ASSERT_EQ(file->Size(&size), platform::kDosOk);
  EXPECT_EQ(size, 4u);
  // Growing from 4 to 6 fills with zeros; the old bytes "45" do not come back. The file is read
  // while the handle is still open, so the change must reach it without a Sync or Close.
  ASSERT_EQ(file->Truncate(6), platform::kDosOk);
  EXPECT_EQ(dir_.ReadFile("DATA.BIN"), std::string("0123\0\0", 6));
}

TEST_F(FileTest, ReadOnlyHandleRefusesChanges) {
  dir_.WriteFile("DATA.BIN", "0123");
  auto file = Open("T:\\DATA.BIN", OpenAccess::kReadOnly);
  ASSERT_NE(file, nullptr);
  std::size_t done = 99;
  // POSIX reports a write to a read-only descriptor with the same EBADF as one to a closed
  // descriptor. The two must stay distinct here: this is access denied, while a closed handle
  // gives kDosInvalidHandle.
  EXPECT_EQ(file->WriteAt(0, "x", 1, &done), platform::kDosAccessDenied);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(file->Truncate(0), platform::kDosAccessDenied);
  EXPECT_EQ(dir_.ReadFile("DATA.BIN"), "0123");
}

TEST_F(FileTest, ClosedHandleAnswersInvalidHandle) {
  dir_.WriteFile("DATA.BIN", "0123");
  auto file = Open("T:\\DATA.BIN", OpenAccess::kReadWrite);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Close(), platform::kDosOk);

  char buffer[4];
  std::size_t done = 99;
  uint64_t size = 99;
  EXPECT_EQ(file->ReadAt(0, buffer, 4, &done), platform::kDosInvalidHandle);
  EXPECT_EQ(done, 0u);
  // Set back to 99 so that ReadOnce has to clear the count itself and cannot pass on the zero left
  // by ReadAt.
  done = 99;
  EXPECT_EQ(file->ReadOnce(0, buffer, 4, &done), platform::kDosInvalidHandle);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(file->WriteAt(0, "x", 1, &done), platform::kDosInvalidHandle);
  EXPECT_EQ(file->Size(&size), platform::kDosInvalidHandle);
  EXPECT_EQ(file->Truncate(0), platform::kDosInvalidHandle);
  EXPECT_EQ(file->Sync(), platform::kDosInvalidHandle);
  EXPECT_EQ(file->Lock(0, 1), platform::kDosInvalidHandle);
  EXPECT_EQ(file->Unlock(0, 1), platform::kDosInvalidHandle);
  // A second Close is answered with an error like any other call on a closed handle. The object
  // itself stays valid and may still be asked.
  EXPECT_EQ(file->Close(), platform::kDosInvalidHandle);
}

struct OpenFailure {
  const char* dos_path;
  OpenAccess access;
  uint16_t expected;
};

// The codes depend on which part of the path fails. A missing last name is file not found; a
// missing directory, a file used as a directory or an unmapped drive is path not found. A
// directory is refused even for reading, although POSIX would let it be opened that way.
TEST_F(FileTest, FailingOpensGiveTheirDosCodes) {
  dir_.WriteFile("AREA/FILE.TXT", "x");
  std::filesystem::create_directory(dir_.Join("EMPTY"));
  testing_support::ScopedVariable unmapped("DOSDRIVE_U", std::nullopt);
  const OpenFailure cases[] = {
      {"T:\\AREA\\MISSING.TXT", OpenAccess::kReadOnly, platform::kDosFileNotFound},
      {"T:\\NODIR\\FILE.TXT", OpenAccess::kReadOnly, platform::kDosPathNotFound},
      {"T:\\AREA\\FILE.TXT\\X", OpenAccess::kReadOnly, platform::kDosPathNotFound},
      {"U:\\AREA\\FILE.TXT", OpenAccess::kReadOnly, platform::kDosPathNotFound},
      {"T:\\EMPTY", OpenAccess::kReadOnly, platform::kDosAccessDenied},
      {"T:\\EMPTY", OpenAccess::kReadWrite, platform::kDosAccessDenied},
      {"T:\\AREA\\", OpenAccess::kReadOnly, platform::kDosAccessDenied},
      {"", OpenAccess::kReadOnly, platform::kDosFileNotFound},
  };
  for (const OpenFailure& c : cases) {
    std::unique_ptr<File> file;
    EXPECT_EQ(Env::Default()->OpenFile(c.dos_path, c.access, &file), c.expected) << c.dos_path;
    // A failed open must leave the caller's pointer null, so no half-made handle gets out.
    EXPECT_EQ(file, nullptr) << c.dos_path;
  }
}

TEST_F(FileTest, OpenFollowsSymbolicLinks) {
  dir_.WriteFile("real/Target.Dat", "through the link");
  // The link is named "Linked" and the file "Target.Dat", while the open asks for both in
  // capitals. The search that ignores case must therefore work on the link's own name and again
  // inside the directory it points to.
  std::filesystem::create_directory_symlink(dir_.Join("real"), dir_.Join("Linked"));
  auto file = Open("T:\\LINKED\\TARGET.DAT", OpenAccess::kReadOnly);
  ASSERT_NE(file, nullptr);
  char buffer[32];
  std::size_t done = 0;
  ASSERT_EQ(file->ReadAt(0, buffer, sizeof buffer, &done), platform::kDosOk);
  EXPECT_EQ(std::string(buffer, done), "through the link");
}

// A plain POSIX open of a FIFO for reading blocks until some process opens it for writing. No
// writer ever comes here, so a mistake would show up as a hanging test and not as a wrong code.
TEST_F(FileTest, PipeIsRefusedWithoutWaitingForAWriter) {
  std::string fifo = dir_.Join("PIPE");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink(fifo, dir_.Join("LINK"));
  std::unique_ptr<File> file;
  EXPECT_EQ(env_->OpenFile("T:\\PIPE", OpenAccess::kReadOnly, &file), platform::kDosAccessDenied);
  EXPECT_EQ(env_->OpenFile("T:\\LINK", OpenAccess::kReadOnly, &file), platform::kDosAccessDenied);
  // Starting with all bits set proves that the call clears them. Through the link, the pipe counts
  // as neither a file nor a directory, yet the query itself succeeds.
  uint8_t attributes = 0xFF;
  EXPECT_EQ(env_->FileAttributes("T:\\LINK", &attributes), platform::kDosOk);
  EXPECT_EQ(attributes & (platform::kAttrArchive | platform::kAttrDirectory), 0);
}

TEST_F(FileTest, PermissionRefusalIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  dir_.WriteFile("LOCKED.DAT", "x");
  std::filesystem::permissions(dir_.Join("LOCKED.DAT"), std::filesystem::perms::owner_read);
  std::unique_ptr<File> file;
  // The refusal depends on the access asked for: the same file opens read-only below.
  EXPECT_EQ(env_->OpenFile("T:\\LOCKED.DAT", OpenAccess::kReadWrite, &file),
            platform::kDosAccessDenied);
  EXPECT_EQ(env_->OpenFile("T:\\LOCKED.DAT", OpenAccess::kReadOnly, &file), platform::kDosOk);
}

TEST_F(FileTest, DeleteRemovesFilesOnly) {
  dir_.WriteFile("AREA/Old.Txt", "x");
  EXPECT_EQ(env_->DeleteFile("T:\\AREA\\OLD.TXT"), platform::kDosOk);
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("AREA/Old.Txt")));
  EXPECT_EQ(env_->DeleteFile("T:\\AREA\\OLD.TXT"), platform::kDosFileNotFound);
  EXPECT_EQ(env_->DeleteFile("T:\\NODIR\\OLD.TXT"), platform::kDosPathNotFound);
  // A directory is refused with access denied and stays where it is; DeleteFile does not remove
  // directories, whatever they hold.
  EXPECT_EQ(env_->DeleteFile("T:\\AREA"), platform::kDosAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.Join("AREA")));
}

TEST_F(FileTest, RenamePutsTheNewFileInTheOldOnesPlace) {
  dir_.WriteFile("AREA/Words.Qx", "old");
  dir_.WriteFile("AREA/WORDS.NEW", "new");
  // DOS itself refuses to rename onto an existing name; this call replaces the target. WORDS.QX is
  // matched to the existing Words.Qx, so no second file differing only in case appears beside it.
  EXPECT_EQ(env_->RenameFile("T:\\AREA\\words.new", "T:\\AREA\\WORDS.QX"), platform::kDosOk);
  // The existing name (in its own case) now holds the new content.
  EXPECT_EQ(dir_.ReadFile("AREA/Words.Qx"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("AREA/WORDS.NEW")));
  EXPECT_EQ(env_->RenameFile("T:\\AREA\\WORDS.NEW", "T:\\AREA\\X"), platform::kDosFileNotFound);
}

TEST_F(FileTest, AttributesTellFilesFromDirectories) {
  dir_.WriteFile("AREA/FILE.TXT", "x");
  uint8_t attributes = 0;
  ASSERT_EQ(env_->FileAttributes("T:\\AREA\\file.txt", &attributes), platform::kDosOk);
  // Compared for equality and not by mask, so a writable file must carry the archive bit and
  // nothing else.
  EXPECT_EQ(attributes, platform::kAttrArchive);
  ASSERT_EQ(env_->FileAttributes("T:\\area", &attributes), platform::kDosOk);
  EXPECT_EQ(attributes, platform::kAttrDirectory);
  // The root of the drive has no name of its own to look up but still answers as a directory.
  ASSERT_EQ(env_->FileAttributes("T:\\", &attributes), platform::kDosOk);
  EXPECT_EQ(attributes, platform::kAttrDirectory);
  EXPECT_EQ(env_->FileAttributes("T:\\AREA\\NONE.TXT", &attributes), platform::kDosFileNotFound);
  EXPECT_EQ(env_->FileAttributes("T:\\NONE\\NONE.TXT", &attributes), platform::kDosPathNotFound);
}

TEST_F(FileTest, AttributesMarkFilesWeCannotWrite) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  dir_.WriteFile("RO.TXT", "x");
  std::filesystem::permissions(dir_.Join("RO.TXT"), std::filesystem::perms::owner_read);
  uint8_t attributes = 0;
  ASSERT_EQ(env_->FileAttributes("T:\\RO.TXT", &attributes), platform::kDosOk);
  // The read-only bit is added to the archive bit and does not replace it.
  EXPECT_EQ(attributes, platform::kAttrArchive | platform::kAttrReadOnly);
}

}  // namespace
