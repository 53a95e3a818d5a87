/*
 * Opens, fills, damages and closes the file database in a temporary directory, and compares its
 * files and the engine's figures with what is expected. OpenFileDatabase makes one database
 * current, Db reaches it, and CloseFileDatabase leaves none, so a test must open before it uses
 * Db. Records pass as raw buffers from a FileRecord to the database and back by their reference
 * number. Fatal errors are collected by FatalCapture, and most tests end by checking that nothing
 * was reported.
 */
#include "common/host/file_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/frame/host_config.h"
#include "common/frame/host_wiring.h"
#include "common/host/file_record.h"
#include "engine/engine.h"
#include "tests/support/delegating_env.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fatal_capture.h"

namespace common {
namespace {

using hostdb_testing::FatalCapture;

class FileDatabaseTest : public engine_testing::EngineTest {
 protected:
  // The database goes first because its table belongs to the engine that the base class takes
  // down. Tests that have already closed it, or never got it open, come through here too.
  void TearDown() override {
    CloseFileDatabase();
    EngineTest::TearDown();
  }
  FileDatabaseSettings Settings() const {
    FileDatabaseSettings settings;
    settings.file_db_path = dir_.path() + "/";
    return settings;
  }
  // Dereferences the current database, so it may be called only after a successful open.
  FileDatabase& Db() { return *CurrentFileDatabase(); }
  FatalCapture fatal_;
};

TEST_F(FileDatabaseTest, OpeningWithoutFilesCreatesAnEmptyDatabase) {
  ASSERT_TRUE(OpenFileDatabase(Settings()));
  FileDatabase& db = Db();
  ASSERT_NE(db.table(), nullptr);
  EXPECT_EQ(db.key_count(), 4);
  EXPECT_EQ(db.lock_depth(), 0);
  EXPECT_EQ(db.retry_count(), 0);
  EXPECT_EQ(db.primary_key(), 1);
  // 310 fixed bytes plus at most 1201 of long text.
  EXPECT_EQ(db.max_record_length(), 1511);
  engine::TableShape shape;
  ASSERT_TRUE(engine::GetTableShape(db.table(), &shape));
  // The table's own record is a section of 316 bytes; a file record longer than one section is
  // spread over a chain of them.
  EXPECT_EQ(shape.records.record_length, 316);
  ASSERT_EQ(shape.key_count, 4);
  // Key length and whether duplicates are allowed, for keys 1 to 4. The lengths are sums of parts:
  // 3 for the area and 12 for the name in either order, 3 and 8 for area with date and time, 25
  // and 5 for sort text and number.
  const int expected_keys[][2] = {{15, 0}, {15, 0}, {11, 1}, {30, 1}};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(shape.index[i].key_length, expected_keys[i - 1][0]) << i;
    EXPECT_EQ(shape.index[i].duplicates, expected_keys[i - 1][1] == 1) << i;
  }
  // Outside save mode an unshared open keeps no dialog file.
  EXPECT_FALSE(Exists("ALLFILES.DIA"));
  EXPECT_EQ(Bytes("ALLFILES.QX"), std::string(16384, '\0'));
  EXPECT_TRUE(Exists("ALLFILES.IX"));

  CloseFileDatabase();
  EXPECT_EQ(CurrentFileDatabase(), nullptr);
  EXPECT_TRUE(engine::OpenTableCount() == 0);
  EXPECT_TRUE(FatalCapture::reports().empty());
}

TEST_F(FileDatabaseTest, SaveModeOpensTheTableWithTheSaveJournal) {
  FileDatabaseSettings settings = Settings();
  settings.save_mode = true;
  ASSERT_TRUE(OpenFileDatabase(settings));
  // The save journal's dialog file, one byte while no change is under way;
  // without save mode an unshared open keeps none.
  EXPECT_EQ(Bytes("ALLFILES.DIA").size(), 1u);
  FileRecord record;
  record.SetName("SAVED.ZIP");
  // Makes the record 810 bytes long, so it spans several sections.
  record.SetLongText(std::vector<uint8_t>(500, 's'));
  int32_t reference = 0;
  ASSERT_TRUE(Db().Add(&reference, record.data()));  // the table is writable
  FileRecord back;
  Db().ReadRecord(reference, back.data());
  EXPECT_EQ(back.bytes(), record.bytes());
  EXPECT_TRUE(FatalCapture::reports().empty());
}

TEST_F(FileDatabaseTest, ClosingAfterTheEngineClosedEveryTableReportsNothing) {
  // As at the end of a run that did not close the database: the engine's
  // exit procedure closes the tables first.
  ASSERT_TRUE(OpenFileDatabase(Settings()));
  engine::TableCloseAll();
  // The close below must start without a pending engine error, otherwise a report could stem from
  // that and not from the table being gone.
  ASSERT_TRUE(engine::EngineOk());
  CloseFileDatabase();
  EXPECT_TRUE(FatalCapture::reports().empty());
}

TEST_F(FileDatabaseTest, ExistingKeywordIndexIsKeptWhenTheTableIsCreated) {
  // Sixteen kilobytes as in a new index, then a tail and one changed byte at offset 14796.
  // Creating the file anew would lose both, and cutting it to its initial size would lose the
  // tail.
  std::string keywords(16384, '\0');
  keywords += "some appended nodes";
  keywords[4 * 3699] = 0x10;
  dir_.WriteFile("ALLFILES.QX", keywords);
  ASSERT_TRUE(OpenFileDatabase(Settings()));
  EXPECT_TRUE(Exists("ALLFILES.DAT"));
  CloseFileDatabase();
  EXPECT_EQ(Bytes("ALLFILES.QX"), keywords);
}

// Refuses chosen calls for the data file, as a file without read permission
// or one held by another program would.
class RefusingEnv : public testing_support::DelegatingEnv {
 public:
  // Zero lets the call through to the real environment; another value is returned as the DOS error
  // for the data file.
  uint16_t open_error = 0;
  uint16_t attributes_error = 0;

