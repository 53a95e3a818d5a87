/*
 * Tests an index page in its two forms: wide in memory, where each item has room for a 35
 * character key, and packed on disk, where the stride follows the key length of the index. The
 * first tests run packing, comparing and searching on pages built by hand, without a table. The
 * BtreeTest cases then create real index files and check sizes, offsets and which bytes a store
 * touches. The last one closes the table before it reads or edits the file, so that changed pages
 * are on disk by then.
 */
#include "engine/internal/index_page.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/file_services.h"
#include "engine/internal/change_unit_end.h"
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
using btree_testing::NumberedKey;

// Records, children and keys differ between neighbouring items, so an item moved to a wrong place
// shows up. The keys run from 'B' at item 1 to 'Z' at item 25 and go on with 'A' at item 26: they
// are not in key order, so this page suits packing but not SearchPage.
WidePage FullPage(int key_length) {
  WidePage page;
  page.set_count(kPageMaxItems);
  page.set_child(0, 77);
  for (int j = 1; j <= kPageMaxItems; ++j) {
    page.set_record(j, 1000 + j);
    page.set_child(j, 2000 + j);
    page.set_key(
        j, std::string(static_cast<std::size_t>(key_length), static_cast<char>('A' + j % 26)));
  }
  return page;
}

// With keys of 35 the stride is 44 in both forms, so packing must not change a byte, and a full
// page uses 6 + 62 x 44 = 2734 bytes, its whole place.
TEST(IndexPageTest, KeyLength35IsTheDiskFormAlready) {
  WidePage page = FullPage(35);
  WidePage packed = page;
  PackPage(packed, 35);
  EXPECT_EQ(packed.bytes, page.bytes);
  EXPECT_EQ(UsedPageBytes(kPageMaxItems, 35), static_cast<uint32_t>(PageSizeForKey(35)));
}

TEST(IndexPageTest, PackPlacesItemsAtTheDiskStrideAndUnpackRestoresThem) {
  for (int k : {1, 11, 15, 30, 34}) {
    WidePage page = FullPage(k);
    WidePage packed = page;
    PackPage(packed, k);
    const int stride = k + 9;
    for (int j = 1; j <= kPageMaxItems; ++j) {
      // The items follow a 2 byte count and the 4 byte child 0. Each holds its record at 0, its
      // child at 4, the key's length byte at 8 and the characters from 9, hence the stride of k +
      // 9: with k = 11, item 2 starts at 26.
      const uint8_t* item = packed.bytes.data() + 6 + (j - 1) * stride;
      ASSERT_EQ(platform::LoadI32(item), 1000 + j) << "k " << k << " item " << j;
      ASSERT_EQ(platform::LoadI32(item + 4), 2000 + j);
      ASSERT_EQ(item[8], k);
      ASSERT_EQ(item[9], static_cast<uint8_t>('A' + j % 26));
    }
    EXPECT_EQ(platform::LoadI32(packed.bytes.data() + 2), 77);
    // Unpacks in place. The fields are compared, not the raw bytes, so it does not matter what the
    // unused room of a wide item holds.
    UnpackPage(packed, k);
    for (int j = 1; j <= kPageMaxItems; ++j) {
      ASSERT_EQ(packed.record(j), page.record(j));
      ASSERT_EQ(packed.child(j), page.child(j));
      ASSERT_EQ(packed.key(j), page.key(j));
    }
  }
  EXPECT_EQ(UsedPageBytes(kPageMaxItems, 11), 1246u);
}

TEST(IndexPageTest, EntryOrder) {
  struct Case {
    std::string a;
    int32_t ra;
    std::string b;
    int32_t rb;
    bool duplicates;
    int expected;
  };
  const Case cases[] = {
      {"AB", 1, "ABC", 1, false, -1},
      {"ABC", 1, "AB", 1, false, 1},
      {"ABD", 1, "ABC", 9, false, 1},
      {"\x80", 1, "zzz", 1, false, 1},  // above 127 sorts after ASCII
      {"", 1, "A", 1, false, -1},
      {"ABC", 3, "ABC", 7, false, 0},  // without duplicates the record is not compared
      {"ABC", 3, "ABC", 7, true, -1},
      {"ABC", 7, "ABC", 3, true, 1},
      {"ABC", 7, "ABC", 7, true, 0},
      {"ABC", -5, "ABC", 0x7FFFFFFF, true, -1},  // no wrap of the difference
  };
  for (const Case& c : cases) {
    WideItem item;
    item.set_key(c.b);
    int got =
        CompareEntry(reinterpret_cast<const uint8_t*>(c.a.data()), static_cast<int>(c.a.size()),
                     c.ra, item.key_field(), c.rb, c.duplicates);
    EXPECT_EQ(got, c.expected) << c.a << "/" << c.ra << " vs " << c.b << "/" << c.rb;
  }
}

