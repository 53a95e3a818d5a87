// How a refresh reads the dialog file: one read that tells the file's size
// as well as the marker and the own slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/engine/locking_fixture.h"
#include "tests/support/fault_env.h"

namespace locking_testing {
namespace {

using namespace engine;
using testing_support::FaultEnv;
using testing_support::FaultOp;

// Station 2 adds a key to index 1 under the write lock: every other slot
// gets the index-1 and any-change bits.
constexpr uint8_t kKeyAddedBits = 0x06;

class RefreshReadTest : public LockingTest {
 protected:
  void SetUp() override {
    LockingTest::SetUp();
    Create("T", 40, {{10, 0}});
    platform::SetCurrentEnv(&faults_);
    reader_ = OpenStation(1);
    writer_ = OpenStation(2);
    ASSERT_NE(reader_, nullptr);
    ASSERT_NE(writer_, nullptr);
    ASSERT_EQ(KeyTotal(reader_, 1), 0);  // the reader's cache holds index 1
    // Every station has caught up with the opens.
    dir_.WriteFile("T.DIA", Bytes("T.DIA").substr(0, 3) + std::string(251, '\0'));
    TableWriteLock(writer_);
    KeyInsert(writer_, 1, 7, Key("NEW"));
    TableUnlock(writer_);
    ASSERT_TRUE(EngineOk()) << EngineError();
    ASSERT_EQ(DialogByte(3 + 1), kKeyAddedBits);
  }
  void TearDown() override {
    TableCloseAll();
    platform::SetCurrentEnv(nullptr);
    LockingTest::TearDown();
  }

  FaultEnv faults_;
  IsamTable* reader_ = nullptr;
  IsamTable* writer_ = nullptr;
};

TEST_F(RefreshReadTest, EveryLockReadsTheDialogFileOnceAndAsksNoSize) {
  struct Case {
    const char* what;
    void (*lock)(IsamTable* table);
  };
  const Case cases[] = {
      {"temporary read lock", [](IsamTable* t) { EXPECT_EQ(KeyTotal(t, 1), 1); }},
      {"read lock",
       [](IsamTable* t) {
         TableReadLock(t);
         TableUnlock(t);
       }},
      {"write lock",
       [](IsamTable* t) {
         TableWriteLock(t);
         TableUnlock(t);
       }},
  };
  for (const Case& c : cases) {
    const uint64_t reads = faults_.Calls(FaultOp::kRead, "*.DIA");
    const uint64_t sizes = faults_.Calls(FaultOp::kSize, "*.DIA");
    c.lock(reader_);
    EXPECT_TRUE(EngineOk()) << c.what << ": " << EngineError();
    EXPECT_EQ(faults_.Calls(FaultOp::kRead, "*.DIA") - reads, 1u) << c.what;
    EXPECT_EQ(faults_.Calls(FaultOp::kSize, "*.DIA") - sizes, 0u) << c.what;
  }
  EXPECT_EQ(DialogByte(3 + 1), 0) << "the slot was applied";
}

// A read that the system answers short does not make the layout a journal:
// the slot is applied and nothing is replayed (a replay would give station
// 3 every bit).
TEST_F(RefreshReadTest, AShortReadOfTheLayoutIsNotTakenForAJournal) {
  const int rule = faults_.AddFault({.op = FaultOp::kRead,
                                     .name_pattern = "*.DIA",
                                     .nth = 1,
                                     .error = platform::kDosOk,
                                     .bytes_before_failure = 3});
  EXPECT_EQ(KeyTotal(reader_, 1), 1);
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(faults_.Injected(rule), 1u);
  EXPECT_EQ(Bytes("T.DIA").size(), 254u);
  EXPECT_EQ(DialogByte(3 + 1), 0);
  EXPECT_EQ(DialogByte(3 + 3), kKeyAddedBits);
}

}  // namespace
}  // namespace locking_testing