  uint16_t OpenFile(std::string_view dos_path, platform::OpenAccess access,
                    std::unique_ptr<platform::File>* file) override {
    if (open_error != 0 && IsDataFile(dos_path)) return open_error;
    return DelegatingEnv::OpenFile(dos_path, access, file);
  }
  uint16_t FileAttributes(std::string_view dos_path, uint8_t* attributes) override {
    // Refusing this as well takes away the means of telling a missing file from an unreadable one.
    if (attributes_error != 0 && IsDataFile(dos_path)) return attributes_error;
    return DelegatingEnv::FileAttributes(dos_path, attributes);
  }

 private:
  // Compares the end of the path so that the directory in front does not matter. The index and
  // keyword files are not affected.
  static bool IsDataFile(std::string_view path) { return path.ends_with("ALLFILES.DAT"); }
};

TEST_F(FileDatabaseTest, ExistingDataFileThatCannotBeOpenedIsNeverCreatedOver) {
  ASSERT_TRUE(OpenFileDatabase(Settings()));
  FileRecord record;
  record.SetName("KEEP.ZIP");
  int32_t reference = 0;
  Db().AddRecordData(&reference, record.data());
  ASSERT_TRUE(engine::EngineOk());
  CloseFileDatabase();
  // Copied after the close, so the later comparisons are with files no table has open.
  const std::string data = Bytes("ALLFILES.DAT");
  const std::string index = Bytes("ALLFILES.IX");
  // The record of 310 bytes takes one section and the file has one more besides, 632 bytes in all.
  ASSERT_EQ(data.size(), 2u * 316);

  struct Case {
    const char* what;
    uint16_t open_error;
    uint16_t attributes_error;
  };
  // In the first two cases the attributes can still be read and show that the file exists. In the
  // third they cannot, and the open must still not take the file for missing.
  const Case cases[] = {
      {"no permission to open", platform::kDosAccessDenied, 0},
      {"held by another program", platform::kDosSharingViolation, 0},
      {"its directory cannot be searched", platform::kDosAccessDenied, platform::kDosAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RefusingEnv env;
    env.open_error = c.open_error;
    env.attributes_error = c.attributes_error;
    // Declared after env, so the refusing environment is uninstalled before it is destroyed.
    testing_support::ScopedEnv scoped(&env);
    EXPECT_FALSE(OpenFileDatabase(Settings()));
    EXPECT_EQ(CurrentFileDatabase(), nullptr);
    EXPECT_EQ(Bytes("ALLFILES.DAT"), data);
    EXPECT_EQ(Bytes("ALLFILES.IX"), index);
    EXPECT_TRUE(engine::OpenTableCount() == 0);
  }
  // A refused open is told by the return value alone and is not a fatal error.
  EXPECT_TRUE(FatalCapture::reports().empty());
}

TEST_F(FileDatabaseTest, KeywordIndexThatCannotBeOpenedClosesTheTableAgain) {
  // A directory in the keyword file's place can be neither opened nor created.
  dir_.WriteFile("ALLFILES.QX/x", "");
  // The table is opened, and here created, before the keyword file is tried. The failure therefore
  // has to close the table again, while the new data file stays on disk.
  EXPECT_FALSE(OpenFileDatabase(Settings()));
  EXPECT_EQ(CurrentFileDatabase(), nullptr);
  EXPECT_TRUE(engine::OpenTableCount() == 0);
  EXPECT_TRUE(Exists("ALLFILES.DAT"));
}

TEST_F(FileDatabaseTest, RecordsAreStoredWithTheirOwnLength) {
  ASSERT_TRUE(OpenFileDatabase(Settings()));
  FileDatabase& db = Db();
  struct Case {
    std::size_t long_text;
    int32_t sections;
  };
  // A record of 310 bytes just fits one section, one byte more takes a second, and the full 1511
  // bytes take five.
  const Case cases[] = {{0, 1}, {1, 2}, {1201, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.long_text);
    FileRecord record;
    record.SetName("A.ZIP");
    record.SetSize(1234);
    std::vector<uint8_t> text(c.long_text, 'q');
    record.SetLongText(text);
    EXPECT_EQ(db.RecordLength(record.data()), 310 + c.long_text);

    // Sections in use: allocated minus free.
    auto in_use = [&db] {
      // The highest section number alone would not do, since deleted sections stay in the file and
      // are counted as free.
      engine::RecordFigures data;
      EXPECT_TRUE(engine::GetRecordFigures(db.table(), &data));
      return data.highest - data.free_count;
    };
    int32_t before = in_use();
    int32_t reference = 0;
    db.AddRecordData(&reference, record.data());
    ASSERT_TRUE(engine::EngineOk());
    EXPECT_EQ(in_use() - before, c.sections);

    FileRecord back;
    // Filled with a value the record does not hold, so that a byte ReadRecord leaves alone shows
    // up in the comparison.
    back.bytes().fill(0xEE);
    db.ReadRecord(reference, back.data());
    ASSERT_TRUE(engine::EngineOk());
    EXPECT_EQ(back.bytes(), record.bytes());  // what was not stored reads as zeros

    // The length is unchanged, so the update has to reuse the record's sections and the count
    // below stays the same.
    record.SetDownloads(7);
    db.UpdateRecordData(reference, record.data());
    db.ReadRecord(reference, back.data());
    EXPECT_EQ(back.Downloads(), 7);

    EXPECT_EQ(in_use() - before, c.sections);

    db.DeleteRecordData(reference);
    ASSERT_TRUE(engine::EngineOk());
    // Deleting frees the whole chain, not just its first section; after the last case five
    // sections are given back.
    EXPECT_EQ(in_use(), before);
  }
  EXPECT_TRUE(FatalCapture::reports().empty());
}

TEST_F(FileDatabaseTest, DamagedRecordIsAFatalReadError) {
  ASSERT_TRUE(OpenFileDatabase(Settings()));
  FileRecord record;
  // The record is 710 bytes long, so reading it has to follow the link in its first section.
  record.SetLongText(std::vector<uint8_t>(400, 'x'));
  int32_t reference = 0;
  Db().AddRecordData(&reference, record.data());
  CloseFileDatabase();
  // The first section points past the end of the table.
  PatchI32("ALLFILES.DAT", static_cast<std::size_t>(reference) * 316 + 312, 99);
  // Opening does not follow record chains, so it succeeds; the damage comes out when the record is
  // read.
  ASSERT_TRUE(OpenFileDatabase(Settings()));
  FileRecord back;
  Db().ReadRecord(reference, back.data());
  ASSERT_EQ(FatalCapture::reports().size(), 1u);
  EXPECT_EQ(FatalCapture::reports()[0].message, "FILE DATABASE : Unable to read database!");
  EXPECT_EQ(FatalCapture::reports()[0].code, 10070);
}

TEST(FileDatabaseSettingsTest, ComeFromTheHostConfiguration) {
  struct Case {
    uint8_t save_mode;
    uint8_t network_type;
    bool save;
    bool shared;
  };
  // Save mode is on for the value 2 alone, so 1 and 3 both leave it off. Any network type here
  // other than 0 means shared, independently of the save mode.
  const Case cases[] = {{0, 0, false, false},
                        {1, 1, false, true},
                        {2, 0, true, false},
                        {2, 2, true, true},
                        {3, 0, false, false}};
  // The configuration is global, so it is put back at the end. The checks in between are EXPECTs,
  // which do not leave the test early and skip that.
  HostConfig saved = TheHostConfig();
  for (const Case& c : cases) {
    HostConfig& config = MutableHostConfig();
    config.SetFileDbPath("C:\\WC40\\FILEDB\\");
    config.SetFileDbSaveMode(c.save_mode);
    config.SetNetworkType(c.network_type);
    config.SetFileDbOptions(0x00080001);
    FileDatabaseSettings settings = SettingsFromHostConfig();
    EXPECT_EQ(settings.file_db_path, "C:\\WC40\\FILEDB\\");
    EXPECT_EQ(settings.save_mode, c.save) << int{c.save_mode};
    EXPECT_EQ(settings.shared, c.shared) << int{c.network_type};
    EXPECT_EQ(settings.file_db_options, 0x00080001u);
  }
  MutableHostConfig() = saved;
}

}  // namespace
}  // namespace common
