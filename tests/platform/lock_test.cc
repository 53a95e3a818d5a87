// Byte-range locks: exclusive per handle, never waiting, between handles of
// one process and between processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/env.h"
#include "tests/support/scoped_state.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::Env;
using platform::File;
using platform::OpenAccess;

class LockTest : public ::testing::Test {
 protected:
  LockTest() : drive_("DOSDRIVE_T", dir_.path()) { dir_.WriteFile("SHARED.DIA", "0123456789"); }

  std::unique_ptr<File> OpenShared() {
    std::unique_ptr<File> file;
    EXPECT_EQ(Env::Default()->OpenFile("T:\\SHARED.DIA", OpenAccess::kReadWrite, &file),
              platform::kDosOk);
    return file;
  }

  // Tries the lock on a handle of its own in a child process and returns the
  // DOS code it answered (255 when the child did not end normally).
  int InChild(uint64_t offset, uint64_t length) {
    pid_t pid = fork();
    if (pid == 0) {
      std::unique_ptr<File> mine;
      uint16_t status = Env::Default()->OpenFile("T:\\SHARED.DIA", OpenAccess::kReadWrite, &mine);
      if (status == platform::kDosOk) status = mine->Lock(offset, length);
      _exit(status);
    }
    int wait_status = 0;
    if (pid < 0 || waitpid(pid, &wait_status, 0) != pid || !WIFEXITED(wait_status)) return 255;
    return WEXITSTATUS(wait_status);
  }

  testing_support::TempDir dir_;
  testing_support::ScopedVariable drive_;
};

struct RangeCase {
  uint64_t offset;
  uint64_t length;
  uint16_t expected;  // for a second handle while [3, 3 + 4) is held
};

const RangeCase kAgainstHeld[] = {
    {3, 4, platform::kDosLockViolation},    // the same range
    {0, 4, platform::kDosLockViolation},    // overlaps the first byte
    {6, 10, platform::kDosLockViolation},   // overlaps the last byte
    {4, 1, platform::kDosLockViolation},    // inside
    {0, 100, platform::kDosLockViolation},  // around
    {0, 3, platform::kDosOk},               // ends just before
    {7, 5, platform::kDosOk},               // starts just after
    {200, 1, platform::kDosOk},             // beyond the end of the file
};

TEST_F(LockTest, SecondHandleInOneProcessIsExcludedFromOverlappingRanges) {
  auto first = OpenShared();
  auto second = OpenShared();
  ASSERT_EQ(first->Lock(3, 4), platform::kDosOk);
  for (const RangeCase& c : kAgainstHeld) {
    uint16_t status = second->Lock(c.offset, c.length);
    EXPECT_EQ(status, c.expected) << c.offset << "+" << c.length;
    if (status == platform::kDosOk) {
      EXPECT_EQ(second->Unlock(c.offset, c.length), platform::kDosOk);
    }
  }
}

TEST_F(LockTest, OtherProcessIsExcludedFromOverlappingRanges) {
  auto holder = OpenShared();
  ASSERT_EQ(holder->Lock(3, 4), platform::kDosOk);
  for (const RangeCase& c : kAgainstHeld) {
    EXPECT_EQ(InChild(c.offset, c.length), c.expected) << c.offset << "+" << c.length;
  }
  ASSERT_EQ(holder->Unlock(3, 4), platform::kDosOk);
  EXPECT_EQ(InChild(3, 4), platform::kDosOk);
}

TEST_F(LockTest, UnlockThenRelock) {
  auto first = OpenShared();
  auto second = OpenShared();
  ASSERT_EQ(first->Lock(0, 10), platform::kDosOk);
  ASSERT_EQ(second->Lock(0, 10), platform::kDosLockViolation);
  ASSERT_EQ(first->Unlock(0, 10), platform::kDosOk);
  ASSERT_EQ(second->Lock(0, 10), platform::kDosOk);
  EXPECT_EQ(first->Lock(0, 10), platform::kDosLockViolation);
  ASSERT_EQ(second->Unlock(0, 10), platform::kDosOk);
  EXPECT_EQ(first->Lock(0, 10), platform::kDosOk);
}

