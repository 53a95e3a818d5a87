/*
 * Drives record storage and index-page allocation through the engine and compares the handle's
 * in-memory state with the raw bytes on disk. The record tests share one table T, created and
 * opened by the fixture; the page test builds its own table with two indexes. Both kinds of slot
 * follow one scheme: freed slots form a chain through their first four bytes, and the header holds
 * the chain head, the free count and the highest number. Outside save mode those counters reach
 * the disk at close, so tests that read or patch header bytes close the table first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/file_services.h"
#include "engine/internal/change_unit_end.h"
#include "engine/internal/engine_state.h"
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
#include "tests/support/engine_fixture.h"

namespace engine {
namespace {

// Record n starts at byte n * 30, and the header takes the place of record 0. Its fields checked
// here, up to byte 20, fit inside that length.
constexpr int32_t kLength = 30;

class RecordsTest : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Create("T", kLength);
    table_ = Open("T");
    ASSERT_NE(table_, nullptr);
  }
  void TearDown() override {
    if (table_ != nullptr) TableClose(&table_);
    EngineTest::TearDown();
  }
  // Closing writes the header counters out and opening loads them again, so this shows what
  // survives on disk. The close is checked first, so that its failure is not blamed on the open.
  void Reopen(bool save_mode = false) {
    TableClose(&table_);
    ASSERT_TRUE(EngineOk()) << EngineError();
    table_ = Open("T", false, save_mode);
    ASSERT_NE(table_, nullptr);
  }
  std::vector<uint8_t> Record(char fill) { return std::vector<uint8_t>(kLength, fill); }
  // A failed insert leaves the number alone, so the result is then 0, which is no valid record.
  int32_t Insert(char fill) {
    int32_t number = 0;
    RecordInsert(table_, &number, Record(fill).data());
    EXPECT_TRUE(EngineOk()) << EngineError();
    return number;
  }
  // Reads the file directly instead of through the engine, so a test can see what was really
  // written.
  std::string Stored(int32_t number) {
    return Bytes("T.DAT").substr(static_cast<std::size_t>(number) * kLength, kLength);
  }

  IsamTable* table_ = nullptr;
};

TEST_F(RecordsTest, FirstInsertIsRecordOneAtOffsetL) {
  EXPECT_EQ(Insert('a'), 1);
  // 60 bytes: the header in record 0, then record 1.
  EXPECT_EQ(Bytes("T.DAT").size(), 2u * kLength);
  EXPECT_EQ(Stored(1), std::string(kLength, 'a'));
  std::vector<uint8_t> back(kLength);
  RecordRead(table_, 1, back.data());
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(back, Record('a'));
}

TEST_F(RecordsTest, FreedRecordsAreReusedMostRecentFirst) {
  EXPECT_EQ(Insert('1'), 1);
  EXPECT_EQ(Insert('2'), 2);
  EXPECT_EQ(Insert('3'), 3);
  RecordRemove(table_, 2);
  RecordRemove(table_, 3);
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(table_->states[0].free_count, 2);
  // The chain is 3 -> 2 -> end, so inserts take 3, then 2. With the chain empty, the next number
  // is highest + 1 = 4.
  EXPECT_EQ(Insert('x'), 3);
  EXPECT_EQ(Insert('y'), 2);
  EXPECT_EQ(Insert('z'), 4);
  EXPECT_EQ(table_->states[0].free_head, -1);
  EXPECT_EQ(table_->states[0].free_count, 0);
  EXPECT_EQ(table_->states[0].highest, 4);
}

TEST_F(RecordsTest, RemovedRecordLinksToThePreviousHead) {
  for (char c = 'a'; c <= 'f'; ++c) Insert(c);
  RecordRemove(table_, 2);
  RecordRemove(table_, 5);
  ASSERT_TRUE(EngineOk());
  // Record 5 starts at byte 150 and links to 2, the head before it was freed; record 2, at byte
  // 60, was freed first and ends the chain with -1.
  EXPECT_EQ(I32At("T.DAT", 5 * kLength), 2);
  EXPECT_EQ(I32At("T.DAT", 2 * kLength), -1);
  EXPECT_EQ(Stored(5).substr(4), std::string(kLength - 4, 'e'));  // the rest is kept
  Reopen();
  EXPECT_EQ(I32At("T.DAT", 0), 5);
  EXPECT_EQ(I32At("T.DAT", 4), 2);
  EXPECT_EQ(I32At("T.DAT", 8), 6);
}

TEST_F(RecordsTest, NumbersOutOfRangeAreRefused) {
  Insert('a');
  Insert('b');
  // With two records the valid numbers are 1 and 2: 0 is the header and 3 is just past highest.
  for (int32_t number : {0, 3, -1, INT32_MIN}) {
    RecordRemove(table_, number);
    EXPECT_EQ(EngineError(), kErrRemoveRange) << number;
  }
  // Removing the same record twice would make the chain loop.
  RecordRemove(table_, 2);
  ASSERT_TRUE(EngineOk());
  RecordRemove(table_, 2);
  EXPECT_EQ(EngineError(), kErrRemoveRange);
  // The refused removal changed nothing: had record 2 been linked again, its link would be 2,
  // pointing at itself.
  EXPECT_EQ(table_->states[0].free_count, 1);
  EXPECT_EQ(I32At("T.DAT", 2 * kLength), -1);
  EXPECT_EQ(Insert('b'), 2);
  const std::string before = Bytes("T.DAT");
  RecordWrite(table_, 0, Record('z').data());
  EXPECT_EQ(EngineError(), kErrWriteRecordZero);
  EXPECT_EQ(Bytes("T.DAT"), before);

  std::vector<uint8_t> buffer(kLength);
  // The file is 90 bytes long and record 3 would start at byte 90, so nothing is left to read. A
  // negative number fails differently, as an operating system error.
  RecordRead(table_, 3, buffer.data());
  EXPECT_EQ(EngineError(), kErrShortRead);
  RecordRead(table_, -2, buffer.data());
  EXPECT_EQ(EngineError(), kErrDosFailure);
  RecordRead(table_, 0, buffer.data());  // the header record
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(platform::LoadI32(buffer.data() + 12), kLength);
}

TEST_F(RecordsTest, DamagedFreeChainFailsTheInsertAndKeepsTheHeader) {
  for (char c = 'a'; c <= 'c'; ++c) Insert(c);
  RecordRemove(table_, 2);
  Reopen();
  struct Case {
    const char* what;
    int32_t head;
    int32_t link;  // first four bytes of record 2
  };
  // Highest is 3 in every case, so a head of 4 or a link of 9 lies outside the table. Only -1 may
  // end the chain; 0 is as invalid as -7.
  const Case cases[] = {
      {"head past highest", 4, -1}, {"head 0", 0, -1},
      {"head below -1", -7, -1},    {"link 0", 2, 0},
      {"link past highest", 2, 9},  {"free count 0 under a chain", 2, -1},
  };
  for (const Case& c : cases) {
    // The header is patched while the table is closed, because an open handle works from its own
    // copy.
    TableClose(&table_);
    PatchI32("T.DAT", 0, c.head);
    PatchI32("T.DAT", 2 * kLength, c.link);
    PatchI32("T.DAT", 4, std::string(c.what) == "free count 0 under a chain" ? 0 : 1);
    table_ = Open("T");
    ASSERT_NE(table_, nullptr);
    const HeaderState before = table_->states[0];
    // An arbitrary start value that shows a failed insert does not write to the caller's number.
    int32_t number = 77;
    RecordInsert(table_, &number, Record('n').data());
    EXPECT_EQ(EngineError(), kErrFreeChain) << c.what;
    EXPECT_EQ(number, 77) << c.what;
    EXPECT_EQ(table_->states[0].free_head, before.free_head) << c.what;
    EXPECT_EQ(table_->states[0].free_count, before.free_count) << c.what;
    EXPECT_EQ(table_->states[0].highest, before.highest) << c.what;
  }
  // A negative highest (with an empty chain) cannot give a fresh number.
  TableClose(&table_);
  PatchI32("T.DAT", 0, -1);
  PatchI32("T.DAT", 8, -4);
  table_ = Open("T");
  ASSERT_NE(table_, nullptr);
  int32_t number = 0;
  RecordInsert(table_, &number, Record('n').data());
  EXPECT_EQ(EngineError(), kErrFreeChain);
  RecordRemove(table_, 1);
  EXPECT_EQ(EngineError(), kErrRemoveRange);
}

TEST_F(RecordsTest, InUseFlagMarksAnUnfinishedChange) {
  EXPECT_EQ(Bytes("T.DAT")[20], 0);
  Insert('a');
  // The flag goes to disk with the first change, while highest there is still 0. A clean close
  // writes the counters and clears the flag.
  EXPECT_EQ(Bytes("T.DAT")[20], 1);
  EXPECT_EQ(I32At("T.DAT", 8), 0);  // counters are written at close
  Reopen();
  EXPECT_EQ(Bytes("T.DAT")[20], 0);
  EXPECT_EQ(I32At("T.DAT", 8), 1);

  // Rewriting a record does not touch the header.
  RecordWrite(table_, 1, Record('b').data());
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(Bytes("T.DAT")[20], 0);
  EXPECT_EQ(Stored(1), std::string(kLength, 'b'));
}

TEST_F(RecordsTest, SaveModeWritesTheHeaderAtOnceAndNeverSetsTheFlag) {
  Reopen(/*save_mode=*/true);
  EXPECT_EQ(Insert('a'), 1);
  EXPECT_EQ(Insert('b'), 2);
  EXPECT_EQ(Bytes("T.DAT")[20], 0);
  EXPECT_EQ(I32At("T.DAT", 8), 2);
  RecordRemove(table_, 1);
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(I32At("T.DAT", 0), 1);
  EXPECT_EQ(I32At("T.DAT", 4), 1);
  EXPECT_EQ(Bytes("T.DAT")[20], 0);
  // One byte is the size of a journal with no entries, so no undo data remains after the change.
  EXPECT_EQ(Bytes("T.DIA").size(), 1u);
}

