// Releasing locks: record locks at close, and what happens when a release
// fails (injected through the platform seam).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/locking_fixture.h"
#include "tests/support/fault_env.h"

namespace locking_testing {
namespace {

using namespace engine;
using testing_support::FaultEnv;
using testing_support::FaultOp;

TEST_F(LockingTest, RecordLockListKeepsItsBlocksCompact) {
  Create("T", 40, {{10, 0}});
  IsamTable* table = OpenStation(1);
  SharingState& net = *table->net;
  for (int32_t record = 1; record <= 6; ++record) ASSERT_TRUE(AddRecordLock(net, record));
  ASSERT_NE(net.record_locks.next, nullptr);
  EXPECT_EQ(net.record_locks.next->count, 2);
  EXPECT_TRUE(RecordLockHeld(table, 5));
  EXPECT_FALSE(RecordLockHeld(table, 7));

  // The last entry moves into the gap; an emptied last block goes.
  RemoveRecordLock(net, 2);
  EXPECT_EQ(net.record_locks.records[1], 6);
  RemoveRecordLock(net, 5);
  EXPECT_EQ(net.record_locks.next, nullptr);
  EXPECT_EQ(net.record_locks.count, 4);
  for (int32_t record : {1, 6, 3, 4}) EXPECT_TRUE(RecordLockHeld(table, record)) << record;
  EXPECT_FALSE(RecordLockHeld(table, 2));
  // None of them is locked in the file: close must not try to release them.
  for (int32_t record : {1, 6, 3, 4}) RemoveRecordLock(net, record);
  EXPECT_EQ(net.record_locks.count, 0);
}

TEST_F(LockingTest, CloseReleasesRecordLocksAndAFailedReleaseKeepsTheTableOpen) {
  Create("T", 40, {{10, 0}});
  FaultEnv faults;
  platform::SetCurrentEnv(&faults);
  IsamTable* table = OpenStation(1);
  IsamTable* other = OpenStation(2);
  // Record 3's first four bytes, locked by this station.
  ASSERT_EQ(table->data_file.handle->Lock(3 * 40, 4), 0);
  ASSERT_TRUE(AddRecordLock(*table->net, 3));
  ASSERT_NE(other->data_file.handle->Lock(3 * 40, 4), 0);

  const int rule = faults.AddFault({.op = FaultOp::kUnlock, .name_pattern = "*.DAT"});
  TableClose(&table);
  EXPECT_EQ(EngineError(), kErrCloseRecordLocks);
  ASSERT_NE(table, nullptr) << "the table stays open";
  EXPECT_EQ(faults.Injected(rule), 1u);

  TableClose(&table);
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(other->data_file.handle->Lock(3 * 40, 4), 0) << "the record lock is gone";
}

TEST_F(LockingTest, FailedLockReleasesAreReported) {
  Create("T", 40, {{10, 0}});
  FaultEnv faults;
  platform::SetCurrentEnv(&faults);
  IsamTable* table = OpenStation(1);
  ASSERT_NE(table, nullptr);

  // The temporary read lock of a read.
  faults.AddFault({.op = FaultOp::kUnlock, .name_pattern = "*.DIA"});
  KeyTotal(table, 1);
  EXPECT_EQ(EngineError(), kErrTempUnlockFailed);
  faults.ClearFaults();
  table->dialog_file.handle->Unlock(3 + 1, 1);  // what the failed release left

  // A table lock.
  TableReadLock(table);
  ASSERT_TRUE(EngineOk());
  faults.AddFault({.op = FaultOp::kUnlock, .name_pattern = "*.DIA"});
  TableUnlock(table);
  EXPECT_EQ(EngineError(), kErrUnlockFailed);
  EXPECT_FALSE(TableHasReadLock(table));
}

TEST_F(LockingTest, LockAttemptsAreRetriedAndAFailedOpenUnlockUndoesTheOpen) {
  Create("T", 40, {{10, 0}});
  FaultEnv faults;
  platform::SetCurrentEnv(&faults);
  IsamTable* table = OpenStation(1);
  ASSERT_NE(table, nullptr);
  // A refused attempt is tried again 64 ms later.
  const int refused = faults.AddFault({.op = FaultOp::kLock, .name_pattern = "*.DIA"});
  TableWriteLock(table);
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(faults.Injected(refused), 1u);
  EXPECT_GE(faults.Matched(refused), 2u);
  TableUnlock(table);
  TableClose(&table);

  faults.ClearFaults();
  faults.AddFault({.op = FaultOp::kUnlock, .name_pattern = "*.DIA"});
  engine::StationNumber = 2;
  TableOpen(&table, Name(), false, false, false, true);
  EXPECT_EQ(EngineError(), kErrOpenUnlockFailed);
  EXPECT_EQ(table, nullptr);
  EXPECT_TRUE(Engine().open_tables.empty());
}

// A shared open that fails after it created the dialog file leaves the file
// where it is: a station that opened it meanwhile would otherwise lock a
// file without a name while the next station creates and locks a new one.
// Only when the table itself is missing is the new file removed again.
TEST_F(LockingTest, AFailedSharedOpenKeepsTheDialogFileItCreated) {
  Create("T", 40, {{10, 0}});
  ASSERT_FALSE(std::filesystem::exists(dir_.Join("T.DIA")));
  FaultEnv faults;
  platform::SetCurrentEnv(&faults);
  faults.AddFault({.op = FaultOp::kLock, .name_pattern = "*.DIA", .sticky = true});
  engine::StationNumber = 1;
  IsamTable* table = nullptr;
  TableOpen(&table, Name(), false, false, false, true);
  EXPECT_EQ(EngineError(), kErrOpenLock);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(Bytes("T.DIA"), std::string(1, '\0'));

  // The next station opens that file and lays it out.
  faults.ClearFaults();
  table = OpenStation(2);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Bytes("T.DIA").size(), 254u);

