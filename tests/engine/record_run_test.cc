/*
 * Checks reading a run of consecutive records into one buffer, and the figures reported from the
 * data header. Every test starts with three records of 30 bytes, filled with 'a', 'b' and 'c', in
 * a table opened through an environment that counts file reads. The count shows that a valid run
 * costs one read of the data file and that a run outside the records costs none. The other tests
 * cover a closed table and a header that promises more records than the file holds.
 */
#include <gtest/gtest.h>

#include <cstdint>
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
#include "tests/support/delegating_env.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fault_env.h"

namespace engine {
namespace {

constexpr int32_t kLength = 30;

// A table of three records 'a', 'b', 'c', opened through a FaultEnv that
// counts the reads of the data file.
class RecordRunTest : public engine_testing::EngineTest {
 protected:
  // The base SetUp has to run before Create and Open. A failed ASSERT here makes gtest skip the
  // test body but still run TearDown.
  void SetUp() override {
    EngineTest::SetUp();
    Create("T", kLength);
    table_ = Open("T");
    ASSERT_NE(table_, nullptr);
    for (char fill : {'a', 'b', 'c'}) {
      std::vector<uint8_t> record(kLength, static_cast<uint8_t>(fill));
      int32_t number = 0;
      RecordInsert(table_, &number, record.data());
      ASSERT_TRUE(EngineOk()) << EngineError();
    }
  }
  void TearDown() override {
    // The pointer is null when SetUp failed before the open or when the test closed the table
    // itself.
    if (table_ != nullptr) TableClose(&table_);
    EngineTest::TearDown();
  }
  // The count runs from the start of the test and includes reads made while opening, so tests
  // compare the values before and after a call.
  uint64_t DataReads() const { return counting_.Calls(testing_support::FaultOp::kRead, "*.DAT"); }

  testing_support::FaultEnv counting_;
  // Declared after counting_, whose address it takes, and so destroyed before it. Both exist
  // before SetUp runs, which is why the files opened there are already counted.
  testing_support::ScopedEnv scoped_{&counting_};
  IsamTable* table_ = nullptr;
};

TEST_F(RecordRunTest, ReadsTheRunInOneRequest) {
  std::vector<uint8_t> run(3 * kLength);
  const uint64_t before = DataReads();
  RecordReadRun(table_, 1, 3, run.data());
  ASSERT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(DataReads() - before, 1u);
  // Integer division gives the record a byte belongs to: bytes 0 to 29 expect 'a', 30 to 59 'b'
  // and 60 to 89 'c'.
  for (int i = 0; i < 3 * kLength; ++i) EXPECT_EQ(run[i], 'a' + i / kLength) << i;

  // Clears out the first run, so that a leftover 'b' or 'c' cannot pass for newly read data.
  run.assign(run.size(), 'x');
  RecordReadRun(table_, 2, 2, run.data(), true);
  ASSERT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(run[0], 'b');
  EXPECT_EQ(run[kLength - 1], 'b');
  EXPECT_EQ(run[kLength], 'x');  // the bytes after the run are not touched
}

TEST_F(RecordRunTest, RefusesRunsOutsideTheRecords) {
  struct Case {
    int32_t first, last;
  };
  // In order: a start at 0, a negative start, a reversed run, an end past record 3, and a run
  // wholly past it.
  for (const Case c : {Case{0, 1}, Case{-1, 2}, Case{2, 1}, Case{1, 4}, Case{4, 4}}) {
    // Four records of room, enough for 1..4 even if that run were read by mistake.
    std::vector<uint8_t> run(4 * kLength, 'x');
    const uint64_t before = DataReads();
    RecordReadRun(table_, c.first, c.last, run.data());
    EXPECT_FALSE(EngineOk()) << c.first << ".." << c.last;
    EXPECT_EQ(EngineError(), kErrRemoveRange) << c.first << ".." << c.last;
    // The range is refused before the data file is touched.
    EXPECT_EQ(DataReads(), before) << c.first << ".." << c.last;
    EXPECT_EQ(run[0], 'x');
  }
}

TEST_F(RecordRunTest, RefusesAClosedTable) {
  // TableClose sets table_ to null, so the old pointer value is kept to show that the engine
  // recognises a table that is no longer open.
  IsamTable* stale = table_;
  TableClose(&table_);
  ASSERT_TRUE(EngineOk()) << EngineError();
  std::vector<uint8_t> run(kLength);
  RecordReadRun(stale, 1, 1, run.data());
  EXPECT_EQ(EngineError(), kErrBadTable);
}

// A header that names records the file does not hold: the run is a short read.
TEST_F(RecordRunTest, RunPastTheEndOfTheFileIsAShortRead) {
  // The header is patched with the table closed, so that the next open reads the changed value.
  TableClose(&table_);
  ASSERT_TRUE(EngineOk()) << EngineError();
  PatchI32("T.DAT", 8, 5);  // highest record
  table_ = Open("T", /*read_only=*/true);
  ASSERT_NE(table_, nullptr);
  std::vector<uint8_t> run(5 * kLength);
  // With the highest record raised to 5, the run 3..5 passes the range check. It fails only in the
  // read, because the file holds just record 3 of the three.
  RecordReadRun(table_, 3, 5, run.data());
  EXPECT_EQ(EngineError(), kErrShortRead);
  // A failed run does not spoil the table: a run that lies within the file succeeds and clears the
  // error.
  RecordReadRun(table_, 3, 3, run.data());
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(run[0], 'c');
}

// The figures a layer above reads without the engine's internals.
TEST_F(RecordRunTest, FiguresShowTheDataHeader) {
  // Removing the middle record leaves the highest number at 3 and makes record 2 the head and only
  // entry of the free list.
  RecordRemove(table_, 2);
  ASSERT_TRUE(EngineOk()) << EngineError();
  RecordFigures figures;
  ASSERT_TRUE(GetRecordFigures(table_, &figures));
  EXPECT_EQ(figures.record_length, kLength);
  EXPECT_EQ(figures.highest, 3);
  EXPECT_EQ(figures.free_head, 2);
  EXPECT_EQ(figures.free_count, 1);
  EXPECT_TRUE(TableIsOpen(table_));
  EXPECT_EQ(OpenTableCount(), 1u);
  EXPECT_TRUE(EngineStarted());
}

}  // namespace
}  // namespace engine
