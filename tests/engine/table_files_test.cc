/*
 * Creates tables in a temporary directory and checks the bytes of their data, index and dialog
 * files, then how an open accepts or refuses those files. The refusal tests follow one path:
 * create a sound table, overwrite a few header bytes or replace or remove a file, call TableOpen,
 * then compare EngineError and what is left on disk. A refused open has to leave the caller's
 * pointer null, and the checks of Engine().open_tables make sure that no half-opened table stays
 * registered. The plain tests near the end cover the mapping of file errors, the header limits and
 * the station numbers of shared opens.
 */
#include "engine/internal/table_files.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/file_errors.h"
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
#include "engine/internal/table_opening.h"
#include "platform/env.h"
#include "tests/support/engine_fixture.h"

namespace engine {
namespace {

using engine_testing::EngineTest;

// The part before the first semicolon names the data and dialog files, the second part names the
// index file, and a third is ignored. An empty second part falls back to the first. Blanks are
// dropped, and so is an extension, but a dot counts as one only behind the last path separator:
// X.BAK gives X.DAT, while D.X\F keeps its directory and gives D.X\F.DAT.
TEST(TableNamesTest, FileNamesFollowTheNamingRules) {
  struct Case {
    const char* table;
    const char* data;
    const char* index;
    const char* dialog;
  };
  const Case cases[] = {
      {"ALLFILES", "ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.DIA"},
      {"A;B", "A.DAT", "B.IX", "A.DIA"},
      {"A;B;C", "A.DAT", "B.IX", "A.DIA"},
      {"A;", "A.DAT", "A.IX", "A.DIA"},
      {"X.BAK", "X.DAT", "X.IX", "X.DIA"},
      {"D.X\\F", "D.X\\F.DAT", "D.X\\F.IX", "D.X\\F.DIA"},
      {" ALL FILES ; IDX ", "ALLFILES.DAT", "IDX.IX", "ALLFILES.DIA"},
      {"C:\\WC40\\ALLFILES", "C:\\WC40\\ALLFILES.DAT", "C:\\WC40\\ALLFILES.IX",
       "C:\\WC40\\ALLFILES.DIA"},
      {"/srv/bbs.d/ALLFILES", "/srv/bbs.d/ALLFILES.DAT", "/srv/bbs.d/ALLFILES.IX",
       "/srv/bbs.d/ALLFILES.DIA"},
      {"NAME.", "NAME.DAT", "NAME.IX", "NAME.DIA"},
  };
  for (const Case& c : cases) {
    TableFileNames names;
    ASSERT_TRUE(BuildTableFileNames(c.table, &names)) << c.table;
    EXPECT_EQ(names.data, c.data) << c.table;
    EXPECT_EQ(names.index, c.index) << c.table;
    EXPECT_EQ(names.dialog, c.dialog) << c.table;
  }
  TableFileNames names;
  EXPECT_TRUE(BuildTableFileNames(std::string(60, 'A'), &names));  // 64 with ".DAT"
  // 61 characters and the four of ".DAT" make 65, one more than the longest name accepted.
  EXPECT_FALSE(BuildTableFileNames(std::string(61, 'A'), &names));
}

class TableFilesTest : public EngineTest {};

TEST_F(TableFilesTest, CreateWritesTheHeadersOfTheFileDatabaseLayout) {
  Create("T", 316, {{15, 0}, {15, 1}, {11, 1}, {30, 1}});
  std::string data = Bytes("T.DAT");
  // The header takes the place of record 0, so the data file of an empty table is exactly one
  // record long, whatever the header itself needs.
  ASSERT_EQ(data.size(), 316u);
  EXPECT_EQ(I32At("T.DAT", 0), -1);
  EXPECT_EQ(I32At("T.DAT", 4), 0);
  EXPECT_EQ(I32At("T.DAT", 8), 0);
  EXPECT_EQ(I32At("T.DAT", 12), 316);
  EXPECT_EQ(I32At("T.DAT", 16), 4);
  EXPECT_EQ(data[20], 0);
  EXPECT_EQ(data.find_first_not_of('\0', 21), std::string::npos);

  std::string index = Bytes("T.IX");
  ASSERT_EQ(index.size(), 6658u);  // row 0 only
  // A page has 6 bytes plus 62 rows of the key length plus 9. For key length 15 that is 6 + 62 x
  // 24 = 1494, for 11 it is 6 + 62 x 20 = 1246, for 30 it is 6 + 62 x 39 = 2424.
  const int32_t page_sizes[] = {1494, 1494, 1246, 2424};
  // Each index's section starts where the one before ends, so an offset is the sum of the earlier
  // page sizes: 1494 + 1494 + 1246 = 4234. With the last page the row comes to 6658 bytes, the
  // size of the whole index file here.
  const int32_t offsets[] = {0, 1494, 2988, 4234};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(I32At("T.IX", offsets[i] + 0), -1);
    EXPECT_EQ(I32At("T.IX", offsets[i] + 4), 0);
    EXPECT_EQ(I32At("T.IX", offsets[i] + 8), 0);
    EXPECT_EQ(I32At("T.IX", offsets[i] + 12), page_sizes[i]);
    EXPECT_EQ(I32At("T.IX", offsets[i] + 16), 0);
    // Byte 20 of a section header holds the duplicates flag, the second number of the
    // KeyDescription; only the first index was created with 0.
    EXPECT_EQ(index[offsets[i] + 20], i == 0 ? 0 : 1);
    EXPECT_EQ(I32At("T.IX", offsets[i] + 22), 0);
  }
  EXPECT_FALSE(Exists("T.DIA"));