  // Where there is no table at all, nothing is left behind.
  IsamTable* none = nullptr;
  TableOpen(&none, Name("NONE"), false, false, false, true);
  EXPECT_EQ(EngineError(), kErrDosFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("NONE.DIA")));
}

// Changes that cannot be written back when the write lock is released keep
// the lock: no other station reads a half-written table, and the next
// release writes them.
TEST_F(LockingTest, AFailedWriteBackKeepsTheWriteLockAndTheChanges) {
  Create("T", 40, {{10, 0}});
  FaultEnv faults;
  platform::SetCurrentEnv(&faults);
  IsamTable* writer = OpenStation(1);
  IsamTable* reader = OpenStation(2);
  TableWriteLock(writer);
  KeyInsert(writer, 1, 9, Key("KEPT"));
  ASSERT_TRUE(EngineOk());
  faults.AddFault({.op = FaultOp::kWrite, .name_pattern = "*.IX"});
  TableUnlock(writer);
  EXPECT_EQ(EngineError(), kErrUnlockFailed);
  EXPECT_TRUE(TableHasWriteLock(writer));
  int32_t record = 0;
  KeyLookup(reader, 1, &record, Key("KEPT"));
  EXPECT_EQ(EngineError(), kErrAutoRefresh) << "still locked out";

  TableUnlock(writer);
  ASSERT_TRUE(EngineOk()) << EngineError();
  KeyLookup(reader, 1, &record, Key("KEPT"));
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(record, 9);
}

// In save mode the shared layout is rewritten at every release (the journal
// took its place), so every other station rereads everything.
TEST_F(LockingTest, ASaveModeReleaseRepublishesEverything) {
  Create("T", 40, {{10, 0}});
  IsamTable* writer = OpenStation(1, /*save_mode=*/true);
  IsamTable* reader = OpenStation(2);
  EXPECT_EQ(KeyTotal(reader, 1), 0);
  TableWriteLock(writer);
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(Bytes("T.DIA").size(), 1u) << "the journal holds the file while the lock is held";
  KeyInsert(writer, 1, 4, Key("SAVED"));
  ASSERT_TRUE(EngineOk()) << EngineError();
  TableUnlock(writer);
  ASSERT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(Bytes("T.DIA").size(), 254u);
  EXPECT_EQ(DialogByte(3 + 2), 0x07);
  EXPECT_EQ(DialogByte(3 + 1), 0);
  EXPECT_EQ(KeyTotal(reader, 1), 1);
}

// Network mode 1 stands on the same byte-range locks with its own timing.
TEST_F(LockingTest, NetworkModeOneSharesTablesToo) {
  StartEngine(1);
  Create("T", 40, {{10, 0}});
  IsamTable* writer = OpenStation(1);
  IsamTable* reader = OpenStation(2);
  TableWriteLock(writer);
  ASSERT_TRUE(EngineOk());
  KeyInsert(writer, 1, 5, Key("ONE"));
  EXPECT_EQ(KeyTotal(reader, 1), 0);
  EXPECT_EQ(EngineError(), kErrAutoRefresh);
  TableUnlock(writer);
  EXPECT_EQ(KeyTotal(reader, 1), 1);
  EXPECT_TRUE(EngineOk());
}

}  // namespace
}  // namespace locking_testing
