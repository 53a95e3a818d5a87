// The program services' file database on a real file database in a
// temporary directory, opened as the programs open it (from the host
// configuration).
#include "common/frame/console_services.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/frame/host_config.h"
#include "common/host/file_database.h"
#include "common/host/file_record.h"
#include "engine/engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fatal_capture.h"

namespace common {
namespace {

using common::FileRecord;
using hostdb_testing::FatalCapture;

// Fixed date, time and text let a test build the same record again and compare it byte for byte
// with what the database returns.
FileRecord Record(const char* name, int16_t area, int32_t size) {
  FileRecord record;
  record.SetName(name);
  record.SetArea(area);
  record.SetSize(size);
  record.SetDate(5000);
  record.SetTime(3600);
  record.SetText("a file of the fixture");
  return record;
}

class ConsoleServicesTest : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The host configuration is shared by the whole process, so each test starts from a default
    // one. Open takes the database path from it, so the path has to be set first.
    common::MutableHostConfig() = common::HostConfig();
    common::MutableHostConfig().SetFileDbPath(dir_.path() + "/");
    ASSERT_TRUE(services_.Open());
    ASSERT_NE(common::CurrentFileDatabase(), nullptr);
    a_ = Add(Record("A.ZIP", 1, 100));
    b_ = Add(Record("B.ZIP", 2, 200));
  }
  void TearDown() override {
    services_.Close();
    common::MutableHostConfig() = common::HostConfig();
    EngineTest::TearDown();
  }

  // Stores a record directly in the database, past the services under test, and returns the
  // reference the database gave it.
  uint32_t Add(const FileRecord& record) {
    int32_t reference = 0;
    EXPECT_TRUE(common::CurrentFileDatabase()->Add(&reference, record.data()));
    return static_cast<uint32_t>(reference);
  }
  // The record that a key-2 search for `name` (any area) lands on.
  FileRecord Found(const char* name) {
    uint32_t reference = 0;
    FileRecord record;
    // Area 0 sorts before the fixture's areas 1 and 2, so the search for a name lands on its entry
    // whichever of them it is in.
    EXPECT_TRUE(services_.SeekKey2(common::NameAreaKey(name, 0), &reference)) << name;
    EXPECT_TRUE(services_.ReadRecord(reference, &record)) << name;
    return record;
  }

  FatalCapture fatal_;
  ConsoleServices services_{*platform::Env::Default()};
  uint32_t a_ = 0;
  uint32_t b_ = 0;
};

// The key needs no exact match. "AA.ZIP" sorts after "A.ZIP", since '.' comes before 'A', and
// before "B.ZIP", so it lands on B.ZIP; "C.ZIP" has nothing at or after it and answers false.
TEST_F(ConsoleServicesTest, SeekKey2FindsTheFirstEntryAtOrAfterTheKey) {
  struct Case {
    const char* name;
    bool found;
    bool is_b;  // found: B.ZIP's entry, else A.ZIP's
  };
  const Case cases[] = {
      {"A.ZIP", true, false},
      {"AA.ZIP", true, true},  // the next name
      {"B.ZIP", true, true},
      {"C.ZIP", false, false},  // after the last entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t reference = 0;
    EXPECT_EQ(services_.SeekKey2(common::NameAreaKey(c.name, 0), &reference), c.found);
    // The reference is compared for hits alone; the test expects nothing of it after a miss.
    if (c.found) {
      EXPECT_EQ(reference, c.is_b ? b_ : a_);
    }
  }
  FileRecord read;
  ASSERT_TRUE(services_.ReadRecord(b_, &read));
  EXPECT_EQ(read.bytes(), Record("B.ZIP", 2, 200).bytes());
  EXPECT_TRUE(FatalCapture::reports().empty());
}

TEST_F(ConsoleServicesTest, UpdateWritesTheRefreshedRecordBackWithItsKeys) {
  // The unchanged copy is kept because the update finds the stored entry by the old record and
  // replaces it with the refreshed one.
  const FileRecord old_record = Found("A.ZIP");
  FileRecord refreshed = old_record;
  refreshed.SetSize(4321);
  refreshed.SetDate(6000);
  refreshed.SetTime(7200);

  services_.Lock();
  EXPECT_EQ(common::CurrentFileDatabase()->lock_depth(), 1);
  EXPECT_TRUE(services_.UpdateByPrimaryKey(old_record, refreshed));
  services_.Unlock();
  EXPECT_EQ(common::CurrentFileDatabase()->lock_depth(), 0);

  EXPECT_EQ(Found("A.ZIP").bytes(), refreshed.bytes());
  EXPECT_EQ(Found("B.ZIP").bytes(), Record("B.ZIP", 2, 200).bytes());
  // Key 3 (area, date, time) moved with the new date and time.
  int32_t at = 0;
  common::KeyText key = common::AreaDateTimeKey(refreshed);
  // The key is passed by address and compared again afterwards, so a landing on a neighbouring
  // entry would show in the reference or the key.
  common::CurrentFileDatabase()->SeekEntry(3, &at, &key);
  ASSERT_TRUE(engine::EngineOk());
  EXPECT_EQ(static_cast<uint32_t>(at), a_);
  EXPECT_EQ(key.view(), common::AreaDateTimeKey(refreshed).view());
  EXPECT_TRUE(FatalCapture::reports().empty());
}

TEST_F(ConsoleServicesTest, UpdateOfARecordNotStoredChangesNothing) {
  const FileRecord gone = Record("GONE.ZIP", 1, 1);
  FileRecord refreshed = gone;
  refreshed.SetSize(2);
  services_.Lock();
  EXPECT_FALSE(services_.UpdateByPrimaryKey(gone, refreshed));
  services_.Unlock();
  EXPECT_EQ(Found("A.ZIP").bytes(), Record("A.ZIP", 1, 100).bytes());
  EXPECT_EQ(Found("B.ZIP").bytes(), Record("B.ZIP", 2, 200).bytes());
  // Two entries under key 1 mean that the failed update didn't add the record it could not find.
  EXPECT_EQ(common::CurrentFileDatabase()->EntryCount(1), 2);
  EXPECT_TRUE(FatalCapture::reports().empty());
}

}  // namespace
}  // namespace common