  IsamTable* table = Open("T");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->key_count, 4);
  EXPECT_EQ(table->row_size, 6658);
  EXPECT_EQ(table->row_count, 0);
  for (int i = 0; i < 4; ++i) {
    // states[0] belongs to the data file and index n has states[n], hence the shift by one against
    // the arrays above.
    EXPECT_EQ(table->states[i + 1].unit_size, page_sizes[i]);
    EXPECT_EQ(table->states[i + 1].section_offset, offsets[i]);
    EXPECT_EQ(table->states[i + 1].duplicates, i != 0);
  }
  // The key length follows from the page size: (1246 - 6) / 62 - 9 = 11.
  EXPECT_EQ(table->states[3].key_length, 11);
  EXPECT_EQ(table->states[0].unit_size, 316);
  TableClose(&table);
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(table, nullptr);
  // Opening and closing without a change must leave both files byte for byte as they were.
  EXPECT_EQ(Bytes("T.IX"), index);
  EXPECT_EQ(Bytes("T.DAT"), data);
}

TEST_F(TableFilesTest, CreateRefusesBadArgumentsAndLeavesExistingFiles) {
  Create("KEEP", 40, {{5, 0}});
  const std::string kept = Bytes("KEEP.DAT");
  struct Case {
    int32_t record_length;
    std::vector<KeyDescription> keys;
    uint16_t error;
  };
  // The refused calls name a table that exists, so each row also shows that the arguments are
  // checked before its data file is touched. A key length of 0 is refused even when a valid key
  // comes before it.
  const Case cases[] = {
      {20, {}, kErrRecordLengthTooSmall},
      {-5, {}, kErrRecordLengthTooSmall},
      {21, std::vector<KeyDescription>(11, {4, 0}), kErrTooManyKeys},
      {20, std::vector<KeyDescription>(11, {4, 0}), kErrTooManyKeys},  // the last check decides
      {40, {{36, 0}}, kErrKeyLengthRange},
      {40, {{4, 0}, {0, 0}}, kErrKeyLengthRange},
  };
  for (const Case& c : cases) {
    TableCreate(Name("KEEP"), c.record_length, static_cast<uint16_t>(c.keys.size()), c.keys);
    EXPECT_EQ(EngineError(), c.error) << c.record_length << " " << c.keys.size();
    EXPECT_EQ(Bytes("KEEP.DAT"), kept);
  }
  // The same refusal for a new name must not leave an empty or partial file behind.
  TableCreate(Name("NEW"), 40, 1, std::vector<KeyDescription>{{36, 0}});
  EXPECT_EQ(EngineError(), kErrKeyLengthRange);
  EXPECT_FALSE(Exists("NEW.DAT"));
  EXPECT_FALSE(Exists("NEW.IX"));

  // 21 is the smallest record length because record 0 has to hold the header, whose last byte is
  // the in-use flag at offset 20.
  Create("MIN", 21);
  EXPECT_EQ(Bytes("MIN.DAT").size(), 21u);
}

TEST_F(TableFilesTest, ATableWithoutIndexesHasNoIndexFile) {
  Create("T", 25);
  EXPECT_TRUE(Exists("T.DAT"));
  EXPECT_FALSE(Exists("T.IX"));
  IsamTable* table = Open("T");
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->index_file.is_open());
  EXPECT_FALSE(table->dialog_file.is_open());
  TableClose(&table);
  EXPECT_TRUE(EngineOk());
}

