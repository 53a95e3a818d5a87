// Damaged index and data files: every operation ends with an error instead
// of a crash, an endless walk or a read outside a buffer, and the checker
// names what is wrong.
#include <gtest/gtest.h>

#include <functional>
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
#include "platform/bytes.h"
#include "tests/engine/btree_fixture.h"

namespace engine {
namespace {

using btree_testing::BtreeTest;
using btree_testing::NumberedKey;

// Page size in bytes: a 6-byte head, then 62 items of 9 + 10 bytes, so 6 + 62 * 19 = 1184. The
// index offsets below hold only for key length 10.
constexpr std::size_t kPage = 62 * 10 + 564;  // key length 10, the only index: row size

// Page numbers noted while the table is still sound, because the damage functions work on raw
// bytes and can't look them up in the tree.
struct Layout {
  int32_t root = 0;
  int32_t highest = 0;
  int32_t leaf = 0;  // the root's leftmost child
  int32_t second_leaf = 0;
};

class DamageTest : public BtreeTest {
 protected:
  // 200 entries of key length 10: a root over several leaves.
  Layout Build() {
    CreateAndOpen({{10, 0}});
    for (int n = 1; n <= 200; ++n) Insert(1, NumberedKey(n), n);
    Layout l;
    l.root = State(1).root;
    l.highest = State(1).highest;
    l.leaf = Page(1, l.root).child(0);
    l.second_leaf = Page(1, l.root).child(1);
    Close();
    return l;
  }

  static void PutI32(std::string& b, std::size_t offset, int32_t v) {
    platform::StoreI32(reinterpret_cast<uint8_t*>(b.data()) + offset, v);
  }
  static void PutU16(std::string& b, std::size_t offset, uint16_t v) {
    platform::StoreU16(reinterpret_cast<uint8_t*>(b.data()) + offset, v);
  }
  // Byte offset of item j, counted from 1. Page 0 is the header, so item 2 of page 3 is at 3 *
  // 1184 + 6 + 19 = 3577. Within an item the child link is at +4 and the key's length byte at +8.
  // Child 0 belongs to no item and sits at page offset 2, after the 2-byte item count.
  static std::size_t Item(int32_t page, int j) { return page * kPage + 6 + (j - 1) * 19; }