TEST_F(RecordsTest, ReadOnlyTablesRefuseChanges) {
  Insert('a');
  TableClose(&table_);
  table_ = Open("T", /*read_only=*/true);
  ASSERT_NE(table_, nullptr);
  int32_t number = 0;
  RecordInsert(table_, &number, Record('x').data());
  EXPECT_EQ(EngineError(), kErrReadOnly);
  RecordRemove(table_, 1);
  EXPECT_EQ(EngineError(), kErrReadOnly);
  // Skipping the lock does not get round the read-only check.
  RecordWrite(table_, 1, Record('x').data(), /*without_lock=*/true);
  EXPECT_EQ(EngineError(), kErrReadOnly);
  std::vector<uint8_t> buffer(kLength);
  RecordReadPastLock(table_, 1, buffer.data());
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(buffer, Record('a'));
  EXPECT_EQ(EngineErrorClass(), ErrorClass::kSuccess);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

class PageSlotTest : public engine_testing::EngineTest {};

// Index pages come from the same allocation; a page number past the rows of
// the index file appends a zeroed row first.
TEST_F(PageSlotTest, PagesGrowRowsAndReuseTheFreeChain) {
  // A page takes 62 * key length + 564 bytes, here for key lengths 1 and 2.
  Create("T", 30, {{1, 0}, {2, 0}});  // page sizes 626 and 688
  IsamTable* table = Open("T");
  ASSERT_NE(table, nullptr);
  // A row holds one page of each index, so page n of index 2 starts at n * 1314 + 626. Row 0 holds
  // the index headers.
  const int32_t row = 626 + 688;
  int32_t page = 0;
  ASSERT_TRUE(AllocateSlot(*table, 2, &page));
  EXPECT_EQ(page, 1);
  EXPECT_EQ(table->row_count, 1);
  // Index 1 numbers its pages separately, and its page 1 lies in the row already added for index
  // 2, so the file does not grow.
  ASSERT_TRUE(AllocateSlot(*table, 1, &page));
  EXPECT_EQ(page, 1);
  EXPECT_EQ(table->row_count, 1);
  ASSERT_TRUE(AllocateSlot(*table, 2, &page));
  EXPECT_EQ(page, 2);
  EXPECT_EQ(table->row_count, 2);
  EXPECT_EQ(Bytes("T.IX").size(), 3u * row);

  ASSERT_TRUE(FreeSlot(*table, 2, 1));
  EXPECT_EQ(I32At("T.IX", row + 626), -1);
  EXPECT_EQ(table->states[2].free_head, 1);
  ASSERT_TRUE(FreeSlot(*table, 2, 2));
  EXPECT_EQ(I32At("T.IX", 2 * row + 626), 1);
  EXPECT_EQ(table->states[2].free_count, 2);
  ASSERT_TRUE(AllocateSlot(*table, 2, &page));
  EXPECT_EQ(page, 2);
  EXPECT_TRUE(table->states[2].reused_free_slot);
  EXPECT_EQ(table->states[2].free_head, 1);

  // A link that leaves the section's pages is a damaged chain.
  PatchI32("T.IX", row + 626, 5);
  // Page 1 is the head and now links to 5, beyond highest page 2. The allocation must fail before
  // it changes the head or the count.
  const HeaderState before = table->states[2];
  EXPECT_FALSE(AllocateSlot(*table, 2, &page));
  EXPECT_EQ(EngineError(), kErrFreeChain);
  EXPECT_EQ(table->states[2].free_head, before.free_head);
  EXPECT_EQ(table->states[2].free_count, before.free_count);
  // Clears the expected error, so that the check after the close reports on the close alone.
  ResetStatus();
  TableClose(&table);
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(I32At("T.IX", 626 + 8), 2);  // highest page of index 2 written back
}

}  // namespace
}  // namespace engine
