// Inputs found by fuzzing: a data or key header whose highest record or page
// lies past the end of its file. A new record or page would have been
// written there, growing the file by up to 4 GB.
#include <gtest/gtest.h>

#include <vector>

#include "common/host/var_record.h"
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
#include "tests/support/engine_fixture.h"

namespace engine {
namespace {

class HeaderPastEndTest : public engine_testing::EngineTest {
 protected:
  static constexpr int32_t kLength = 316;

  // A table of two records whose header then claims `highest`.
  void Build(int32_t highest) {
    const KeyDescription keys[] = {{15, 0}};
    TableCreate(Name(), kLength, 1, keys);
    ASSERT_TRUE(EngineOk()) << EngineError();
    Open();
    std::vector<uint8_t> record(kLength, 'r');
    for (int n = 0; n < 2; ++n) {
      int32_t number = 0;
      RecordInsert(table_, &number, record.data());
      ASSERT_TRUE(EngineOk()) << EngineError();
    }
    TableClose(&table_);
    ASSERT_TRUE(EngineOk()) << EngineError();
    std::vector<uint8_t> bytes(4);
    platform::StoreI32(bytes.data(), highest);
    Patch("T.DAT", 8, bytes);
    Open();
  }
  void Open() {
    TableOpen(&table_, Name(), false, false, false, false);
    ASSERT_TRUE(EngineOk()) << EngineError();
  }
  void TearDown() override {
    if (table_ != nullptr) TableClose(&table_);
    EngineTest::TearDown();
  }
  IsamTable* table_ = nullptr;
};

// The fuzzer's input claimed some 6,000,000 records in a file of a few: the
// next record would have been written 2 GB past the end of the file.
TEST_F(HeaderPastEndTest, NoRecordIsWrittenPastTheEndOfTheFile) {
  struct Case {
    const char* name;
    int32_t highest;
    uint16_t error;
  };
  const Case cases[] = {
      {"header true to the file", 2, kErrNone},
      {"one record fewer than claimed", 3, kErrShortRead},
      {"millions past the end", 6'000'000, kErrShortRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.highest);
    if (HasFatalFailure()) return;
    const std::size_t size = Bytes("T.DAT").size();
    std::vector<uint8_t> record(kLength, 'n');
    int32_t number = 0;
    RecordInsert(table_, &number, record.data());
    EXPECT_EQ(EngineError(), c.error);
    if (c.error == kErrNone) {
      EXPECT_EQ(number, 3);
    } else {
      EXPECT_EQ(table_->states[0].highest, c.highest);
      // A section chain stored over the same header fails the same way, and
      // so does removing the highest record, whose free link would be
      // written there.
      std::vector<uint8_t> long_record(700, 'l');
      int32_t reference = 0;
      common::AddVarRecord(table_, &reference, long_record.data(), 700);
      EXPECT_EQ(EngineError(), kErrShortRead);
      RecordRemove(table_, c.highest);
      EXPECT_EQ(EngineError(), kErrShortRead);
      EXPECT_EQ(table_->states[0].free_count, 0);
    }
    TableClose(&table_);
    if (c.error != kErrNone) {
      EXPECT_EQ(Bytes("T.DAT").size(), size);
    }
  }
}

// The fuzzer's input claimed millions of pages in a key header of an index
// file of a few rows: the next page's row would have been written there.
TEST_F(HeaderPastEndTest, NewPageIsNotPlacedPastTheEndOfTheIndexFile) {
  struct Case {
    const char* name;
    int32_t highest;
    uint16_t error;
  };
  const Case cases[] = {
      {"header true to the file", 0, kErrNone},
      {"one page more than the file holds", 1, kErrShortRead},
      {"a million past the end", 1'000'000, kErrShortRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(2);
    if (HasFatalFailure()) return;
    TableClose(&table_);
    std::vector<uint8_t> bytes(4);
    platform::StoreI32(bytes.data(), c.highest);
    Patch("T.IX", 8, bytes);  // the only index's highest page; the index is empty
    Open();
    if (HasFatalFailure()) return;
    const std::size_t size = Bytes("T.IX").size();
    KeyInsert(table_, 1, 1, KeyText("FIRST"));
    EXPECT_EQ(EngineError(), c.error);
    if (c.error != kErrNone) {
      EXPECT_EQ(table_->states[1].highest, c.highest);
      EXPECT_EQ(KeyTotal(table_, 1), 0);
    }
    TableClose(&table_);
    if (c.error != kErrNone) {
      EXPECT_EQ(Bytes("T.IX").size(), size);
    }
  }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// The fuzzer's input (a replayed journal) left one index claiming far more
// pages than the file holds, and another index claiming some too: the rows
// were taken to exist, and the second index's next page was written
// hundreds of rows past the end of the file.
TEST_F(HeaderPastEndTest, RowsClaimedByAnotherIndexAreNotTakenToExist) {
  const KeyDescription keys[] = {{4, 0}, {6, 0}};
  TableCreate(Name(), kLength, 2, keys);
  ASSERT_TRUE(EngineOk()) << EngineError();
  std::vector<uint8_t> bytes(4);
  platform::StoreI32(bytes.data(), 1'000'000);
  Patch("T.IX", 8, bytes);  // index 1's highest page
  platform::StoreI32(bytes.data(), 500);
  Patch("T.IX", static_cast<std::size_t>(PageSizeForKey(4)) + 8, bytes);  // index 2's
  Open();
  if (HasFatalFailure()) return;
  const std::size_t size = Bytes("T.IX").size();
  KeyInsert(table_, 2, 1, KeyText("FIRST"));
  EXPECT_EQ(EngineError(), kErrShortRead);
  EXPECT_EQ(table_->states[2].highest, 500);
  TableClose(&table_);
  EXPECT_EQ(Bytes("T.IX").size(), size);
}

}  // namespace
}  // namespace engine