  bool Reported(const std::vector<std::string>& violations, const std::string& part) {
    for (const std::string& v : violations) {
      if (v.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

// Each case damages a freshly built index file, then runs a walk, lookups, an insert and a removal
// before the checker, so the damage must still be named after attempts to change the table.
TEST_F(DamageTest, DamagedPagesEndOperationsWithAnError) {
  struct Case {
    const char* name;
    std::function<void(std::string&, const Layout&)> damage;
    // 0: the walk itself succeeds. A walk that meets an entry not above the
    // one before it (a page reached twice, entries out of order) ends there.
    uint16_t walk_error;
    const char* reported;  // part of a violation text
  };
  const Case cases[] = {
      {"item count above 62",
       [](std::string& b, const Layout& l) { PutU16(b, l.leaf * kPage, 70); }, kErrDamagedPage,
       "holds 70 items"},
      {"child past the highest page",
       [](std::string& b, const Layout& l) { PutI32(b, Item(l.root, 1) + 4, l.highest + 5); },
       kErrDamagedPage, "outside 1.."},
      {"negative child", [](std::string& b, const Layout& l) { PutI32(b, l.root * kPage + 2, -3); },
       kErrDamagedPage, "outside 1.."},
      {"key longer than the key length",
       [](std::string& b, const Layout& l) { b[Item(l.leaf, 1) + 8] = 11; }, kErrDamagedPage,
       "key of 11 characters"},
      {"a leaf pointing back at the root",
       [](std::string& b, const Layout& l) { PutI32(b, l.leaf * kPage + 2, l.root); },
       kErrDamagedPage, "reached twice"},
      {"two children naming one page",
       [](std::string& b, const Layout& l) { PutI32(b, Item(l.root, 1) + 4, l.leaf); },
       kErrDamagedPage, "reached twice"},
      {"root past the highest page",
       [](std::string& b, const Layout& l) { PutI32(b, 16, l.highest + 1); }, kErrDamagedPage,
       "root"},
      {"entries out of order",
       [](std::string& b, const Layout& l) {
         for (std::size_t i = 0; i < 19; ++i)
           std::swap(b[Item(l.leaf, 1) + i], b[Item(l.leaf, 2) + i]);
       },
       kErrDamagedPage, "not above the entry before it"},
      {"entry count", [](std::string& b, const Layout&) { PutI32(b, 22, 5); }, 0,
       "tree holds 200 entries, header says 5"},
      {"index file cut short",
       [](std::string& b, const Layout& l) { b.resize(l.highest * kPage + 100); }, kErrShortRead,
       "index file:"},
      {"free chain head out of range",
       [](std::string& b, const Layout&) {
         PutI32(b, 0, 999);
         PutI32(b, 4, 1);
       },
       0, "free chain link 999 is outside"},
      {"highest below the pages in use",
       [](std::string& b, const Layout& l) { PutI32(b, 8, l.root - 1); }, kErrDamagedPage, "root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout l = Build();
    std::string bytes = Bytes();
    c.damage(bytes, l);
    PutBytes(bytes);
    Reopen();
    // A fatal assertion inside a helper leaves only that helper, so without this line the loop
    // would go on with a table that may not have opened.
    if (HasFatalFailure()) return;
    // A sound walk ends with an error too, the step past the last entry, so 0 in the case table
    // becomes kErrStepPastEnd here.
    Walk(1, c.walk_error != 0 ? c.walk_error : uint16_t{kErrStepPastEnd});
    int32_t record = 0;
    // The outcome of these four calls depends on the damage and is not asserted; they only have to
    // return.
    KeyLookup(table_, 1, &record, NumberedKey(150));
    KeyText key = NumberedKey(77);
    KeyLookupAtLeast(table_, 1, &record, &key);
    // One key added and one removed leave the totals as they were: in the entry count case the
    // tree keeps 200 entries and the header 5, as the expected text says.
    KeyInsert(table_, 1, 500, NumberedKey(500));
    KeyRemove(table_, 1, 150, NumberedKey(150));
    std::vector<std::string> violations = Check();
    EXPECT_TRUE(Reported(violations, c.reported))
        << (violations.empty() ? std::string("no violation") : violations.front());
    // Damaged tables are not written back: the next case starts afresh.
    DropTablePages(*table_);
    table_->states[1].header_dirty = false;
    table_->in_use_marked = false;
    Close();
  }
}

TEST_F(DamageTest, DamagedFreeChainStopsTheSplitThatNeedsAPage) {
  Layout l = Build();
  std::string bytes = Bytes();
  // With one page counted as free, the next split turns to the chain and meets a head past the
  // highest page.
  PutI32(bytes, 0, l.highest + 10);  // free head out of range
  PutI32(bytes, 4, 1);
  PutBytes(bytes);
  Reopen();
  uint16_t error = 0;
  // Rising keys all land in the rightmost leaf, which holds at most 62 items, so 200 more inserts
  // are sure to force a split. The error is picked up at once, before another insert can replace
  // it.
  for (int n = 201; n <= 400 && error == 0; ++n) {
    KeyInsert(table_, 1, n, NumberedKey(n));
    if (!EngineOk()) error = EngineError();
  }
  EXPECT_EQ(error, kErrFreeChain);
  EXPECT_FALSE(Check().empty());
  DropTablePages(*table_);
  table_->states[1].header_dirty = false;
}

TEST_F(DamageTest, PagesOutsideTreeAndFreeChainAreReported) {
  CreateAndOpen({{10, 0}});
  // 63 entries are one more than a page holds, so they take a root and two leaves. Once 62 are
  // left they fit one page, and a leaf and the old root are freed.
  for (int n = 1; n <= 63; ++n) Insert(1, NumberedKey(n), n);
  Remove(1, NumberedKey(1), 1);  // merge: two pages go to the free chain
  ASSERT_EQ(State(1).free_count, 2);
  Close();
  std::string bytes = Bytes();
  // -1 ends a chain. Head and count now agree that nothing is free, so the two pages are missed
  // only by comparing tree and chain with the page total.
  PutI32(bytes, 0, -1);
  PutI32(bytes, 4, 0);
  PutBytes(bytes);
  Reopen();
  EXPECT_TRUE(Reported(Check(), "index 1: 2 pages are neither in the tree nor in the free chain"));
}

TEST_F(DamageTest, DataFreeChainFaultsAreReported) {
  CreateAndOpen({{10, 0}});
  std::vector<uint8_t> record(32, 0);
  for (int n = 1; n <= 4; ++n) {
    int32_t number = 0;
    RecordInsert(table_, &number, record.data());
    ASSERT_TRUE(EngineOk());
  }
  RecordRemove(table_, 2);
  RecordRemove(table_, 3);  // chain 3 -> 2 -> end
  EXPECT_TRUE(Check().empty());
  Close();
  std::string data = dir_.ReadFile("T.DAT");
  // Record n starts at n * 32, with the header in place of record 0, and a removed record keeps
  // the link to the next one in its first four bytes. Offset 64 is therefore the link of record 2,
  // until now the end of the chain.
  PutI32(data, 2 * 32, 3);  // 2 links back to 3: a loop
  dir_.WriteFile("T.DAT", data);
  Reopen();
  std::vector<std::string> violations = Check();
  EXPECT_TRUE(Reported(violations, "data: free chain loops at 3"));
  Close();
  data = dir_.ReadFile("T.DAT");
  PutI32(data, 8, 9);  // highest 9, but the file holds 4 records
  dir_.WriteFile("T.DAT", data);
  Reopen();
  EXPECT_TRUE(Reported(Check(), "data: file holds 4 records, header says highest 9"));
}

}  // namespace
}  // namespace engine
