// The shared dialog file and the change notices between stations, in one
// process with a table handle per station.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/engine/locking_fixture.h"

namespace locking_testing {
namespace {

using namespace engine;

TEST_F(LockingTest, SharedDialogFileHasASlotPerStation) {
  struct Case {
    int keys;
    std::size_t size;  // 3 + g x 251
  };
  const Case cases[] = {{1, 254}, {4, 254}, {6, 254}, {7, 505}, {10, 505}};
  for (const Case& c : cases) {
    const std::string base = "K" + std::to_string(c.keys);
    Create(base, 30, std::vector<KeyDescription>(static_cast<std::size_t>(c.keys), {5, 0}));
    IsamTable* table = OpenStation(1, false, base);
    ASSERT_NE(table, nullptr);
    const std::string dia = Bytes(base + ".DIA");
    EXPECT_EQ(dia.size(), c.size) << c.keys << " indexes";
    EXPECT_EQ(platform::LoadU16(reinterpret_cast<const uint8_t*>(dia.data()) + 1), 2000);
    TableClose(&table);
  }
}

// Station 3 inserts a record and a key of index 2 of a 4-index table: every
// other station's slot gets bits 0 (data header), 2 (index 2) and 5 (any
// change); its own slot stays clear; the in-use flag is back to 0.
TEST_F(LockingTest, AReleasedWriteLockPublishesWhatChanged) {
  Create("T", 40, {{10, 0}, {10, 0}, {8, 1}, {12, 0}});
  IsamTable* writer = OpenStation(3);
  IsamTable* reader = OpenStation(1);
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(reader, nullptr);
  int32_t record = 0;
  KeyLookup(reader, 2, &record, Key("NEW"));
  EXPECT_EQ(EngineError(), kErrKeyNotFound);  // index 2's root now cached for the reader
  EXPECT_EQ(KeyTotal(reader, 2), 0);
  // Every station has caught up.
  dir_.WriteFile("T.DIA", Bytes("T.DIA").substr(0, 3) + std::string(251, '\0'));

  TableWriteLock(writer);
  ASSERT_TRUE(EngineOk()) << EngineError();
  uint8_t bytes[40] = {'r'};
  RecordInsert(writer, &record, bytes);
  ASSERT_TRUE(EngineOk()) << EngineError();
  KeyInsert(writer, 2, record, Key("NEW"));
  ASSERT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(Bytes("T.DAT")[20], 1) << "the in-use flag is set while changes are unwritten";
  TableUnlock(writer);
  ASSERT_TRUE(EngineOk()) << EngineError();

  EXPECT_EQ(Bytes("T.DAT")[20], 0);
  EXPECT_EQ(DialogByte(3), 0) << "slot 0 belongs to no station";
  for (uint32_t station = 1; station <= 250; ++station) {
    EXPECT_EQ(DialogByte(3 + station), station == 3 ? 0 : 0x25) << "slot " << station;
  }

  // The reader's next operation rereads the header and drops the stale page.
  EXPECT_EQ(KeyTotal(reader, 2), 1);
  EXPECT_EQ(DialogByte(3 + 1), 0) << "a station clears its slot once it acted on it";
  int32_t found = 0;
  KeyLookup(reader, 2, &found, Key("NEW"));
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(found, record);
  uint8_t read_back[40] = {};
  RecordRead(reader, record, read_back);
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(read_back[0], 'r');
}

TEST_F(LockingTest, AWriteLockWithoutChangesWritesNothing) {
  Create("T", 40, {{10, 0}});
  IsamTable* a = OpenStation(1);
  IsamTable* b = OpenStation(2);
  const TableBytes before = Snapshot();
  TableWriteLock(a);
  ASSERT_TRUE(EngineOk());
  TableUnlock(a);
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(Snapshot(), before);
  (void)b;
}

TEST_F(LockingTest, LockConversionsAndQueries) {
  Create("T", 40, {{10, 0}});
  IsamTable* a = OpenStation(1);
  IsamTable* b = OpenStation(2);
  EXPECT_TRUE(TableIsShared(a));
  TableReadLock(a);
  EXPECT_TRUE(TableHasReadLock(a));
  TableReadLock(b);  // readers share the table
  EXPECT_TRUE(EngineOk()) << EngineError();
  TableUnlock(b);
  TableWriteLock(a);  // gives up the read lock first
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_TRUE(TableHasWriteLock(a));
  EXPECT_FALSE(TableHasReadLock(a));
  KeyInsert(a, 1, 7, Key("K"));
  TableReadLock(a);  // publishes first
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_TRUE(TableHasReadLock(a));
  EXPECT_FALSE(TableHasWriteLock(a));
  EXPECT_EQ(DialogByte(3 + 2), 0x06) << "index 1 and the any-change bit";
  TableUnlock(a);
  EXPECT_FALSE(TableHasReadLock(a));
  EXPECT_EQ(KeyTotal(b, 1), 1);
}

TEST_F(LockingTest, ChangesOfASharedTableNeedTheWriteLock) {
  Create("T", 40, {{10, 0}});
  IsamTable* a = OpenStation(1);
  uint8_t bytes[40] = {};
  int32_t record = 0;
  RecordInsert(a, &record, bytes);
  EXPECT_EQ(EngineError(), kErrNeedsWriteLock);
  KeyInsert(a, 1, 1, Key("K"));
  EXPECT_EQ(EngineError(), kErrNeedsWriteLock);
}

// A lock-free read-only table never locks and never writes the dialog file,
// even while another station holds the write lock.
TEST_F(LockingTest, ALockFreeTableNeitherLocksNorWrites) {
  Create("T", 40, {{10, 0}});
  // Opened while no station shares the table: a dialog file of the shared
  // layout would refuse a read-only open (10440).
  IsamTable* free_reader = nullptr;
  TableOpen(&free_reader, Name(), false, /*lock_free=*/true, false, true);
  ASSERT_TRUE(EngineOk()) << EngineError();
  IsamTable* writer = OpenStation(1);
  TableWriteLock(writer);
  ASSERT_TRUE(EngineOk());
  const std::string dialog = Bytes("T.DIA");
  uint8_t bytes[40];
  RecordRead(free_reader, 0, bytes);
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(KeyTotal(free_reader, 1), 0);
  EXPECT_TRUE(EngineOk()) << EngineError();
  TableWriteLock(free_reader);
  EXPECT_TRUE(EngineOk());
  EXPECT_FALSE(TableHasWriteLock(free_reader));
  TableClose(&free_reader);
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(Bytes("T.DIA"), dialog);
}

// What a station sees while others hold locks: each wait is bounded by the
// lock's timeout and ends with a class-2 error that the caller retries.
TEST_F(LockingTest, HeldLocksRefuseOtherStationsAfterTheirTimeout) {
  Create("T", 40, {{10, 0}});
  IsamTable* writer = OpenStation(1);
  IsamTable* reader = OpenStation(2);
  TableWriteLock(writer);
  ASSERT_TRUE(EngineOk());

  platform::Env* env = platform::CurrentEnv();
  uint64_t start = env->MonotonicMillis();
  int32_t record = 0;
  KeyLookup(reader, 1, &record, Key("A"));
  EXPECT_EQ(EngineError(), kErrAutoRefresh);
  EXPECT_EQ(EngineErrorClass(), ErrorClass::kRetry);
  EXPECT_GE(env->MonotonicMillis() - start, 700u) << "the read lock retries for 768 ms";
  TableReadLock(reader);
  EXPECT_EQ(EngineError(), kErrReadLockRefresh);
  EXPECT_EQ(EngineErrorClass(), ErrorClass::kRetry);

  // Opening waits for the writer too.
  engine::StationNumber = 3;
  IsamTable* late = nullptr;
  TableOpen(&late, Name(), false, false, false, true);
  EXPECT_EQ(EngineError(), kErrOpenLock);
  EXPECT_EQ(late, nullptr);

  TableUnlock(writer);
  KeyLookup(reader, 1, &record, Key("A"));
  EXPECT_EQ(EngineError(), kErrKeyNotFound) << "the retry after the release gets through";

  // Readers keep a writer out.
  TableReadLock(reader);
  ASSERT_TRUE(EngineOk());
  start = env->MonotonicMillis();
  TableWriteLock(writer);
  EXPECT_EQ(EngineError(), kErrWriteLockTimeout);
  EXPECT_EQ(EngineErrorClass(), ErrorClass::kRetry);
  EXPECT_GE(env->MonotonicMillis() - start, 2900u) << "the write lock retries for 3072 ms";
  EXPECT_FALSE(TableHasWriteLock(writer));
  TableUnlock(reader);
  TableWriteLock(writer);
  EXPECT_TRUE(EngineOk()) << EngineError();
}

// A read-only open of a shared table that locks would have to write the
// dialog file: it is refused (10440) once the open lock is had, and leaves
// neither that lock nor the dialog file behind. While a writer holds the
// table, the open lock itself cannot be had (10355).
TEST_F(LockingTest, AReadOnlySharedOpenThatLocksIsRefused) {
  Create("T", 40, {{10, 0}});
  struct Case {
    const char* dialog;  // before the open
    bool writer_holds_the_table;
    uint16_t error;
  };
  const Case cases[] = {
      {"none", false, kErrReadOnlyDialog},
      {"empty journal", false, kErrReadOnlyDialog},
      {"shared layout", false, kErrReadOnlyDialog},
      {"shared layout", true, kErrOpenLock},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.dialog) + (c.writer_holds_the_table ? ", held" : "");
    IsamTable* writer = nullptr;
    if (std::string(c.dialog) == "none") {
      std::remove(dir_.Join("T.DIA").c_str());
    } else if (std::string(c.dialog) == "empty journal") {
      dir_.WriteFile("T.DIA", std::string(1, '\0'));
    } else {
      writer = OpenStation(1);
      if (c.writer_holds_the_table) TableWriteLock(writer);
      ASSERT_TRUE(EngineOk()) << what;
    }
    const std::string dialog_before = Bytes("T.DIA");

    StationNumber = 2;
    IsamTable* reader = nullptr;
    TableOpen(&reader, Name(), /*read_only=*/true, /*lock_free=*/false, false, /*shared=*/true);
    EXPECT_EQ(EngineError(), c.error) << what;
    EXPECT_EQ(reader, nullptr) << what;
    EXPECT_EQ(Bytes("T.DIA"), dialog_before) << what;

    // The open lock was given back: another station opens and writes.
    if (writer != nullptr) TableClose(&writer);
    IsamTable* next = OpenStation(3);
    ASSERT_NE(next, nullptr) << what;
    TableWriteLock(next);
    EXPECT_TRUE(EngineOk()) << what << ": " << EngineError();
    TableClose(&next);
    EXPECT_TRUE(Engine().open_tables.empty()) << what;
  }
}

// Only a file of the layout's size with the marker is the layout. A file
// that starts like one but is shorter or longer is a journal (here one with
// nothing to undo): the next lock replays it and puts the layout back, with
// every other station told to reread everything.
TEST_F(LockingTest, OnlyAFileOfTheLayoutsSizeWithTheMarkerIsTheLayout) {
  const std::string layout = std::string("\0\xD0\x07", 3) + std::string(251, '\0');
  struct Case {
    const char* what;
    std::string dialog;
    bool is_layout;
  };
  const Case cases[] = {
      {"the layout", layout, true},
      {"the marker alone", layout.substr(0, 3), false},
      {"the layout less its last slot", layout.substr(0, 253), false},
      {"the layout and one byte more", layout + std::string(1, '\0'), false},
      {"the layout and a slot more", layout + std::string(2, '\0'), false},
  };
  Create("T", 40, {{10, 0}});
  IsamTable* a = OpenStation(1);
  ASSERT_NE(a, nullptr);
  for (const Case& c : cases) {
    dir_.WriteFile("T.DIA", c.dialog);
    EXPECT_EQ(KeyTotal(a, 1), 0) << c.what;
    EXPECT_TRUE(EngineOk()) << c.what << ": " << EngineError();
    const std::string dia = Bytes("T.DIA");
    EXPECT_EQ(dia.size(), 254u) << c.what;
    EXPECT_EQ(dia.substr(0, 3), std::string("\0\xD0\x07", 3)) << c.what;
    // Station 2's slot: untouched beside the layout, every bit after a replay.
    EXPECT_EQ(DialogByte(3 + 2), c.is_layout ? 0 : 0x07) << c.what;
  }
}

TEST_F(LockingTest, RegionLocksAreEngineWide) {
  dir_.WriteFile("Q", "data");
  std::unique_ptr<platform::File> one;
  std::unique_ptr<platform::File> two;
  ASSERT_EQ(
      platform::CurrentEnv()->OpenFile(dir_.Join("Q"), platform::OpenAccess::kReadWrite, &one), 0);
  ASSERT_EQ(
      platform::CurrentEnv()->OpenFile(dir_.Join("Q"), platform::OpenAccess::kReadWrite, &two), 0);
  EXPECT_TRUE(RegionLock(0, 1, one.get(), 768, 64));
  EXPECT_FALSE(RegionLock(0, 1, two.get(), 128, 64));
  EXPECT_TRUE(RegionUnlock(0, 1, one.get()));
  EXPECT_TRUE(RegionLock(0, 1, two.get(), 0, 0));
  EXPECT_TRUE(RegionUnlock(0, 1, two.get()));

  // An engine that refuses the call answers true without locking.
  EngineStop();
  EXPECT_TRUE(RegionLock(0, 1, one.get(), 0, 0));
  EXPECT_EQ(EngineError(), kErrNotStarted);
  EXPECT_TRUE(RegionLock(0, 1, two.get(), 0, 0) && two->Lock(0, 1) == 0);
}

// The kept-status forms lock as RegionLock does and leave the status of the
// operation before them, a failure or a success, as it was.
TEST_F(LockingTest, RegionLocksWithTheStatusKept) {
  dir_.WriteFile("Q", "data");
  std::unique_ptr<platform::File> one;
  std::unique_ptr<platform::File> two;
  ASSERT_EQ(
      platform::CurrentEnv()->OpenFile(dir_.Join("Q"), platform::OpenAccess::kReadWrite, &one), 0);
  ASSERT_EQ(
      platform::CurrentEnv()->OpenFile(dir_.Join("Q"), platform::OpenAccess::kReadWrite, &two), 0);
  ReportError(kErrKeyNotFound);
  EXPECT_TRUE(RegionLockStatusKept(0, 1, one.get(), 768, 64));
  EXPECT_EQ(EngineError(), kErrKeyNotFound);
  ClearStatus();
  EXPECT_FALSE(RegionLockStatusKept(0, 1, two.get(), 128, 64));
  EXPECT_TRUE(EngineOk());
  ReportError(kErrKeyNotFound);
  EXPECT_TRUE(RegionUnlockStatusKept(0, 1, one.get()));
  EXPECT_FALSE(EngineOk());
  EXPECT_EQ(EngineError(), kErrKeyNotFound);
  EXPECT_TRUE(RegionLockStatusKept(0, 1, two.get(), 0, 0));
  EXPECT_TRUE(RegionUnlockStatusKept(0, 1, two.get()));
  EXPECT_EQ(EngineError(), kErrKeyNotFound);

  // An engine that refuses the call answers true without locking, and the
  // refusal does not stand.
  EngineStop();
  ClearStatus();
  EXPECT_TRUE(RegionLockStatusKept(0, 1, one.get(), 0, 0));
  EXPECT_TRUE(EngineOk());
  EXPECT_TRUE(RegionLockStatusKept(0, 1, two.get(), 0, 0) && two->Lock(0, 1) == 0);
}

}  // namespace
}  // namespace locking_testing