// The position is that of the item found, or else of the last item below the key, which is also
// the number of the child to descend into: "C" lies between "B" and "D" and gives 1, "A" gives 0.
TEST(IndexPageTest, SearchFindsItemsAndTheChildBetween) {
  WidePage page;
  page.set_count(3);
  const char* keys[] = {"B", "D", "F"};
  for (int j = 1; j <= 3; ++j) {
    page.set_key(j, keys[j - 1]);
    page.set_record(j, j);
  }
  struct Case {
    const char* key;
    bool found;
    int position;
  };
  const Case cases[] = {{"A", false, 0}, {"B", true, 1}, {"C", false, 1}, {"D", true, 2},
                        {"E", false, 2}, {"F", true, 3}, {"G", false, 3}};
  for (const Case& c : cases) {
    PageSearchResult r = SearchPage(page, c.key, 0, false);
    EXPECT_EQ(r.found, c.found) << c.key;
    EXPECT_EQ(r.position, c.position) << c.key;
  }
  page.set_count(0);
  EXPECT_EQ(SearchPage(page, "A", 0, false).position, 0);
}

// Page sizes are 6 + 62 x (key length + 9), so 15 gives 1494. A row holds one page of each index
// side by side, and an index's section starts after the pages of those before it. A new file is a
// single row.
TEST_F(BtreeTest, PageAndRowSizesOfTheFileDatabaseIndexes) {
  CreateAndOpen({{15, 0}, {15, 1}, {11, 1}, {30, 1}});
  EXPECT_EQ(State(1).unit_size, 1494);
  EXPECT_EQ(State(2).unit_size, 1494);
  EXPECT_EQ(State(3).unit_size, 1246);
  EXPECT_EQ(State(4).unit_size, 2424);
  EXPECT_EQ(State(4).section_offset, 1494 + 1494 + 1246);
  EXPECT_EQ(table_->row_size, 6658);
  EXPECT_EQ(Bytes().size(), 6658u);
}

// A full page of key length 11 writes 6 + 62 x 20 = 1246 bytes; a page of 61
// items leaves the last 20 bytes of its place as they were.
TEST_F(BtreeTest, StoringAPageWritesOnlyItsUsedBytes) {
  CreateAndOpen({{11, 0}});
  for (int n = 1; n <= 62; ++n) Insert(1, NumberedKey(n, 9), n);
  Close();
  const std::size_t page1 = 1246;  // one index: row size 1246, page 1 at 1 x 1246
  std::string bytes = Bytes();
  ASSERT_EQ(bytes.size(), 2u * 1246);
  auto at = [&](std::size_t offset) {
    return reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
  };
  EXPECT_EQ(platform::LoadU16(at(page1)), 62);
  const uint8_t* last = at(page1 + 6 + 61 * 20);
  EXPECT_EQ(platform::LoadI32(last), 62);
  EXPECT_EQ(last[8], 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(last + 9), 10), NumberedKey(62, 9));

  Reopen();
  // Drops the last item, so the page's used bytes now end at 6 + 61 x 20 = 1226.
  Remove(1, NumberedKey(62, 9), 62);
  Close();
  bytes = Bytes();
  for (std::size_t i = page1 + 1226; i < page1 + 1246; ++i) bytes[i] = '\xAA';
  PutBytes(bytes);
  Reopen();
  // Taking an entry out and putting it back changes the page, so it is stored again, yet leaves it
  // at 61 items. The marked bytes survive only if the store stops at 1226.
  Remove(1, NumberedKey(1, 9), 1);
  Insert(1, NumberedKey(1, 9), 1);
  Close();
  bytes = Bytes();
  EXPECT_EQ(platform::LoadU16(at(page1)), 61);
  EXPECT_EQ(bytes.substr(page1 + 1226, 20), std::string(20, '\xAA'));
}

}  // namespace
}  // namespace engine