TEST_F(TableFilesTest, DamagedHeadersAreRefusedAndNothingStaysOpen) {
  struct Case {
    const char* what;
    const char* file;
    std::size_t offset;
    int32_t value;
    uint16_t error;
  };
  // The page size is checked in two steps. 600 fails the first, since 594 is no multiple of 62.
  // 2796 passes it but gives 2790 / 62 - 9 = 36, a key length out of range, and 6 gives 0 - 9 =
  // -9. The value -56 also differs from 6 by a multiple of 62, yet it gets the first error, so a
  // remainder test alone would not be enough.
  const Case cases[] = {
      {"InUseFlag set", "T.DAT", 20, 1, kErrIndexOpenOrInUse},
      {"11 indexes", "T.DAT", 16, 11, kErrHeaderKeyCount},
      {"record length 5", "T.DAT", 12, 5, kErrRecordLengthTooSmall},
      {"page size 600", "T.IX", 12, 600, kErrPageSizeNotRows},
      {"page size 2796", "T.IX", 12, 62 * 36 + 564, kErrPageSizeKeyLength},
      {"page size 6", "T.IX", 12, 6, kErrPageSizeKeyLength},
      {"negative page size", "T.IX", 12, -56, kErrPageSizeNotRows},
  };
  for (const Case& c : cases) {
    // The table is created anew in each round, so that the damage of one row does not reach the
    // next.
    Create("T", 40, {{10, 0}});
    if (std::string(c.what) == "InUseFlag set") {
      // The flag is a single byte, so this row patches just that one and its value column goes
      // unused.
      Patch(c.file, c.offset, {1});
    } else {
      PatchI32(c.file, c.offset, c.value);
    }
    IsamTable* table = nullptr;
    // The four flags are read_only, lock_free, save_mode and shared, in this order.
    TableOpen(&table, Name("T"), false, false, false, false);
    EXPECT_EQ(EngineError(), c.error) << c.what;
    EXPECT_EQ(table, nullptr) << c.what;
    EXPECT_TRUE(Engine().open_tables.empty()) << c.what;
  }
}

TEST_F(TableFilesTest, ShortOrMissingFilesAreErrors) {
  Create("T", 40, {{10, 0}});
  dir_.WriteFile("T.IX", std::string(10, '\0'));
  IsamTable* table = nullptr;
  TableOpen(&table, Name("T"), false, false, false, false);
  EXPECT_EQ(EngineError(), kErrShortRead);

  std::remove(dir_.Join("T.IX").c_str());
  TableOpen(&table, Name("T"), false, false, false, false);
  // A missing index file has the same error number as a set in-use flag, whereas a missing data
  // file is reported as file not found.
  EXPECT_EQ(EngineError(), kErrIndexOpenOrInUse);

  // 20 bytes are one short of the header. T.IX is still missing at this point, so the short read
  // also shows that a bad data header is reported before a missing index file.
  dir_.WriteFile("T.DAT", std::string(20, '\0'));
  TableOpen(&table, Name("T"), false, false, false, false);
  EXPECT_EQ(EngineError(), kErrShortRead);

  TableOpen(&table, Name("MISSING"), false, false, false, false);
  EXPECT_EQ(EngineError(), kErrDosFileNotFound);
  TableOpen(&table, dir_.Join("NODIR/T"), false, false, false, false);
  EXPECT_EQ(EngineError(), kErrDosPathNotFound);
  EXPECT_EQ(table, nullptr);
  EXPECT_TRUE(Engine().open_tables.empty());
}

TEST_F(TableFilesTest, PageSize626GivesKeyLengthOne) {
  Create("T", 40, {{1, 0}});
  // 6 + 62 x (1 + 9) = 626 is the page size of the shortest key; the open has to work back from it
  // to 1.
  EXPECT_EQ(I32At("T.IX", 12), 626);
  IsamTable* table = Open("T");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->states[1].key_length, 1);
  TableClose(&table);
}

TEST_F(TableFilesTest, ReadOnlyOpenRefusesALongDialogFile) {
  Create("T", 40, {{10, 0}});
  dir_.WriteFile("T.DIA", std::string(7, '\0'));
  IsamTable* table = nullptr;
  // A dialog file longer than one byte refuses a read-only open, which must also leave that file
  // as it found it.
  TableOpen(&table, Name("T"), true, false, false, false);
  EXPECT_EQ(EngineError(), kErrReadOnlyDialog);
  EXPECT_EQ(table, nullptr);
  EXPECT_TRUE(Engine().open_tables.empty());
  EXPECT_EQ(Bytes("T.DIA").size(), 7u);

  // One byte (an empty journal) is fine and stays.
  dir_.WriteFile("T.DIA", std::string(1, '\0'));
  table = Open("T", /*read_only=*/true);
  ASSERT_NE(table, nullptr);
  TableClose(&table);
  EXPECT_TRUE(Exists("T.DIA"));
}

