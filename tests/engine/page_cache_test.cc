#include "engine/internal/page_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/file_services.h"
#include "engine/internal/change_unit_end.h"
#include "engine/internal/engine_state.h"
#include "engine/internal/index_page.h"
#include "engine/internal/lock_protocol.h"
#include "engine/internal/network_modes.h"
#include "engine/internal/operation_guard.h"
#include "engine/internal/page_pool.h"
#include "engine/internal/save_journal.h"
#include "engine/internal/shared_layout.h"
#include "engine/internal/sharing_state.h"
#include "engine/internal/slot_allocation.h"
#include "engine/internal/table.h"
#include "engine/internal/table_files.h"
#include "engine/internal/table_opening.h"
#include "tests/engine/btree_fixture.h"
#include "tests/support/fault_env.h"

namespace engine {
namespace {

using btree_testing::BtreeTest;
using btree_testing::NumberedKey;

TEST(BufferAllocationTest, HeapReserveDecidesTheNumberOfBuffers) {
  struct Case {
    int32_t reserve;
    int buffers;  // 0: EngineStart fails with 10000
  };
  const Case cases[] = {
      {kMinimumBuffersOnly, 8},
      {kMinimumBuffersOnly + 1000, 8},  // the reserve part is kept free as well
      {0, static_cast<int>(kNotionalHeapBytes / kBufferHeapCost)},
      {-5, static_cast<int>(kNotionalHeapBytes / kBufferHeapCost)},  // negative counts as 0
      {static_cast<int32_t>(kNotionalHeapBytes - 8 * kBufferHeapCost), 8},
      {static_cast<int32_t>(kNotionalHeapBytes - 8 * kBufferHeapCost + 1), 0},
      {static_cast<int32_t>(kMinimumBuffersOnly + kNotionalHeapBytes), 0},
  };
  for (const Case& c : cases) {
    uint32_t result = EngineStart(0, c.reserve, 0);
    if (c.buffers == 0) {
      EXPECT_EQ(result, 0u) << c.reserve;
      EXPECT_EQ(EngineError(), kErrTooFewBuffers) << c.reserve;
      EXPECT_FALSE(Engine().started);
      EXPECT_EQ(CacheStats().buffers, 0);
      continue;
    }
    EXPECT_EQ(result, static_cast<uint32_t>(c.buffers)) << c.reserve;  // all on the heap
    EXPECT_EQ(CacheStats().buffers, c.buffers);
    EngineStop();
    EXPECT_EQ(CacheStats().buffers, 0);
  }
}

// A closed table's buffers are the first to be taken again, before any
// buffer that still holds a page of another table.
TEST_F(BtreeTest, ClosingATableFreesItsBuffersFirst) {
  CreateAndOpen({{10, 0}, {10, 0}});
  for (int n = 1; n <= 300; ++n) {
    Insert(1, NumberedKey(n), n);
    Insert(2, NumberedKey(n), n);
  }
  Reopen();
  ASSERT_EQ(CacheStats().owned, 0);
  int32_t record = 0;
  for (int n : {1, 300}) KeyLookup(table_, 1, &record, NumberedKey(n));  // root and 2 leaves
  KeyLookup(table_, 2, &record, NumberedKey(1));                         // root and a leaf
  ASSERT_EQ(CacheStats().owned, 5);

  IsamTable* other = nullptr;
  TableCreate(dir_.Join("U"), 32, 1, std::vector<KeyDescription>{{10, 0}});
  TableOpen(&other, dir_.Join("U"), false, false, false, false);
  ASSERT_TRUE(EngineOk());
  for (int n = 1; n <= 100; ++n) KeyInsert(other, 1, n, NumberedKey(n));  // 3 pages
  ASSERT_EQ(CacheStats().owned, 8);
  TableClose(&other);
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(CacheStats().owned, 5);

  // Three new leaves of index 2 go into the three freed buffers, although
  // the pages of index 1 are the least recently used.
  uint64_t reads = CacheStats().reads;
  for (int n : {150, 200, 250}) KeyLookup(table_, 2, &record, NumberedKey(n));
  ASSERT_EQ(CacheStats().reads, reads + 3);
  reads = CacheStats().reads;
  for (int n : {1, 300}) KeyLookup(table_, 1, &record, NumberedKey(n));
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(CacheStats().reads, reads);
}

// A failed read leaves the buffer free, and a failed write during eviction
// keeps the victim dirty; both are errors of the operation, nothing else.
TEST_F(BtreeTest, IndexFileCutShortFailsTheLoadOnly) {
  CreateAndOpen({{10, 0}});
  for (int n = 1; n <= 300; ++n) Insert(1, NumberedKey(n), n);
  const int32_t highest = State(1).highest;
  Close();
  std::string bytes = Bytes();
  bytes.resize(bytes.size() - 10);  // the last page is short
  PutBytes(bytes);
  Reopen();
  Walk(1, kErrShortRead);
  EXPECT_LE(CacheStats().owned, 8);
  WidePage page;
  EXPECT_FALSE(PeekPage(*table_, 1, highest, &page));
  EXPECT_EQ(EngineError(), kErrShortRead);
}

// A dirty page whose write-back fails when its buffer is needed stays dirty:
// the operation that needed the buffer fails, and the page reaches the disk
// at the next chance.
TEST_F(BtreeTest, FailedEvictionKeepsTheVictimDirty) {
  testing_support::FaultEnv faults;
  platform::SetCurrentEnv(&faults);
  CreateAndOpen({{10, 0}});
  std::vector<btree_testing::Entry> expected;
  for (int n = 0; n < 2000; ++n) {
    int key = (n * 7919) % 2000;
    Insert(1, NumberedKey(key), key + 1);
  }
  for (int key = 0; key < 2000; ++key) expected.emplace_back(NumberedKey(key), key + 1);
  ASSERT_GT(CacheStats().dirty, 0);

  // The next write of the index file fails.
  const int rule =
      faults.AddFault({.op = testing_support::FaultOp::kWrite, .name_pattern = "*.IX"});
  uint16_t error = 0;
  int32_t record = 0;
  for (int key = 0; key < 2000 && error == 0; key += 37) {
    KeyLookup(table_, 1, &record, NumberedKey(key));
    if (!EngineOk()) error = EngineError();
  }
  EXPECT_EQ(error, kErrDosFailure);
  EXPECT_EQ(faults.Injected(rule), 1u);
  faults.ClearFaults();

  EXPECT_EQ(Walk(1), expected);
  EXPECT_TRUE(Check().empty());
  Reopen();
  EXPECT_EQ(Walk(1), expected);
  EXPECT_TRUE(Check().empty());
  Close();
  platform::SetCurrentEnv(nullptr);
}

}  // namespace
}  // namespace engine
