// The entries of a walk of the shared file database, each reached and read
// under one read lock: what is locked when, what a failure under the lock
// leaves, and what a walk inside a change keeps. Another station is stood
// in for by a handle of the dialog file of its own, whose lock of station
// 1's slot succeeds only while station 1 holds no lock.
#include "common/host/walk_step.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/host/file_database.h"
#include "common/host/file_database_walk.h"
#include "common/host/file_record.h"
#include "common/host/keyword_index_words.h"
#include "common/host/record_walk.h"
#include "common/text/upcase.h"
#include "engine/engine.h"
#include "tests/support/console_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fatal_capture.h"
#include "tests/support/fault_env.h"
#include "tests/support/virtual_clock_env.h"

namespace common {
namespace {

using hostdb_testing::FatalCapture;
using testing_support::FaultOp;
using testing_support::FaultRule;
using testing_support::VirtualClockEnv;

// In key-1 order (area, then name), records of one section and of longer
// chains alternate, so that a shorter record is read over a longer one.
std::vector<FileRecord> Records() {
  struct Shape {
    const char* name;
    int16_t area;
    std::size_t long_text;
  };
  const Shape shapes[] = {{"A.ZIP", 1, 1201}, {"B.ZIP", 1, 0},   {"C.ZIP", 1, 700},
                          {"D.ZIP", 2, 0},    {"E.ZIP", 2, 310}, {"F.ZIP", 2, 5}};
  std::vector<FileRecord> records;
  for (const Shape& shape : shapes) {
    FileRecord record;
    record.SetName(shape.name);
    record.SetArea(shape.area);
    record.SetSize(static_cast<int32_t>(1000 + shape.long_text));
    record.SetText(std::string("Text of ") + shape.name);
    std::vector<uint8_t> long_text(shape.long_text);
    for (std::size_t i = 0; i < long_text.size(); ++i) {
      long_text[i] = static_cast<uint8_t>('a' + i % 26);
    }
    record.SetLongText(long_text);
    records.push_back(record);
  }
  return records;
}

// Station 1's read lock is its own slot: byte 3 + 1 of the dialog file (the
// file database has 4 keys, so a slot is 1 byte).
constexpr uint64_t kStationOneSlot = 4;

class WalkStepTest : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    InitUpcaseTable();
    InitKeywordCharSets();
    ASSERT_TRUE(OpenFileDatabase(Settings(false)));
    for (const FileRecord& record : Records()) {
      int32_t reference = 0;
      ASSERT_TRUE(CurrentFileDatabase()->Add(&reference, record.data()));
    }
    CloseFileDatabase();
    engine::EngineStop();

    platform::SetCurrentEnv(&faults_);
    engine::StationNumber = 1;
    ASSERT_NE(engine::EngineStart(2, engine::kMinimumBuffersOnly, 0), 0u);
    ASSERT_TRUE(OpenFileDatabase(Settings(true)));
    ASSERT_EQ(clock_.OpenFile(dir_.Join("ALLFILES.DIA"), platform::OpenAccess::kReadWrite,
                              &other_station_),
              platform::kDosOk);
  }
  void TearDown() override {
    other_station_.reset();
    CloseFileDatabase();
    platform::SetCurrentEnv(nullptr);
    EngineTest::TearDown();
  }

  FileDatabaseSettings Settings(bool shared) const {
    FileDatabaseSettings settings;
    settings.file_db_path = dir_.path() + "/";
    settings.shared = shared;
    return settings;
  }

  // True when another station could lock station 1's slot now.
  bool NothingHeld() {
    if (other_station_->Lock(kStationOneSlot, 1) != platform::kDosOk) return false;
    return other_station_->Unlock(kStationOneSlot, 1) == platform::kDosOk;
  }

  // The records of a whole walk; `at_poll` and `at_visit` run between
  // entries. The walk stops when an operation failed, as the console's stop
  // test does.
  std::vector<FileRecord> Walk(const std::function<void()>& at_poll,
                               const std::function<void()>& at_visit) {
    FileDatabaseWalk walk;
    std::vector<FileRecord> visited;
    WalkIndexOne(
        walk,
        [&] {
          const bool failed = !engine::EngineOk();
          at_poll();
          return failed;
        },
        [&](const FileRecord& record) {
          at_visit();
          visited.push_back(record);
          return true;
        });
    return visited;
  }

  static void ExpectAllRecords(const std::vector<FileRecord>& visited) {
    const std::vector<FileRecord> records = Records();
    ASSERT_EQ(visited.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      // The whole buffer: the fixed part as stored, zero past it (the long
      // text is not read), also where a longer record was read before.
      auto expected = records[i].bytes();
      std::fill(expected.begin() + common::kFileRecordFixedLength, expected.end(), 0);
      EXPECT_EQ(visited[i].bytes(), expected) << records[i].Name().str();
    }
  }