TEST_F(TableFilesTest, UnsharedOpenRemovesAnEmptyDialogButKeepsAJournal) {
  Create("T", 40, {{10, 0}});
  dir_.WriteFile("T.DIA", std::string(1, '\0'));
  IsamTable* table = Open("T");
  EXPECT_FALSE(Exists("T.DIA"));
  TableClose(&table);

  // A shared layout of another station count reads as an empty journal.
  dir_.WriteFile("T.DIA", std::string("\0\xD0\x07\0\0\0\0\0", 8));
  // Bytes 1 and 2, D0 07 with the low byte first, are the marker 2000 of the shared layout. With
  // nothing to replay, the file is removed although it is longer than one byte.
  table = Open("T");
  EXPECT_FALSE(Exists("T.DIA"));
  TableClose(&table);

  // A journal whose entries cannot be replayed (an unknown tag) is refused
  // and kept as it is.
  const std::string journal("\0\xE7\x03\0\0", 5);
  dir_.WriteFile("T.DIA", journal);
  TableOpen(&table, Name("T"), false, false, false, false);
  EXPECT_EQ(EngineError(), kErrJournalReplay);
  EXPECT_EQ(table, nullptr);
  // A failed replay must keep the journal unchanged, since it holds what is needed to undo an
  // unfinished change.
  EXPECT_EQ(Bytes("T.DIA"), journal);
  EXPECT_TRUE(Engine().open_tables.empty());
}

TEST_F(TableFilesTest, SaveModeKeepsAOneByteDialogFileWhileOpen) {
  Create("T", 40);
  IsamTable* table = Open("T", false, /*save_mode=*/true);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->save_mode);
  EXPECT_TRUE(table->dialog_file.is_open());
  EXPECT_EQ(Bytes("T.DIA").size(), 1u);
  TableClose(&table);
  EXPECT_TRUE(EngineOk());
  // Closing leaves the one-byte file in place; a later unshared open without save mode removes it,
  // as the test above shows.
  EXPECT_EQ(Bytes("T.DIA").size(), 1u);
}

TEST_F(TableFilesTest, AFailedOpenDeletesTheDialogFileItCreated) {
  Create("T", 40);
  Patch("T.DAT", 20, {1});
  IsamTable* table = nullptr;
  TableOpen(&table, Name("T"), false, false, /*save_mode=*/true, false);
  EXPECT_EQ(EngineError(), kErrIndexOpenOrInUse);
  EXPECT_EQ(table, nullptr);
  // Only a dialog file that the failing open itself created is deleted; the second half repeats
  // the open with a file already there, which has to survive.
  EXPECT_FALSE(Exists("T.DIA"));

  // One that was there before stays.
  dir_.WriteFile("T.DIA", std::string(1, '\0'));
  TableOpen(&table, Name("T"), false, false, /*save_mode=*/true, false);
  EXPECT_EQ(EngineError(), kErrIndexOpenOrInUse);
  EXPECT_TRUE(Exists("T.DIA"));
}

// The station is taken when the table's files have been opened and read:
// a missing or unclosed table is reported as such whatever the station.
// The numbers of failed file calls, as the table in file_errors.h has them.
TEST(FileCallErrorTest, DosErrorsMapToTheEngineNumbersOfEachCall) {
  using platform::kDosFileNotFound;
  using platform::kDosInvalidAccess;
  using platform::kDosInvalidHandle;
  using platform::kDosPathNotFound;
  using platform::kDosTooManyOpenFiles;
  EXPECT_EQ(FileCallError(FileCall::kCreate, kDosFileNotFound), kErrDosFileNotFound);
  EXPECT_EQ(FileCallError(FileCall::kOpen, kDosPathNotFound), kErrDosPathNotFound);
  EXPECT_EQ(FileCallError(FileCall::kOpen, kDosTooManyOpenFiles), kErrDosTooManyFiles);
  EXPECT_EQ(FileCallError(FileCall::kOpen, kDosInvalidAccess), kErrDosInvalidAccess);
  EXPECT_EQ(FileCallError(FileCall::kDelete, kDosFileNotFound), kErrDosFileNotFound);
  // A DOS error has its own engine number only for the calls that list it; otherwise it becomes
  // kErrDosFailure. Too many open files is specific for an open but general for a delete, and an
  // invalid handle is specific for a close.
  EXPECT_EQ(FileCallError(FileCall::kDelete, kDosTooManyOpenFiles), kErrDosFailure);
  EXPECT_EQ(FileCallError(FileCall::kClose, kDosInvalidHandle), kErrDosInvalidHandle);
  EXPECT_EQ(FileCallError(FileCall::kClose, kDosFileNotFound), kErrDosFailure);
  EXPECT_EQ(FileCallError(FileCall::kHandle, kDosInvalidHandle), kErrDosInvalidHandle);
  EXPECT_EQ(FileCallError(FileCall::kHandle, kDosInvalidAccess), kErrDosFailure);
  EXPECT_EQ(FileCallError(FileCall::kCreate, kDosInvalidAccess), kErrDosFailure);
}

