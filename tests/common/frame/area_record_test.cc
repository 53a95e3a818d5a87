/*
 * Checks the lookup of an area's record by number in FILEAREA.DAT, where record n starts at byte
 * (n - 1) * 119. The LookupAreaTest cases pass an in-memory catalogue, a directory and an area
 * count to LookupArea; the host test uses the shorter overload, which takes the last two from
 * process-wide settings. The remaining test reads a path whose length byte is too large.
 */
#include "common/frame/area_record.h"

#include <gtest/gtest.h>

#include "common/frame/host_config.h"
#include "tests/support/memory_env.h"
#include "tests/support/temp_dir.h"

namespace common {
namespace {

class LookupAreaTest : public ::testing::Test {
 protected:
  // Three areas, each record filled with its number, named "AREA n".
  void SetUp() override {
    std::vector<uint8_t> bytes;
    for (int n = 1; n <= 3; ++n) {
      AreaRecord record;
      record.bytes().fill(static_cast<uint8_t>(n));
      record.SetName("AREA " + std::to_string(n));
      record.SetPath("C:\\FILES\\" + std::to_string(n) + "\\");
      bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    }
    env_.Put(kCatalogue, bytes);
  }

  static constexpr const char* kCatalogue = "C:\\WC40\\FILEAREA.DAT";
  testing_support::MemoryEnv env_;
};

TEST_F(LookupAreaTest, ReadsConfiguredAreas) {
  AreaRecord record;
  ASSERT_TRUE(LookupArea(env_, "C:\\WC40\\", 3, 1, &record));
  EXPECT_EQ(record.Name().str(), "AREA 1");
  EXPECT_EQ(record.Path().str(), "C:\\FILES\\1\\");
  // Byte 118 is the last of the 119 and still holds the fill value from SetUp.
  EXPECT_EQ(record.bytes()[118], 1);  // bytes the suite does not use come along
  ASSERT_TRUE(LookupArea(env_, "C:\\WC40\\", 3, 3, &record));
  EXPECT_EQ(record.Name().str(), "AREA 3");
}

TEST_F(LookupAreaTest, NotFoundCases) {
  AreaRecord record;
  record.SetName("UNTOUCHED");
  int opens = env_.opens();
  EXPECT_FALSE(LookupArea(env_, "C:\\WC40\\", 3, 4, &record));   // above FileAreaCount
  EXPECT_FALSE(LookupArea(env_, "C:\\WC40\\", 3, 0, &record));   // names no record
  EXPECT_EQ(env_.opens(), opens);                                // neither opens the file
  // A count of 10 lets area 4 through the range check, so the end of the three-record file has to
  // stop it.
  EXPECT_FALSE(LookupArea(env_, "C:\\WC40\\", 10, 4, &record));  // past the end of the file
  EXPECT_FALSE(LookupArea(env_, "D:\\", 3, 1, &record));         // no catalogue there
  // Two whole records and 50 bytes of the third remain, so area 3 is in range but can't be read in
  // full.
  env_.Bytes(kCatalogue).resize(2 * 119 + 50);
  EXPECT_FALSE(LookupArea(env_, "C:\\WC40\\", 3, 3, &record));  // only part of the record
  // No failed lookup may change the caller's record, not even after a partial read.
  EXPECT_EQ(record.Name().str(), "UNTOUCHED");
}

TEST(LookupAreaHostTest, ReadsTheCatalogueInHomeDir) {
  testing_support::TempDir dir;
  AreaRecord first, second;
  first.SetName("FIRST");
  second.SetName("SECOND");
  std::string bytes(first.bytes().begin(), first.bytes().end());
  bytes.append(second.bytes().begin(), second.bytes().end());
  dir.WriteFile("FILEAREA.DAT", bytes);
  SetHomeDir(HomeDirText(dir.path() + "/"));
  MutableHostConfig().SetFileAreaCount(1);

  AreaRecord record;
  ASSERT_TRUE(LookupArea(1, &record));
  EXPECT_EQ(record.Name().str(), "FIRST");
  EXPECT_FALSE(LookupArea(2, &record)) << "above FileAreaCount";
  MutableHostConfig().SetFileAreaCount(2);
  ASSERT_TRUE(LookupArea(2, &record));
  EXPECT_EQ(record.Name().str(), "SECOND");

  // Both settings outlive the test, so they are put back for those that run after it.
  SetHomeDir(HomeDirText());
  MutableHostConfig().SetFileAreaCount(0);
}

TEST(AreaRecordTest, PathLengthBeyondTheRecordIsCut) {
  AreaRecord record;
  record.bytes().fill('X');
  record.bytes()[31] = 200;
  EXPECT_EQ(record.Path().size(), AreaRecord::kPathMax);
}

}  // namespace
}  // namespace common