  console_testing::ScopedConsole console_{25, platform::Display::kColor};
  VirtualClockEnv clock_;
  testing_support::FaultEnv faults_{&clock_};
  std::unique_ptr<platform::File> other_station_;
};

TEST_F(WalkStepTest, EachEntryTakesOneReadLockAndNoneIsHeldBetweenEntries) {
  const uint64_t locks = faults_.Calls(FaultOp::kLock, "*.DIA");
  const uint64_t unlocks = faults_.Calls(FaultOp::kUnlock, "*.DIA");
  int held_at_poll = 0;
  int held_at_visit = 0;
  std::vector<FileRecord> visited = Walk([&] { held_at_poll += NothingHeld() ? 0 : 1; },
                                         [&] { held_at_visit += NothingHeld() ? 0 : 1; });
  ExpectAllRecords(visited);
  EXPECT_EQ(held_at_poll, 0);
  EXPECT_EQ(held_at_visit, 0);
  // The rewind's, one for each entry, and the step that finds the end.
  const std::size_t expected = Records().size() + 2;
  EXPECT_EQ(faults_.Calls(FaultOp::kLock, "*.DIA") - locks, expected);
  EXPECT_EQ(faults_.Calls(FaultOp::kUnlock, "*.DIA") - unlocks, expected);
  EXPECT_TRUE(NothingHeld());
}

// A walk inside a change (the table write lock held) takes no read lock: it
// would give the write lock up.
TEST_F(WalkStepTest, AWalkInsideAChangeKeepsTheWriteLock) {
  FileDatabase& db = *CurrentFileDatabase();
  db.Lock();
  ASSERT_TRUE(engine::TableHasWriteLock(db.table()));
  int write_locked_at_visit = 0;
  std::vector<FileRecord> visited =
      Walk([] {}, [&] { write_locked_at_visit += engine::TableHasWriteLock(db.table()) ? 1 : 0; });
  ExpectAllRecords(visited);
  EXPECT_EQ(write_locked_at_visit, static_cast<int>(Records().size()));
  EXPECT_TRUE(engine::TableHasWriteLock(db.table()));
  db.Unlock();
  EXPECT_TRUE(NothingHeld());
}

struct FailureCase {
  const char* what;
  FaultRule rule;
  // Calls that fail in a row from the rule's nth on.
  uint32_t times;
  bool fatal;  // otherwise retried after a pause
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class WalkStepFailureTest : public WalkStepTest, public testing::WithParamInterface<FailureCase> {};

// A failure under the walk's read lock releases it before every retry pause
// and leaves nothing held after a fatal report; the retried walk visits
// every record once.
TEST_P(WalkStepFailureTest, ReleasesTheReadLockBeforeEveryPauseAndLeavesNothingHeld) {
  const FailureCase& c = GetParam();
  FatalCapture fatal;
  int pauses = 0;
  int held_at_pause = 0;
  clock_.on_sleep = [&] {
    ++pauses;
    held_at_pause += NothingHeld() ? 0 : 1;
  };
  std::vector<int> rules;
  for (uint32_t i = 0; i < c.times; ++i) {
    FaultRule rule = c.rule;
    rule.nth += i;
    rules.push_back(faults_.AddFault(rule));
  }
  std::vector<FileRecord> visited = Walk([] {}, [] {});
  for (int rule : rules) EXPECT_EQ(faults_.Injected(rule), 1u);
  EXPECT_EQ(held_at_pause, 0);
  EXPECT_TRUE(NothingHeld());
  if (c.fatal) {
    ASSERT_EQ(FatalCapture::reports().size(), 1u);
    EXPECT_EQ(FatalCapture::reports()[0].message, "FILE DATABASE : Unable to read database!");
    EXPECT_LT(visited.size(), Records().size());
  } else {
    EXPECT_TRUE(FatalCapture::reports().empty());
    EXPECT_GT(pauses, 0);
    ExpectAllRecords(visited);
    EXPECT_EQ(CurrentFileDatabase()->retry_count(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    UnderTheReadLock, WalkStepFailureTest,
    testing::Values(
        FailureCase{"an index page cannot be read",
                    {.op = FaultOp::kRead, .name_pattern = "*.IX"},
                    1,
                    false},
        FailureCase{"a record cannot be read twice in a row",
                    {.op = FaultOp::kRead, .name_pattern = "*.DAT"},
                    2,
                    false},
        FailureCase{
            "the index file's handle is lost",
            {.op = FaultOp::kRead, .name_pattern = "*.IX", .error = platform::kDosInvalidHandle},
            1,
            true},
        FailureCase{
            "the data file's handle is lost",
            {.op = FaultOp::kRead, .name_pattern = "*.DAT", .error = platform::kDosInvalidHandle},
            1,
            true}),
    [](const testing::TestParamInfo<FailureCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

}  // namespace
}  // namespace common