TEST(DataHeaderErrorTest, KeyCountAndRecordLengthAreChecked) {
  DataHeaderImage header;
  header.record_length = kMinRecordLength;
  header.key_count = kMaxIndexes;
  EXPECT_EQ(DataHeaderError(header), kErrNone);
  // Both limits are inclusive: the smallest and largest lengths pass together with the full number
  // of indexes.
  header.record_length = kMaxRecordLength;
  EXPECT_EQ(DataHeaderError(header), kErrNone);
  header.key_count = kMaxIndexes + 1;
  EXPECT_EQ(DataHeaderError(header), kErrHeaderKeyCount);
  // The key count is made valid again so that the length alone decides the next two results.
  header.key_count = 1;
  header.record_length = kMinRecordLength - 1;
  EXPECT_EQ(DataHeaderError(header), kErrRecordLengthTooSmall);
  // A record length above the maximum shares the error number of one that is too small.
  header.record_length = kMaxRecordLength + 1;
  EXPECT_EQ(DataHeaderError(header), kErrRecordLengthTooSmall);
}

// Slots exist for stations 1 to 250, so 0 and 251 are refused, each with its own error. The rows
// for a missing and an unclosed table use bad stations as well and still expect the file's error,
// which fixes the order of the checks.
TEST(SharedOpenTest, SharedOpensRefuseStationsWithoutASlot) {
  testing_support::TempDir dir;
  ASSERT_NE(EngineStart(2, kMinimumBuffersOnly, 0), 0u);
  TableCreate(dir.Join("T"), 40, 1, std::vector<KeyDescription>{{10, 0}});
  TableCreate(dir.Join("UNCLOSED"), 40, 1, std::vector<KeyDescription>{{10, 0}});
  ASSERT_TRUE(EngineOk());
  std::string unclosed = dir.ReadFile("UNCLOSED.DAT");
  unclosed[20] = 1;  // InUseFlag
  dir.WriteFile("UNCLOSED.DAT", unclosed);
  struct Case {
    const char* table;
    uint16_t station;
    uint16_t error;
  };
  const Case cases[] = {
      {"T", 0, kErrStationZero},
      {"T", 251, kErrStationRange},
      {"MISSING", 0, kErrDosFileNotFound},
      {"MISSING", 251, kErrDosFileNotFound},
      {"UNCLOSED", 0, kErrIndexOpenOrInUse},
  };
  for (const Case& c : cases) {
    // TableOpen takes the station from this global and not from an argument, so it must be set
    // before each open.
    StationNumber = c.station;
    IsamTable* table = nullptr;
    TableOpen(&table, dir.Join(c.table), false, false, false, true);
    EXPECT_EQ(EngineError(), c.error) << c.table << " " << c.station;
    EXPECT_EQ(table, nullptr);
    EXPECT_TRUE(Engine().open_tables.empty());
  }
  EXPECT_FALSE(std::ifstream(dir.Join("MISSING.DIA")).good()) << "nothing left of a missing table";
  EXPECT_EQ(ClassOfError(kErrStationRange), ErrorClass::kFatal);

  // Lock-free read-only opens need no locks and work.
  StationNumber = 0;
  IsamTable* table = nullptr;
  TableOpen(&table, dir.Join("T"), false, true, false, true);
  ASSERT_TRUE(EngineOk()) << EngineError();
  ASSERT_NE(table, nullptr);
  // A lock-free open makes the table read-only even though the read_only argument was false.
  EXPECT_TRUE(table->read_only);
  ASSERT_NE(table->net, nullptr);
  EXPECT_TRUE(table->net->lock_free);
  uint8_t record[40];
  RecordRead(table, 0, record);
  EXPECT_TRUE(EngineOk());
  // The table is still open here: stopping the engine has to empty the list of open tables without
  // a TableClose.
  EngineStop();
  EXPECT_TRUE(EngineOk());
  EXPECT_TRUE(Engine().open_tables.empty());
}

}  // namespace
}  // namespace engine
