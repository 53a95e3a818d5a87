/*
 * Tests reading an index in key order: stepping, exact lookup, lookup of the first key at or above
 * a given one, and the total. A walk hands its record and key variables to each step, which moves
 * them on to the next entry, so callers must pass back what they received. Several cases check
 * what is left after a call that fails, because a lookup that misses still sets the record and a
 * step past the end prepares the next round.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
#include "tests/engine/btree_fixture.h"

namespace engine {
namespace {

using btree_testing::BtreeTest;
using btree_testing::Entry;
using btree_testing::NumberedKey;

TEST_F(BtreeTest, AnEmptyIndex) {
  CreateAndOpen({{10, 0}});
  int32_t record = 5;
  KeyText key = "X";
  KeyStepForward(table_, 1, &record, &key);
  EXPECT_EQ(EngineError(), kErrStepPastEnd);
  KeyLookup(table_, 1, &record, "X");
  EXPECT_EQ(EngineError(), kErrKeyNotFound);
  // A total of 0 is a valid answer here, and the call clears the error left by the lookup. In
  // IndexNumberOutsideTheTable the same 0 comes with an error, so only EngineError tells the two
  // apart.
  EXPECT_EQ(KeyTotal(table_, 1), 0);
  EXPECT_TRUE(EngineOk());
}

TEST_F(BtreeTest, IndexNumberOutsideTheTable) {
  CreateAndOpen({{10, 0}, {10, 1}});
  int32_t record = 0;
  KeyText key;
  // The valid numbers are 1 and 2. 0 and 3 lie just outside, and 257 would pass for 1 if the
  // number were cut to a byte.
  for (int index : {0, 3, -1, 257}) {
    EXPECT_EQ(KeyTotal(table_, index), 0);
    EXPECT_EQ(EngineError(), kErrIndexNumber) << index;
    KeyStepForward(table_, index, &record, &key);
    EXPECT_EQ(EngineError(), kErrIndexNumber) << index;
    KeyInsert(table_, index, 1, "A");
    EXPECT_EQ(EngineError(), kErrIndexNumber) << index;
  }
}

// A walk returns every entry in order, the step after the last gives 10250
// and the one after that starts again at the first entry.
TEST_F(BtreeTest, StepThroughAndAroundTheEnd) {
  CreateAndOpen({{10, 0}});
  // These five go in first so that insertion order differs from key order. With 100 entries the
  // tree has more than one page, so the walk also crosses from leaf to leaf.
  for (int n : {50, 3, 99, 1, 100}) Insert(1, NumberedKey(n), n);
  for (int n = 1; n <= 100; ++n) {
    if (n != 50 && n != 3 && n != 99 && n != 1 && n != 100) Insert(1, NumberedKey(n), n);
  }
  KeyRewind(table_, 1);
  int32_t record = 0;
  KeyText key;
  for (int n = 1; n <= 100; ++n) {
    KeyStepForward(table_, 1, &record, &key);
    ASSERT_TRUE(EngineOk()) << n;
    ASSERT_EQ(key.str(), NumberedKey(n));
    ASSERT_EQ(record, n);
  }
  KeyStepForward(table_, 1, &record, &key);
  EXPECT_EQ(EngineError(), kErrStepPastEnd);
  EXPECT_EQ(EngineErrorClass(), ErrorClass::kNotFound);
  KeyStepForward(table_, 1, &record, &key);
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(key.str(), NumberedKey(1));
  EXPECT_EQ(KeyTotal(table_, 1), 100);
}

// Entries with equal keys are ordered by record, not by insertion: 3 comes before 7 although it
// was added later. A step from "ABC" and 3 therefore gives "ABC" and 7 before it reaches "ABD".
TEST_F(BtreeTest, LookupWithDuplicatesGivesTheLowestRecord) {
  CreateAndOpen({{10, 1}});
  Insert(1, "ABC", 7);
  Insert(1, "ABC", 3);
  Insert(1, "ABD", 1);
  int32_t record = 0;
  KeyLookup(table_, 1, &record, "ABC");
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(record, 3);
  KeyText key = "ABC";
  KeyStepForward(table_, 1, &record, &key);
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(key.str(), "ABC");
  EXPECT_EQ(record, 7);
  // A missing key leaves the position at the next greater entry.
  KeyLookup(table_, 1, &record, "ABCA");
  EXPECT_EQ(EngineError(), kErrKeyNotFound);
  EXPECT_EQ(record, 1);
}

// Only even keys exist. After the miss on 101 the step must give 102: the lookup already stands at
// that entry, and the step must not pass over it to 104.
TEST_F(BtreeTest, LookupOfAMissingKeyThenStep) {
  CreateAndOpen({{10, 0}});
  for (int n = 2; n <= 400; n += 2) Insert(1, NumberedKey(n), n);
  for (int n : {1, 101, 255, 399}) {
    int32_t record = 0;
    KeyLookup(table_, 1, &record, NumberedKey(n));
    EXPECT_EQ(EngineError(), kErrKeyNotFound);
    KeyText key = NumberedKey(n);
    KeyStepForward(table_, 1, &record, &key);
    ASSERT_TRUE(EngineOk()) << n;
    EXPECT_EQ(key.str(), NumberedKey(n + 1));
    EXPECT_EQ(record, n + 1);
  }
  int32_t record = 0;
  KeyLookup(table_, 1, &record, NumberedKey(200));
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(record, 200);
}

TEST_F(BtreeTest, LookupAtLeast) {
  CreateAndOpen({{10, 0}, {10, 1}});
  for (int n = 10; n <= 1000; n += 10) {
    Insert(1, NumberedKey(n), n);
    Insert(2, NumberedKey(n), n);
  }
  for (int index : {1, 2}) {
    int32_t record = 0;
    KeyText key = NumberedKey(555);
    KeyLookupAtLeast(table_, index, &record, &key);
    ASSERT_TRUE(EngineOk());
    EXPECT_EQ(key.str(), NumberedKey(560));
    EXPECT_EQ(record, 560);
    // The record still holds 560 from the lookup before. It must not count as part of the search:
    // in index 2, which orders by record too, an entry of 300 and 560 would lie past the wanted
    // one and the answer would be 310.
    key = NumberedKey(300);
    KeyLookupAtLeast(table_, index, &record, &key);
    ASSERT_TRUE(EngineOk());
    EXPECT_EQ(key.str(), NumberedKey(300));
    EXPECT_EQ(record, 300);
    // "L" sorts above the numbered keys, so there is nothing to return.
    key = "L";
    KeyLookupAtLeast(table_, index, &record, &key);
    EXPECT_EQ(EngineError(), kErrNoKeyAtLeast);
    EXPECT_EQ(EngineErrorClass(), ErrorClass::kNotFound);
  }
}

// A walk whose current entry is removed goes on with the next greater entry
// when the caller passes back what it received.
TEST_F(BtreeTest, WalkGoesOnAfterItsEntryIsRemoved) {
  CreateAndOpen({{10, 1}});
  // Two neighbouring numbers share a key, as 2 and 3 share key 1, and equal keys are ordered by
  // record, so the walk meets the records in the order 1 to 300.
  for (int n = 1; n <= 300; ++n) Insert(1, NumberedKey(n / 2), n);
  std::vector<Entry> seen;
  KeyRewind(table_, 1);
  int32_t record = 0;
  KeyText key;
  for (;;) {
    KeyStepForward(table_, 1, &record, &key);
    if (!EngineOk()) break;
    seen.emplace_back(key.str(), record);
    // Removes the entry the walk stands on, which can also merge or refill pages. The next step
    // has only the key and record to go by: after key 1 with record 3 is gone, it must find key 2
    // with record 4. The 100 multiples of 3 go and 200 entries stay.
    if (record % 3 == 0) Remove(1, key.str(), record);
  }
  EXPECT_EQ(EngineError(), kErrStepPastEnd);
  ASSERT_EQ(seen.size(), 300u);
  for (int n = 1; n <= 300; ++n) EXPECT_EQ(seen[static_cast<std::size_t>(n - 1)].second, n);
  EXPECT_EQ(Walk(1).size(), 200u);
  EXPECT_TRUE(Check().empty());
}

}  // namespace
}  // namespace engine
