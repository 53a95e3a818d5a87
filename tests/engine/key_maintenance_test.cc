/*
 * Tests how inserts and removals reshape an index tree: splitting, sharing entries with a sibling,
 * merging, reusing freed pages, and refusing changes that do not fit. Most cases use keys inserted
 * in a known order, so that the exact page numbers, counts and separators can be worked out from a
 * page's limits of 62 entries at most and, below the root, 31 at least. Check then looks over the
 * whole index. The last two tests turn to storage: writing through in save mode, and eviction with
 * few buffers.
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

// The 63 entries are divided into 31 on the old page, the middle one, 32, moved up, and 31 on a
// new page. Page 1 stays as the left leaf, page 2 becomes the right one and page 3 the new root,
// so the root number changes whenever the tree grows a level.
TEST_F(BtreeTest, The63rdEntrySplitsTheRoot) {
  CreateAndOpen({{10, 0}});
  for (int n = 1; n <= 62; ++n) Insert(1, NumberedKey(n), n);
  EXPECT_EQ(State(1).root, 1);
  EXPECT_EQ(State(1).highest, 1);
  EXPECT_EQ(Page(1, 1).count(), 62);
  EXPECT_EQ(Page(1, 1).child(0), 0);

  Insert(1, NumberedKey(63), 63);
  const int32_t root = State(1).root;
  EXPECT_EQ(root, 3);
  EXPECT_EQ(State(1).highest, 3);
  WidePage top = Page(1, root);
  ASSERT_EQ(top.count(), 1);
  EXPECT_EQ(top.key(1).str(), NumberedKey(32));
  EXPECT_EQ(top.record(1), 32);
  WidePage left = Page(1, top.child(0));
  WidePage right = Page(1, top.child(1));
  EXPECT_EQ(top.child(0), 1);
  EXPECT_EQ(left.count(), 31);
  EXPECT_EQ(right.count(), 31);
  EXPECT_EQ(left.key(31).str(), NumberedKey(31));
  EXPECT_EQ(right.key(1).str(), NumberedKey(33));
  EXPECT_EQ(KeyTotal(table_, 1), 63);
  EXPECT_TRUE(Check().empty());
  // MeasureIndex must agree with the pages read above: two leaves and a root make 3 tree pages at
  // depth 2, and 31 + 1 + 31 entries make 63.
  IndexFigures figures;
  ASSERT_TRUE(MeasureIndex(table_, 1, &figures));
  EXPECT_EQ(figures.depth, 2);
  EXPECT_EQ(figures.tree_pages, 3);
  EXPECT_EQ(figures.entries, 63);
  EXPECT_EQ(figures.free_pages, 0);
  EXPECT_EQ(figures.violations, 0);
}

// Keys 10, 20, ..., 630 split into [10..310] [320] [330..630]; then one side
// is filled to 62 and one more entry goes into it: it hands entries to its
// sibling instead of splitting.
TEST_F(BtreeTest, AFullLeafHandsEntriesToItsSibling) {
  for (bool fill_left : {true, false}) {
    SCOPED_TRACE(fill_left ? "left leaf full" : "right leaf full");
    if (table_ != nullptr) Close();
    CreateAndOpen({{10, 0}});
    for (int n = 10; n <= 630; n += 10) Insert(1, NumberedKey(n), n);
    const int base = fill_left ? 0 : 320;
    int added = 0;
    // The chosen leaf starts with 31 entries. Of the 32 new ones, 31 fill it to 62 and the last
    // overflows it. Multiples of 10 are skipped because they are in the index already and it takes
    // no duplicates. For the left leaf the numbers run from 1 to 35 without 10, 20 and 30.
    for (int n = base + 1; added < 32; ++n) {
      if (n % 10 != 0) {
        Insert(1, NumberedKey(n), n);
        ++added;
      }
    }
    EXPECT_EQ(State(1).highest, 3);  // no page was added
    WidePage top = Page(1, State(1).root);
    ASSERT_EQ(top.count(), 1);
    // 31 + 1 + 31 + 32 = 95 entries: one stays in the root as separator and the other 94 are
    // shared evenly, 47 to a leaf.
    EXPECT_EQ(Page(1, top.child(0)).count(), 47);
    EXPECT_EQ(Page(1, top.child(1)).count(), 47);
    EXPECT_EQ(Walk(1).size(), 95u);
    EXPECT_TRUE(Check().empty());
  }
}

TEST_F(BtreeTest, RemovingFromAHalfLeafMergesIntoANewRoot) {
  CreateAndOpen({{10, 0}});
  for (int n = 1; n <= 63; ++n) Insert(1, NumberedKey(n), n);
  ASSERT_EQ(State(1).root, 3);
  // The right leaf falls to 30, below the minimum, and the left has just 31, so it has none to
  // spare. Together with the separator they make 31 + 1 + 30 = 62, which fills one page exactly.
  // The root is left without entries and the merged leaf, page 1, takes its place.
  Remove(1, NumberedKey(40), 40);
  EXPECT_EQ(State(1).root, 1);
  WidePage root = Page(1, 1);
  EXPECT_EQ(root.count(), 62);
  EXPECT_EQ(root.child(0), 0);
  EXPECT_EQ(root.key(32).str(), NumberedKey(32));
  EXPECT_EQ(State(1).free_count, 2);  // the old root and the right leaf
  EXPECT_EQ(KeyTotal(table_, 1), 62);
  EXPECT_TRUE(Check().empty());
  // Freed pages are used again before the file grows.
  for (int n = 64; n <= 100; ++n) Insert(1, NumberedKey(n), n);
  // Entry 64 overflows the full page 1 and needs two pages, a leaf and a root, which are the two
  // just freed. The 99 entries at the end still fit in two leaves.
  EXPECT_EQ(State(1).highest, 3);
  EXPECT_EQ(State(1).free_count, 0);
  EXPECT_TRUE(Check().empty());
}

// Entry 315 is put in first so that the left leaf has 32 entries. It can then give one up to
// replace the separator and still hold 31, and no merge hides the replacement.
TEST_F(BtreeTest, RemovingASeparatorTakesTheLargestEntryOfItsLeftSubtree) {
  CreateAndOpen({{10, 0}});
  for (int n = 10; n <= 630; n += 10) Insert(1, NumberedKey(n), n);
  Insert(1, NumberedKey(315), 315);
  Remove(1, NumberedKey(320), 320);
  WidePage top = Page(1, State(1).root);
  ASSERT_EQ(top.count(), 1);
  EXPECT_EQ(top.key(1).str(), NumberedKey(315));
  EXPECT_EQ(top.record(1), 315);
  EXPECT_EQ(Page(1, top.child(0)).count(), 31);
  EXPECT_TRUE(Check().empty());
}

TEST_F(BtreeTest, BorrowingFromASibling) {
  CreateAndOpen({{10, 0}});
  for (int n = 10; n <= 630; n += 10) Insert(1, NumberedKey(n), n);
  for (int n : {331, 332, 333, 334}) Insert(1, NumberedKey(n), n);  // right leaf: 35
  // Left leaf falls to 30 and takes (35 - 30) / 2 = 2: the separator 320
  // and 330 come down, 331 goes up.
  Remove(1, NumberedKey(100), 100);
  WidePage top = Page(1, State(1).root);
  ASSERT_EQ(top.count(), 1);
  EXPECT_EQ(Page(1, top.child(0)).count(), 32);
  EXPECT_EQ(Page(1, top.child(1)).count(), 33);
  EXPECT_EQ(top.key(1).str(), NumberedKey(331));
  EXPECT_TRUE(Check().empty());
  // The right leaf (the last child) falls to 30 and takes one from the left:
  // 331 comes down, 330 goes up.
  for (int n : {340, 350, 360}) Remove(1, NumberedKey(n), n);
  top = Page(1, State(1).root);
  ASSERT_EQ(top.count(), 1);
  EXPECT_EQ(Page(1, top.child(0)).count(), 31);
  EXPECT_EQ(Page(1, top.child(1)).count(), 31);
  EXPECT_EQ(top.key(1).str(), NumberedKey(330));
  EXPECT_EQ(Page(1, top.child(1)).key(1).str(), NumberedKey(331));
  EXPECT_TRUE(Check().empty());
}

// The keys repeat every 97 numbers, so each has about 20 entries told apart by record alone.
// Removal must find the exact pair of key and record. The file does not shrink: with root 0, the
// free count equals the highest page number, and both must still hold after a reopen.
TEST_F(BtreeTest, RemovingTheLastEntryEmptiesTheIndex) {
  CreateAndOpen({{10, 1}});
  for (int n = 1; n <= 2000; ++n) Insert(1, NumberedKey(n % 97), n);
  ASSERT_GT(State(1).highest, 40);
  for (int n = 2000; n >= 1; --n) Remove(1, NumberedKey(n % 97), n);
  EXPECT_EQ(State(1).root, 0);
  EXPECT_EQ(KeyTotal(table_, 1), 0);
  EXPECT_EQ(State(1).free_count, State(1).highest);
  EXPECT_TRUE(Check().empty());
  Reopen();
  EXPECT_EQ(State(1).root, 0);
  EXPECT_EQ(State(1).free_count, State(1).highest);
  EXPECT_TRUE(Walk(1).empty());
  EXPECT_TRUE(Check().empty());
}

// The second value of a KeyDescription allows duplicates. Without it an entry is identified by its
// key alone, with it by key and record, and this decides both what counts as a duplicate and what
// a removal matches. The walks after the loop show that a refused call changed nothing.
TEST_F(BtreeTest, RefusedChangesLeaveTheIndexAlone) {
  CreateAndOpen({{10, 0}, {10, 1}, {35, 0}});
  Insert(1, "ABC", 1);
  Insert(2, "ABC", 1);
  Insert(2, "ABC", 2);  // duplicates: another record is another entry
  struct Case {
    bool insert;
    int index;
    std::string key;
    int32_t record;
    uint16_t error;
  };
  const Case cases[] = {
      {true, 1, "ABC", 9, kErrDuplicateEntry},      // the key alone counts
      {true, 2, "ABC", 2, kErrDuplicateEntry},      // key and record
      {true, 1, "ABCDEFGHIJK", 3, kErrKeyTooLong},  // 11 > 10
      {false, 1, "ABD", 1, kErrRemoveNoEntry},     {false, 2, "ABC", 3, kErrRemoveNoEntry},
      {false, 3, "ABC", 1, kErrRemoveNoEntry},  // empty index
  };
  for (const Case& c : cases) {
    if (c.insert) {
      KeyInsert(table_, c.index, c.record, c.key);
    } else {
      KeyRemove(table_, c.index, c.record, c.key);
    }
    EXPECT_EQ(EngineError(), c.error) << c.key << " " << c.record;
  }
  EXPECT_EQ(Walk(1), (std::vector<Entry>{{"ABC", 1}}));
  EXPECT_EQ(Walk(2), (std::vector<Entry>{{"ABC", 1}, {"ABC", 2}}));
  EXPECT_TRUE(Walk(3).empty());
  EXPECT_EQ(KeyTotal(table_, 2), 2);

  // A key of 36 characters is cut to 35 before its length is checked.
  const std::string long_key(36, 'Z');
  KeyInsert(table_, 3, 5, long_key);
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(Walk(3), (std::vector<Entry>{{std::string(35, 'Z'), 5}}));

  // Without duplicates the record number of a removal is not compared.
  Remove(1, "ABC", 77);
  EXPECT_TRUE(Walk(1).empty());
  EXPECT_TRUE(Check().empty());
}

// In save mode every index change ends with its pages and key header on
// disk and the journal empty again.
TEST_F(BtreeTest, SaveModeWritesEveryChangeThrough) {
  engine::TableCreate(Name(), 32, 1, std::vector<KeyDescription>{{10, 1}});
  ASSERT_TRUE(EngineOk());
  engine::TableOpen(&table_, Name(), false, false, true, false);
  ASSERT_TRUE(EngineOk()) << EngineError();
  // Reads the entry count from the first index's key header in the file itself, while the table is
  // open, so it sees what has reached the disk and not what the cache holds.
  auto header_entries = [&] {
    std::string b = Bytes();
    return platform::LoadI32(reinterpret_cast<const uint8_t*>(b.data()) + 22);
  };
  for (int n = 1; n <= 150; ++n) {
    Insert(1, NumberedKey(n % 40), n);
    ASSERT_EQ(CacheStats().dirty, 0) << n;
    ASSERT_EQ(header_entries(), n);
  }
  for (int n = 1; n <= 100; ++n) {
    Remove(1, NumberedKey(n % 40), n);
    ASSERT_EQ(CacheStats().dirty, 0) << n;
    ASSERT_EQ(header_entries(), 150 - n);
  }
  // An empty journal is a file of one byte, not of none.
  EXPECT_EQ(dir_.ReadFile("T.DIA").size(), 1u);
  EXPECT_TRUE(Check().empty());
  Reopen();
  EXPECT_EQ(Walk(1).size(), 50u);
}

// With 8 buffers two indexes of depth 3 filled and walked side by side
// evict each other's dirty pages all the time; nothing may be lost.
TEST_F(BtreeTest, EightBuffersLoseNoDirtyPage) {
  CreateAndOpen({{35, 0}, {35, 1}});
  ASSERT_EQ(CacheStats().buffers, 8);
  const int n = 4500;
  for (int i = 0; i < n; ++i) {
    // 7919 has no factor in common with 4500, so a takes each value from 0 to 4499 once, in
    // scattered order. Index 2 gets the key n - a for the same record, so its order is the reverse
    // of index 1's and the two walks use different pages.
    int a = (i * 7919) % n;
    Insert(1, NumberedKey(a, 6) + std::string(20, 'x'), a + 1);
    Insert(2, NumberedKey(n - a, 6), a + 1);
  }
  EXPECT_GT(CacheStats().writes, 100u);  // pages were written on eviction
  int depth = 0;
  // Follows the first child down to a leaf, whose child 0 is 0. Two levels hold at most 62 + 63 x
  // 62 = 3968 entries, and four need far more than 4500, so the depth has to be 3.
  for (int32_t page = State(1).root; page != 0; page = Page(1, page).child(0)) ++depth;
  EXPECT_EQ(depth, 3);

  // Each index keeps its own record and key variables, since a step goes on from the values passed
  // in. Step i must give record i + 1 in index 1, and in index 2 key i + 1 with record n - i. A
  // failed ASSERT leaves only this lambda, not the test.
  auto verify_side_by_side = [&] {
    KeyRewind(table_, 1);
    KeyRewind(table_, 2);
    int32_t r1 = 0, r2 = 0;
    KeyText k1, k2;
    for (int i = 0; i < n; ++i) {
      KeyStepForward(table_, 1, &r1, &k1);
      ASSERT_TRUE(EngineOk()) << i;
      KeyStepForward(table_, 2, &r2, &k2);
      ASSERT_TRUE(EngineOk()) << i;
      ASSERT_EQ(k1.str(), NumberedKey(i, 6) + std::string(20, 'x'));
      ASSERT_EQ(r1, i + 1);
      ASSERT_EQ(k2.str(), NumberedKey(i + 1, 6));
      ASSERT_EQ(r2, n - i);
    }
    KeyStepForward(table_, 1, &r1, &k1);
    EXPECT_EQ(EngineError(), kErrStepPastEnd);
  };
  verify_side_by_side();
  EXPECT_TRUE(Check().empty());
  Reopen();
  verify_side_by_side();
  EXPECT_TRUE(Check().empty());
}

}  // namespace
}  // namespace engine