TEST_F(LockTest, ClosingReleasesOnlyThatHandlesLocks) {
  auto first = OpenShared();
  auto second = OpenShared();
  auto third = OpenShared();
  ASSERT_EQ(first->Lock(0, 1), platform::kDosOk);
  ASSERT_EQ(second->Lock(5, 1), platform::kDosOk);
  ASSERT_EQ(second->Close(), platform::kDosOk);
  EXPECT_EQ(third->Lock(5, 1), platform::kDosOk);
  EXPECT_EQ(third->Lock(0, 1), platform::kDosLockViolation);
  first.reset();  // the destructor closes the handle
  EXPECT_EQ(third->Lock(0, 1), platform::kDosOk);
}

// DOS keeps a handle's own locks apart; POSIX would merge and split them.
TEST_F(LockTest, OwnLocksFollowDosRules) {
  auto file = OpenShared();
  ASSERT_EQ(file->Lock(2, 4), platform::kDosOk);
  EXPECT_EQ(file->Lock(2, 4), platform::kDosLockViolation);
  EXPECT_EQ(file->Lock(5, 2), platform::kDosLockViolation);
  EXPECT_EQ(file->Unlock(2, 2), platform::kDosLockViolation);  // not the range locked
  EXPECT_EQ(file->Unlock(8, 1), platform::kDosLockViolation);  // never locked
  ASSERT_EQ(file->Lock(6, 2), platform::kDosOk);               // adjacent is separate
  ASSERT_EQ(file->Unlock(2, 4), platform::kDosOk);
  EXPECT_EQ(file->Unlock(2, 4), platform::kDosLockViolation);
  // The adjacent lock survived the unlock of its neighbour.
  auto other = OpenShared();
  EXPECT_EQ(other->Lock(6, 1), platform::kDosLockViolation);
  EXPECT_EQ(other->Lock(2, 4), platform::kDosOk);
}

TEST_F(LockTest, EmptyRangeHoldsNothing) {
  auto file = OpenShared();
  auto other = OpenShared();
  EXPECT_EQ(file->Lock(0, 0), platform::kDosOk);
  EXPECT_EQ(other->Lock(0, 100), platform::kDosOk);
  EXPECT_EQ(file->Unlock(0, 0), platform::kDosOk);
}

// A read-only handle locks too (a station that opens a table read-only takes
// its open lock); its lock and a read/write handle's exclude each other.
TEST_F(LockTest, ReadOnlyHandleLocksAgainstReadWriteHandles) {
  auto open_read_only = [] {
    std::unique_ptr<File> file;
    EXPECT_EQ(Env::Default()->OpenFile("T:\\SHARED.DIA", OpenAccess::kReadOnly, &file),
              platform::kDosOk);
    return file;
  };
  auto reader = open_read_only();
  auto writer = OpenShared();
  ASSERT_EQ(reader->Lock(3, 4), platform::kDosOk);
  EXPECT_EQ(writer->Lock(6, 10), platform::kDosLockViolation);
  EXPECT_EQ(InChild(0, 4), platform::kDosLockViolation);
  EXPECT_EQ(reader->Lock(4, 1), platform::kDosLockViolation) << "overlaps its own lock";
  EXPECT_EQ(writer->Lock(7, 3), platform::kDosOk) << "next to it";
  ASSERT_EQ(reader->Unlock(3, 4), platform::kDosOk);
  EXPECT_EQ(writer->Lock(3, 4), platform::kDosOk);
  EXPECT_EQ(reader->Lock(3, 1), platform::kDosLockViolation) << "held by the writer";
  EXPECT_EQ(reader->Lock(0, 3), platform::kDosOk);
  reader->Close();
  EXPECT_EQ(writer->Lock(0, 3), platform::kDosOk) << "closing gave the lock back";
}

TEST_F(LockTest, LockedRangeCanStillBeRead) {
  auto holder = OpenShared();
  auto reader = OpenShared();
  ASSERT_EQ(holder->Lock(0, 10), platform::kDosOk);
  char buffer[4];
  std::size_t done = 0;
  ASSERT_EQ(reader->ReadAt(2, buffer, 4, &done), platform::kDosOk);
  EXPECT_EQ(std::string(buffer, done), "2345");
}

}  // namespace
