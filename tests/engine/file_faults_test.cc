// Failing writes, short writes and failed commits reach the caller as engine
// errors and leave the counters and files consistent.
#include <gtest/gtest.h>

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
#include "tests/support/delegating_env.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fault_env.h"

namespace engine {
namespace {

using testing_support::FaultOp;
using testing_support::FaultRule;

constexpr int32_t kLength = 24;

class FileFaultsTest : public engine_testing::EngineTest {
 protected:
  std::vector<uint8_t> Record(char fill) { return std::vector<uint8_t>(kLength, fill); }

  // Declared before scoped_, which points to it: members are destroyed in reverse order, so
  // scoped_ is gone before faults_ is.
  testing_support::FaultEnv faults_;
  testing_support::ScopedEnv scoped_{&faults_};
};

// A failed insert must undo its slot allocation. Slot 2 is the only freed one, so both failures
// have to put it back at the head of the chain. Once it is reused the chain is empty, and the same
// is tried with a slot taken by raising highest.
TEST_F(FileFaultsTest, AFailedRecordWriteGivesTheSlotBack) {
  Create("T", kLength);
  IsamTable* table = Open("T");
  ASSERT_NE(table, nullptr);
  int32_t number = 0;
  for (char c : {'a', 'b', 'c'}) RecordInsert(table, &number, Record(c).data());
  RecordRemove(table, 2);
  ASSERT_TRUE(EngineOk());

  struct Case {
    const char* what;
    uint16_t dos_error;  // kDosOk: a short write
    uint16_t engine_error;
  };
  const Case cases[] = {
      {"failed write, reused slot", platform::kDosGeneralFailure, kErrDosFailure},
      {"short write, reused slot", platform::kDosOk, kErrShortWrite},
  };
  for (const Case& c : cases) {
    faults_.ClearFaults();
    // The in-use mark went out with the first insert, so the next write to the data file is the
    // record itself.
    faults_.AddFault({.op = FaultOp::kWrite, .name_pattern = "*.DAT", .error = c.dos_error});
    RecordInsert(table, &number, Record('x').data());
    EXPECT_EQ(EngineError(), c.engine_error) << c.what;
    EXPECT_EQ(table->states[0].free_head, 2) << c.what;
    EXPECT_EQ(table->states[0].free_count, 1) << c.what;
    EXPECT_EQ(table->states[0].highest, 3) << c.what;
  }
  faults_.ClearFaults();
  RecordInsert(table, &number, Record('y').data());
  EXPECT_EQ(number, 2);

  // A fresh slot goes back to highest.
  faults_.AddFault({.op = FaultOp::kWrite, .name_pattern = "*.DAT"});
  // Takes slot 4 and raises highest to 4. The failed write must bring it back to 3, or the next
  // insert would get 5 and leave a gap.
  RecordInsert(table, &number, Record('z').data());
  EXPECT_EQ(EngineError(), kErrDosFailure);
  EXPECT_EQ(table->states[0].highest, 3);
  faults_.ClearFaults();
  RecordInsert(table, &number, Record('z').data());
  EXPECT_EQ(number, 4);
  TableClose(&table);
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(I32At("T.DAT", 8), 4);
  EXPECT_EQ(I32At("T.DAT", 0), -1);
}

TEST_F(FileFaultsTest, AFailedInUseMarkIsTriedAgain) {
  Create("T", kLength);
  IsamTable* table = Open("T");
  // On a table just opened, the first write of a change is the in-use mark, not the record. If the
  // failed attempt counted as marked, the second insert would skip the mark and byte 20 would stay
  // 0.
  faults_.AddFault({.op = FaultOp::kWrite, .name_pattern = "*.DAT"});
  int32_t number = 0;
  RecordInsert(table, &number, Record('a').data());
  EXPECT_EQ(EngineError(), kErrDosFailure);
  EXPECT_EQ(table->states[0].highest, 0);
  faults_.ClearFaults();
  RecordInsert(table, &number, Record('a').data());
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(Bytes("T.DAT")[20], 1);
  TableClose(&table);
}

TEST_F(FileFaultsTest, ARefusedReadIsReadAroundTheRecordLock) {
  Create("T", kLength);
  IsamTable* table = Open("T");
  int32_t number = 0;
  RecordInsert(table, &number, Record('a').data());
  // This fault hits one read only. The full read is refused, and the second, which leaves out the
  // first four bytes, goes through: 20 bytes arrive, the start of the buffer stays untouched and
  // the error says the record is partial.
  faults_.AddFault({.op = FaultOp::kRead, .name_pattern = "*.DAT"});
  std::vector<uint8_t> buffer(kLength, 'z');
  RecordReadPastLock(table, 1, buffer.data());
  EXPECT_EQ(EngineError(), kErrPastLockPartial);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "zzzz");
  EXPECT_EQ(std::string(buffer.begin() + 4, buffer.end()), std::string(kLength - 4, 'a'));
  // Two refused reads: the DOS failure stands.
  faults_.ClearFaults();
  faults_.AddFault({.op = FaultOp::kRead, .name_pattern = "*.DAT", .nth = 1, .sticky = true});
  RecordReadPastLock(table, 1, buffer.data());
  EXPECT_EQ(EngineError(), kErrDosFailure);
  faults_.ClearFaults();
  TableClose(&table);
  EXPECT_TRUE(EngineOk());
}

TEST_F(FileFaultsTest, LongTransfersGoInPiecesOf65520Bytes) {
  FileBlock file;
  file.name = Name("BIG");
  ASSERT_TRUE(CreateTableFile(file));
  // 131047 bytes, which makes three pieces: 65520, 65520 and 7.
  std::vector<uint8_t> bytes(2 * 65520 + 7);
  // The pattern repeats every 256 bytes, and 65520 leaves a remainder of 240 when divided by 256,
  // so a full piece stored or read one piece off shows up in the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  uint64_t writes = faults_.Calls(FaultOp::kWrite, "*BIG");
  ASSERT_TRUE(WriteAt(file, 3, bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(faults_.Calls(FaultOp::kWrite, "*BIG") - writes, 3u);
  std::vector<uint8_t> back(bytes.size());
  uint64_t reads = faults_.Calls(FaultOp::kRead, "*BIG");
  ASSERT_TRUE(ReadAt(file, 3, back.data(), static_cast<uint32_t>(back.size())));
  EXPECT_EQ(faults_.Calls(FaultOp::kRead, "*BIG") - reads, 3u);
  EXPECT_EQ(back, bytes);

  writes = faults_.Calls(FaultOp::kWrite, "*BIG");
  // 3073 zeros go out as 1536, 1536 and 1. They fall inside the bytes already written, so the size
  // stays 3 + 131047 = 131050.
  ASSERT_TRUE(WriteZeros(file, 0, 1536 * 2 + 1));
  EXPECT_EQ(faults_.Calls(FaultOp::kWrite, "*BIG") - writes, 3u);
  uint32_t size = 0;
  ASSERT_TRUE(FileSize(file, &size));
  EXPECT_EQ(size, bytes.size() + 3);

  // Past 4 GiB no 32-bit position reaches.
  EXPECT_FALSE(ReadAt(file, 0xFFFFFFF0u, back.data(), 32));
  EXPECT_EQ(EngineError(), kErrDosFailure);
  ASSERT_TRUE(CloseTableFile(file));
  // The first close gives the handle up, so a second close and a later read both end with the
  // invalid handle error.
  EXPECT_FALSE(CloseTableFile(file));
  EXPECT_EQ(EngineError(), kErrDosInvalidHandle);
  EXPECT_FALSE(ReadAt(file, 0, back.data(), 1));
  EXPECT_EQ(EngineError(), kErrDosInvalidHandle);
}

TEST_F(FileFaultsTest, AFailedCreateLeavesNoFiles) {
  // Only a write to the index file fails, yet T.DAT has to go as well: a data file without its
  // index must not stay behind.
  faults_.AddFault({.op = FaultOp::kWrite, .name_pattern = "*.IX"});
  TableCreate(Name("T"), kLength, 1, std::vector<KeyDescription>{{8, 0}});
  EXPECT_EQ(EngineError(), kErrDosFailure);
  EXPECT_FALSE(Exists("T.DAT"));
  EXPECT_FALSE(Exists("T.IX"));
}

TEST_F(FileFaultsTest, AFailedHeaderWriteAtCloseKeepsTheTableOpen) {
  Create("T", kLength);
  IsamTable* table = Open("T");
  int32_t number = 0;
  RecordInsert(table, &number, Record('a').data());
  // Set after the insert, so it meets the header write of the close. The failed close keeps both
  // the caller's pointer and the entry in open_tables, which lets the second call finish the job.
  faults_.AddFault({.op = FaultOp::kWrite, .name_pattern = "*.DAT"});
  TableClose(&table);
  EXPECT_EQ(EngineError(), kErrDosFailure);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Engine().open_tables.size(), 1u);
  faults_.ClearFaults();
  TableClose(&table);
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(I32At("T.DAT", 8), 1);
  EXPECT_EQ(Bytes("T.DAT")[20], 0);
}

TEST_F(FileFaultsTest, AFailedCommitIsReported) {
  Create("T", kLength);
  IsamTable* table = Open("T", false, /*save_mode=*/true);
  ASSERT_NE(table, nullptr);
  int32_t number = 0;
  RecordInsert(table, &number, Record('a').data());
  ASSERT_TRUE(EngineOk());
  // In save mode a record write is followed by a commit. Here the write passes and the commit
  // fails, which gives the plain DOS failure and not a rolled-back error. The fault is then used
  // up, so the close succeeds.
  faults_.AddFault({.op = FaultOp::kSync, .name_pattern = "*.DAT"});
  RecordWrite(table, 1, Record('b').data());
  EXPECT_EQ(EngineError(), kErrDosFailure);
  TableClose(&table);
  EXPECT_TRUE(EngineOk());
}

TEST_F(FileFaultsTest, SaveModeReportsAFailedInsertAsRolledBack) {
  Create("T", kLength);
  IsamTable* table = Open("T", false, /*save_mode=*/true);
  ASSERT_NE(table, nullptr);
  int32_t number = 0;
  RecordInsert(table, &number, Record('a').data());
  ASSERT_TRUE(EngineOk());
  const std::string before = Bytes("T.DAT");
  // The record write (the first write of the insert) fails.
  faults_.AddFault({.op = FaultOp::kWrite, .name_pattern = "*.DAT"});
  RecordInsert(table, &number, Record('b').data());
  EXPECT_EQ(EngineError(), kErrRolledBackRecordInsert);
  EXPECT_EQ(EngineErrorClass(), ErrorClass::kRolledBack);
  // The insert is undone in memory and on disk: highest is back at 1 and the data file matches the
  // earlier copy byte for byte. T.DIA is left with one byte, too short to hold a saved record.
  EXPECT_EQ(table->states[0].highest, 1);
  EXPECT_EQ(Bytes("T.DAT"), before);
  EXPECT_EQ(Bytes("T.DIA").size(), 1u);
  faults_.ClearFaults();
  TableClose(&table);
  EXPECT_TRUE(EngineOk());
}

}  // namespace
}  // namespace engine
