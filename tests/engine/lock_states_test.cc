// The failure column of the lock states (lock_protocol.h): a lock call that
// fails leaves the table in a known state, and that state matches the locks
// the dialog file really holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/engine/locking_fixture.h"
#include "tests/support/fault_env.h"
#include "tests/support/virtual_clock_env.h"

namespace locking_testing {
namespace {

using namespace engine;
using testing_support::FaultEnv;
using testing_support::FaultOp;
using testing_support::FaultRule;
using testing_support::VirtualClockEnv;

struct FailedCall {
  std::string name;
  TableLock from;
  std::function<void(IsamTable*)> call;
  FaultRule fault;
  uint16_t error;
  TableLock after;
  // Another station's write lock is refused afterwards: a lock is held, by
  // the state or left behind by a failed unlock.
  bool others_locked_out;
};

FaultRule Refused(FaultOp op, const char* pattern = "*.DIA", bool sticky = false) {
  return {.op = op, .name_pattern = pattern, .sticky = sticky};
}

TEST_F(LockingTest, AFailedLockCallLeavesTheStateOfItsFailureColumn) {
  const FaultRule lock_times_out = Refused(FaultOp::kLock, "*.DIA", /*sticky=*/true);
  const FaultRule unlock_fails = Refused(FaultOp::kUnlock);
  const FailedCall cases[] = {
      {"none, write lock times out", TableLock::kNone, TableWriteLock, lock_times_out,
       kErrWriteLockTimeout, TableLock::kNone, false},
      // The read lock is given up before the write lock is tried.
      {"read, write lock times out", TableLock::kRead, TableWriteLock, lock_times_out,
       kErrWriteLockTimeout, TableLock::kNone, false},
      {"read, giving up the read lock fails", TableLock::kRead, TableWriteLock, unlock_fails,
       kErrUnlockFailed, TableLock::kRead, true},
      {"none, read lock times out", TableLock::kNone, TableReadLock, lock_times_out,
       kErrReadLockRefresh, TableLock::kNone, false},
      // The write lock is released (and published) before the read lock is tried.
      {"write, read lock times out", TableLock::kWrite, TableReadLock, lock_times_out,
       kErrReadLockRefresh, TableLock::kNone, false},
      {"write, write-back fails", TableLock::kWrite, TableReadLock,
       Refused(FaultOp::kWrite, "*.IX"), kErrUnlockFailed, TableLock::kWrite, true},
      {"write, its unlock fails", TableLock::kWrite, TableReadLock, unlock_fails, kErrUnlockFailed,
       TableLock::kNone, true},
      {"write, unlock fails", TableLock::kWrite, TableUnlock, unlock_fails, kErrUnlockFailed,
       TableLock::kNone, true},
      {"read, unlock fails", TableLock::kRead, TableUnlock, unlock_fails, kErrUnlockFailed,
       TableLock::kNone, true},
      {"none, the entry check's read lock times out", TableLock::kNone,
       [](IsamTable* table) { KeyTotal(table, 1); }, lock_times_out, kErrAutoRefresh,
       TableLock::kNone, false},
  };
  Create("T", 40, {{10, 0}});
  int32_t record = 0;
  for (const FailedCall& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClockEnv clock;  // the lock waits take no time
    FaultEnv faults(&clock);
    platform::SetCurrentEnv(&faults);
    IsamTable* table = OpenStation(1);
    IsamTable* other = OpenStation(2);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(other, nullptr);
    if (c.from == TableLock::kRead) TableReadLock(table);
    if (c.from == TableLock::kWrite) {
      TableWriteLock(table);
      ++record;  // a page for the release to write back
      KeyInsert(table, 1, record, Key("DIRTY" + std::to_string(record)));
    }
    ASSERT_TRUE(EngineOk()) << EngineError();
    ASSERT_EQ(table->net->lock, c.from);

    const int rule = faults.AddFault(c.fault);
    c.call(table);
    EXPECT_EQ(EngineError(), c.error);
    EXPECT_GE(faults.Injected(rule), 1u);
    EXPECT_EQ(table->net->lock, c.after);
    EXPECT_EQ(TableHasWriteLock(table), c.after == TableLock::kWrite);
    EXPECT_EQ(TableHasReadLock(table), c.after == TableLock::kRead);

    faults.ClearFaults();
    TableWriteLock(other);
    EXPECT_EQ(EngineError(), c.others_locked_out ? kErrWriteLockTimeout : kErrNone);
    TableUnlock(other);
    TableCloseAll();
    ASSERT_TRUE(EngineOk()) << EngineError();
    platform::SetCurrentEnv(nullptr);
  }
}

}  // namespace
}  // namespace locking_testing
