#include "engine/internal/engine_state.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/engine.h"
#include "engine/file_services.h"
#include "engine/internal/change_unit_end.h"
#include "engine/internal/index_page.h"
#include "engine/internal/lock_protocol.h"
#include "engine/internal/network_modes.h"
#include "engine/internal/operation_guard.h"
#include "engine/internal/page_cache.h"
#include "engine/internal/page_pool.h"
#include "engine/internal/save_journal.h"
#include "engine/internal/shared_layout.h"
#include "engine/internal/sharing_state.h"
#include "engine/internal/slot_allocation.h"
#include "engine/internal/table.h"
#include "engine/internal/table_files.h"
#include "engine/internal/table_opening.h"
#include "tests/support/delegating_env.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fault_env.h"
#include "tests/support/memory_env.h"

namespace engine {
namespace {

using engine_testing::EngineTest;

TEST(EngineErrorClassTest, SortsEveryKindOfNumber) {
  constexpr ErrorClass kNotFound = ErrorClass::kNotFound;
  constexpr ErrorClass kRetry = ErrorClass::kRetry;
  constexpr ErrorClass kRolledBack = ErrorClass::kRolledBack;
  constexpr ErrorClass kFatal = ErrorClass::kFatal;
  struct Case {
    uint16_t error;
    ErrorClass expected_class;
  };
  const Case cases[] = {
      {0, ErrorClass::kSuccess},
      {9903, kNotFound},
      {10200, kNotFound},
      {10250, kNotFound},
      {10299, kNotFound},
      {10410, kNotFound},
      {9900, kRetry},
      {10065, kRetry},
      {10110, kRetry},
      {10306, kRetry},
      {10330, kRetry},
      {10332, kRetry},
      {10335, kRetry},
      {10355, kRetry},
      {10397, kRetry},
      {10399, kRetry},
      {10001, kRolledBack},
      {10004, kRolledBack},
      {10009, kRolledBack},
      {10000, kFatal},
      {10010, kFatal},
      {10140, kFatal},
      {10170, kFatal},
      {10300, kFatal},
      {10307, kFatal},
      {10360, kFatal},
      {10445, kFatal},
      {10455, kFatal},
      {9901, kFatal},
      {9904, kFatal},
  };
  for (const Case& c : cases) {
    Fail(c.error);
    EXPECT_EQ(EngineErrorClass(), c.expected_class) << "error " << c.error;
  }
  // The class numbers callers have always seen.
  EXPECT_EQ(static_cast<int>(ErrorClass::kSuccess), 0);
  EXPECT_EQ(static_cast<int>(kNotFound), 1);
  EXPECT_EQ(static_cast<int>(kRetry), 2);
  EXPECT_EQ(static_cast<int>(kRolledBack), 3);
  EXPECT_EQ(static_cast<int>(kFatal), 4);
  ResetStatus();
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(EngineErrorClass(), ErrorClass::kSuccess);
}

// A clean-up step after an operation: the operation's failure survives a
// step that succeeds; when both fail, the policy says whose error stands.
TEST(KeepFailureThroughTest, PutsBackTheEarlierFailure) {
  struct Case {
    uint16_t earlier;  // 0: the operation succeeded
    uint16_t step;     // 0: the clean-up succeeded
    WhenBothFail both_fail;
    uint16_t expected;
  };
  constexpr WhenBothFail kStep = WhenBothFail::kStepStands;
  constexpr WhenBothFail kEarlier = WhenBothFail::kEarlierStands;
  const Case cases[] = {
      {0, 0, kStep, 0},
      {0, 0, kEarlier, 0},
      {kErrKeyNotFound, 0, kStep, kErrKeyNotFound},
      {kErrKeyNotFound, 0, kEarlier, kErrKeyNotFound},
      {0, kErrUnlockFailed, kStep, kErrUnlockFailed},
      {0, kErrUnlockFailed, kEarlier, kErrUnlockFailed},
      {kErrKeyNotFound, kErrUnlockFailed, kStep, kErrUnlockFailed},
      {kErrKeyNotFound, kErrUnlockFailed, kEarlier, kErrKeyNotFound},
  };
  for (const Case& c : cases) {
    ResetStatus();
    if (c.earlier != 0) Fail(c.earlier);
    KeepFailureThrough(c.both_fail, [&] {
      ResetStatus();
      if (c.step != 0) Fail(c.step);
    });
    EXPECT_EQ(EngineOk(), c.expected == 0) << c.earlier << " then " << c.step;
    EXPECT_EQ(EngineError(), c.expected) << c.earlier << " then " << c.step;
  }
  ResetStatus();
}

TEST(EngineStartTest, OperationsNeedAStartedEngine) {
  ASSERT_FALSE(Engine().started);
  IsamTable* table = nullptr;
  TableOpen(&table, "NOWHERE", false, false, false, false);
  EXPECT_EQ(EngineError(), kErrNotStarted);
  EXPECT_EQ(table, nullptr);
  EngineStop();
  EXPECT_EQ(EngineError(), kErrNotStarted);
}

TEST(EngineStartTest, StartTwiceAndUnknownModeAreRefused) {
  EXPECT_EQ(EngineStart(3, kMinimumBuffersOnly, 0), 0u);
  EXPECT_EQ(EngineError(), kErrNetworkMode);
  EXPECT_FALSE(Engine().started);

  EXPECT_EQ(EngineStart(0, kMinimumBuffersOnly, 0) & 0xFFFF, 8u);
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(EngineStart(0, kMinimumBuffersOnly, 0), 0u);
  EXPECT_EQ(EngineError(), kErrAlreadyStarted);
  EXPECT_TRUE(Engine().started);
  EngineStop();
  EXPECT_TRUE(EngineOk());
  EXPECT_FALSE(Engine().started);
}

TEST(EngineStartTest, TooFewBuffersLeavesTheEngineStopped) {
  // A reserve that leaves no room for 8 buffers.
  EXPECT_EQ(EngineStart(2, 0x3FFFFFFF, 0), 0u);
  EXPECT_EQ(EngineError(), kErrTooFewBuffers);
  EXPECT_FALSE(Engine().started);
  // A negative reserve counts as 0.
  uint32_t buffers = EngineStart(0, -5, 0);
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_GE(buffers & 0xFFFF, 8u);
  EXPECT_EQ(buffers >> 16, 0u);
  EngineStop();
  EXPECT_TRUE(EngineOk());
}

TEST(EngineStartTest, NetworkModesSetTheStationCount) {
  for (uint8_t mode : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
    ASSERT_NE(EngineStart(mode, kMinimumBuffersOnly, 0), 0u) << int(mode);
    EXPECT_EQ(Engine().station_count, mode == 0 ? 0 : MaxStations);
    EXPECT_EQ(Engine().single_user, mode == 0);
    EXPECT_NE(Engine().lock_hook, nullptr);
    EXPECT_NE(Engine().unlock_hook, nullptr);
    EXPECT_NE(Engine().network_stop_hook, nullptr);
    EngineStop();
    EXPECT_TRUE(EngineOk());
  }
}

class EntryCheckTest : public EngineTest {};

TEST_F(EntryCheckTest, RefusesNullAndClosedTables) {
  RecordRemove(nullptr, 1);
  EXPECT_EQ(EngineError(), kErrBadTable);
  EXPECT_EQ(EngineErrorClass(), ErrorClass::kFatal);

  Create("T", 30);
  IsamTable* table = Open("T");
  IsamTable* stale = table;
  TableClose(&table);
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(table, nullptr);
  // The stale pointer is refused by the open-tables list, never read.
  uint8_t buffer[30];
  RecordRead(stale, 1, buffer);
  EXPECT_EQ(EngineError(), kErrBadTable);
  TableClose(&stale);
  EXPECT_EQ(EngineError(), kErrBadTable);
}

TEST_F(EntryCheckTest, FlagsAreCheckedInOrder) {
  Create("T", 30, {{10, 0}, {12, 1}});
  IsamTable* table = Open("T", /*read_only=*/true);
  ASSERT_NE(table, nullptr);
  struct Case {
    uint16_t flags;
    uint16_t error;
  };
  const Case cases[] = {
      {0, 0},
      {kOpRecordRead, 0},
      {kOpChanges, kErrReadOnly},
      {KeyChangeFlags(1), kErrReadOnly},
      {KeyReadFlags(1), 0},
      {KeyReadFlags(2), 0},
      {KeyReadFlags(0), kErrIndexNumber},
      {KeyReadFlags(3), kErrIndexNumber},
      {KeyReadFlags(255), kErrIndexNumber},
  };
  for (const Case& c : cases) {
    bool entered = EnterOperation(table, c.flags);
    ExitOperation(table);
    EXPECT_EQ(entered, c.error == 0) << std::hex << c.flags;
    EXPECT_EQ(EngineError(), c.error) << std::hex << c.flags;
  }
  // The exit step turns a DOS failure on a read-only table into 10397.
  ASSERT_TRUE(EnterOperation(table, 0));
  Fail(kErrDosFailure);
  ExitOperation(table);
  EXPECT_EQ(EngineError(), kErrDosFailureShared);
  TableClose(&table);
  EXPECT_TRUE(EngineOk());
}

TEST_F(EntryCheckTest, EngineWideOperationsSkipTableChecks) {
  EXPECT_TRUE(EnterOperation(NoTable(), 0x0FFF));
  ExitOperation(NoTable());
  EXPECT_TRUE(EngineOk());
}

// A program that ends with a changed table still open leaves it closed
// properly: the exit procedure writes the header back.
TEST(EngineExitTest, OpenTablesAreClosedWhenTheProgramEnds) {
  testing_support::TempDir dir;
  const std::string name = dir.Join("T");
  EXPECT_EXIT(
      {
        EngineStart(0, kMinimumBuffersOnly, 0);
        TableCreate(name, 40, 0, {});
        IsamTable* table = nullptr;
        TableOpen(&table, name, false, false, false, false);
        uint8_t record[40] = {};
        int32_t number = 0;
        RecordInsert(table, &number, record);
        std::exit(EngineOk() && number == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::string data = dir.ReadFile("T.DAT");
  ASSERT_EQ(data.size(), 80u);
  EXPECT_EQ(data[8], 1);   // highest 1 written back
  EXPECT_EQ(data[20], 0);  // InUseFlag cleared
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A clock that stands still until the code sleeps; after a chosen number of
// sleeps the other station gives its lock up.
class ReleasingEnv : public testing_support::MemoryEnv {
 public:
  void SleepMillis(uint32_t milliseconds) override {
    MemoryEnv::SleepMillis(milliseconds);
    if (holder != nullptr && sleeps() == release_after) holder->Unlock(3, 251);
  }
  platform::File* holder = nullptr;
  int release_after = -1;
};

// The lock hooks of modes 1 and 2 retry on the engine's delay, which sleeps
// through the Env: a fake clock counts the waits, a FaultEnv the attempts.
// Mode 1's first request waits timeout div 55 clock ticks of its own, trying
// at every tick, before the retries of `delay` ms begin.
TEST(LockHookTest, RetryTimingOfTheNetworkModes) {
  ReleasingEnv env;
  testing_support::FaultEnv counted(&env);
  testing_support::ScopedEnv scoped(&counted);
  env.Put("D", std::vector<uint8_t>(600, 0));
  std::unique_ptr<platform::File> holder;
  std::unique_ptr<platform::File> waiter;
  ASSERT_EQ(counted.OpenFile("D", platform::OpenAccess::kReadWrite, &holder), 0);
  ASSERT_EQ(counted.OpenFile("D", platform::OpenAccess::kReadWrite, &waiter), 0);

  struct Case {
    uint8_t mode;
    uint32_t timeout;
    uint32_t delay;
    int release_after;  // sleeps before the holder lets go; -1 never
    bool locked;
    int sleeps;
    uint64_t slept_ms;
    uint64_t attempts;
  };
  const Case cases[] = {
      {2, 768, 64, -1, false, 11, 704, 12},
      {2, 3072, 64, -1, false, 47, 3008, 48},
      {2, 0, 0, -1, false, 0, 0, 1},
      // 13 ticks of the first request (715 ms), then 11 requests 64 ms apart.
      {1, 768, 64, -1, false, 23, 715 + 640, 14 + 11},
      {1, 3072, 64, -1, false, 101, 55 * 55 + 46 * 64, 56 + 47},
      {1, 50, 64, -1, false, 0, 0, 1},  // less than a tick: one request
      {1, 0, 64, -1, false, 0, 0, 1},
      // Freed while the first request waits, and while the retries run.
      {1, 768, 64, 5, true, 5, 5 * 55, 6},
      {1, 768, 64, 16, true, 16, 13 * 55 + 3 * 64, 14 + 4},
      {2, 768, 64, 3, true, 3, 3 * 64, 4},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(holder->Lock(3, 251), 0);
    env.holder = holder.get();
    env.release_after = c.release_after < 0 ? -1 : env.sleeps() + c.release_after;
    ASSERT_NE(EngineStart(c.mode, kMinimumBuffersOnly, 0), 0u);
    const int sleeps_before = env.sleeps();
    const uint64_t slept_before = env.slept_ms();
    const uint64_t attempts_before = counted.Calls(testing_support::FaultOp::kLock);
    EXPECT_EQ(Engine().lock_hook(3, 1, waiter.get(), c.timeout, c.delay), c.locked)
        << int(c.mode) << " " << c.timeout << " " << c.release_after;
    EXPECT_EQ(env.sleeps() - sleeps_before, c.sleeps) << int(c.mode) << " " << c.timeout;
    EXPECT_EQ(env.slept_ms() - slept_before, c.slept_ms) << int(c.mode) << " " << c.timeout;
    EXPECT_EQ(counted.Calls(testing_support::FaultOp::kLock) - attempts_before, c.attempts)
        << int(c.mode) << " " << c.timeout;
    EngineStop();
    if (c.locked) {
      EXPECT_EQ(waiter->Unlock(3, 1), 0);
    } else {
      EXPECT_EQ(holder->Unlock(3, 251), 0);
    }
  }
  ASSERT_EQ(holder->Lock(3, 251), 0);
  env.holder = nullptr;

  ASSERT_NE(EngineStart(2, kMinimumBuffersOnly, 0), 0u);
  EXPECT_FALSE(Engine().unlock_hook(3, 251, waiter.get()));  // not its lock
  EXPECT_TRUE(Engine().unlock_hook(3, 251, holder.get()));
  EXPECT_TRUE(Engine().lock_hook(3, 1, waiter.get(), 768, 64));
  EngineStop();
  ASSERT_NE(EngineStart(0, kMinimumBuffersOnly, 0), 0u);
  EXPECT_TRUE(Engine().lock_hook(3, 1, holder.get(), 768, 64));  // mode 0 locks nothing
  EngineStop();
}

}  // namespace
}  // namespace engine
