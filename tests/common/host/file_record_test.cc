/*
 * Checks the byte layout of a file record and the four index keys made from it. Setters write into
 * a fixed buffer of bytes, getters read the same bytes back, and the record length is worked out
 * from the long text length stored among them. The key functions turn area, name, date, time and
 * sort fields into strings that order as the index needs them. Since such bytes can come from a
 * damaged file, lengths are held to the buffer wherever data is reached through them.
 */
#include "common/host/file_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hex_text.h"

namespace common {
namespace {

using testing_support::Hex;

// A record whose every byte is set, as one read from a real database.
FileRecord PatternRecord() {
  FileRecord record;
  for (std::size_t i = 0; i < record.bytes().size(); ++i) {
    // The factor 7 is odd, so the values repeat only after 256 bytes and neighbours differ. A byte
    // that was moved or cleared is therefore noticed.
    record.bytes()[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  return record;
}

TEST(FileRecordTest, RecordLengthFollowsTheLongText) {
  FileRecord record;
  EXPECT_EQ(record.RecordLength(), 310u);
  std::vector<uint8_t> text(1201, 'x');
  record.SetLongText(text);
  EXPECT_EQ(record.LongTextLength(), 1201);
  EXPECT_EQ(record.RecordLength(), 1511u);
  EXPECT_EQ(record.DeclaredLength(), 1511u);
  // 2000 bytes are offered, and the stored length is the 1201 that were kept, not the length asked
  // for.
  record.SetLongText(std::vector<uint8_t>(2000, 'y'));  // cut to what the buffer holds
  EXPECT_EQ(record.LongTextLength(), 1201);
}

TEST(FileRecordTest, DamagedLongTextLengthStaysInsideTheBuffer) {
  FileRecord record;
  // Bytes 154 and 155 hold the long text length, low byte first. The getter returns the stored
  // 65535 as it is, while the text and the record length are limited to 1201 and 1511.
  record.bytes()[154] = 0xFF;
  record.bytes()[155] = 0xFF;
  EXPECT_EQ(record.LongTextLength(), 0xFFFF);
  EXPECT_EQ(record.LongText().size(), 1201u);
  EXPECT_EQ(record.RecordLength(), 1511u);
  EXPECT_EQ(FileRecord::RecordLengthAt(record.data()), 1511u);
  // What the record claims, for a checker to hold its chain against.
  EXPECT_EQ(record.DeclaredLength(), 310u + 0xFFFF);
  // An undamaged length makes both figures agree: 310 + 7 = 317.
  record.bytes()[154] = 7;
  record.bytes()[155] = 0;
  EXPECT_EQ(FileRecord::RecordLengthAt(record.data()), 317u);
  EXPECT_EQ(record.DeclaredLength(), 317u);
}

TEST(FileRecordTest, FieldsSitAtTheirOffsets) {
  FileRecord record;
  record.SetSize(0x01020304);
  record.SetName("A.ZIP");
  record.SetDate(34333);
  record.SetTime(86399);
  record.SetSortText("SORT");
  record.SetSortNumber(-2);
  record.SetText("Text");
  record.SetDownloads(0xBEEF);
  record.SetArea(7);
  record.SetKeyword(0, "ONE");
  record.SetKeyword(5, "SIX");
  record.SetPath("D:\\CD\\");
  const auto& b = record.bytes();
  EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(&b[4]), 4)), "04 03 02 01");
  EXPECT_EQ(b[8], 5);
  EXPECT_EQ(b[9], 'A');
  EXPECT_EQ(b[36] | (b[37] << 8), 34333);
  // 86399, the last second of a day, is 0x01517F and does not fit 16 bits, so the third byte is
  // checked as well.
  EXPECT_EQ(b[38] | (b[39] << 8) | (b[40] << 16), 86399);
  EXPECT_EQ(b[48], 4);
  EXPECT_EQ(b[74], 0xFE);
  EXPECT_EQ(b[78], 4);
  EXPECT_EQ(b[158], 0xEF);
  EXPECT_EQ(b[162], 7);
  EXPECT_EQ(b[164], 3);
  // Keywords lie 11 bytes apart, a length byte and room for ten characters: 164 + 5 * 11 = 219.
  EXPECT_EQ(b[219], 3);
  EXPECT_EQ(b[220], 'S');
  EXPECT_EQ(b[230], 6);
  EXPECT_EQ(b[231], 'D');

  EXPECT_EQ(record.Size(), 0x01020304);
  EXPECT_EQ(record.Name().str(), "A.ZIP");
  EXPECT_EQ(record.Date(), 34333);
  EXPECT_EQ(record.Time(), 86399);
  EXPECT_EQ(record.SortText().str(), "SORT");
  EXPECT_EQ(record.SortNumber(), -2);
  EXPECT_EQ(record.Text().str(), "Text");
  EXPECT_EQ(record.Downloads(), 0xBEEF);
  EXPECT_EQ(record.Area(), 7);
  EXPECT_EQ(record.Keyword(0).str(), "ONE");
  EXPECT_EQ(record.Keyword(5).str(), "SIX");
  // There are six keywords, 0 to 5. Number 6 would fall on byte 230, the length of the path, so it
  // must give an empty text instead.
  EXPECT_EQ(record.Keyword(6).str(), "");
  EXPECT_EQ(record.Path().str(), "D:\\CD\\");
}

TEST(FileRecordTest, RewritingOwnedFieldsKeepsEveryOtherByte) {
  const FileRecord original = PatternRecord();
  FileRecord record = original;
  record.SetSize(123456);
  record.SetDate(40000);
  record.SetTime(3600);
  for (std::size_t i = 0; i < original.bytes().size(); ++i) {
    // The size fills bytes 4 to 7, the date 36 and 37, and the time 38 to 41.
    bool owned = (i >= 4 && i < 8) || (i >= 36 && i < 42);
    if (!owned) {
      EXPECT_EQ(record.bytes()[i], original.bytes()[i]) << "byte " << i;
    }
  }
  // Writing a shorter text keeps the bytes behind it.
  record = original;
  record.SetName("B.ZIP");
  // The length is in byte 8 and the five characters in 9 to 13, so the old contents must begin
  // again at 14.
  for (std::size_t i = 14; i < 21; ++i) EXPECT_EQ(record.bytes()[i], original.bytes()[i]);
}

TEST(FileRecordTest, EmptyPathWhateverFollowsTheLengthByte) {
  FileRecord record = PatternRecord();
  record.bytes()[230] = 0;
  EXPECT_TRUE(record.Path().empty());
}

// Names and sort text are put in upper case and padded with blanks to a fixed width, so that keys
// compare byte by byte. Keys 1 and 2 have the same parts in opposite order, which is why area 1
// appears as 80 80 A0 at the front of one and at the end of the other.
TEST(FileKeyTest, KeysAsTheHostBuildsThem) {
  FileRecord record;
  record.SetArea(1);
  record.SetName("a.zip");
  record.SetDate(0);
  record.SetTime(1);
  record.SetSortText("Sort me");
  record.SetSortNumber(0);

  EXPECT_EQ(Hex(AreaNameKey(record).view()),
            "80 80 A0 41 2E 5A 49 50 20 20 20 20 20 20 20");  // area 1, "A.ZIP" padded to 12
  EXPECT_EQ(Hex(NameAreaKey(record).view()), "41 2E 5A 49 50 20 20 20 20 20 20 20 80 80 A0");
  EXPECT_EQ(Hex(AreaDateTimeKey(record).view()), "80 80 A0 80 80 80 81 80 80 80 81");
  auto sort_key = SortKey(record);
  EXPECT_EQ(sort_key.size(), 30u);
  EXPECT_EQ(sort_key.str().substr(0, 25), "SORT ME" + std::string(18, ' '));
  EXPECT_EQ(Hex(sort_key.view().substr(25)), "81 80 80 80 80");

  EXPECT_EQ(BuildFileKey(record, 1), AreaNameKey(record));
  EXPECT_EQ(BuildFileKey(record, 2), NameAreaKey(record));
  EXPECT_EQ(BuildFileKey(record, 3), AreaDateTimeKey(record));
  EXPECT_EQ(BuildFileKey(record, 4), sort_key);
  // Key numbers run from 1 to 4; one outside that range gives an empty key.
  EXPECT_TRUE(BuildFileKey(record, 0).empty());
  EXPECT_TRUE(BuildFileKey(record, 5).empty());
}

TEST(FileKeyTest, NamePadding) {
  FileRecord record;
  record.SetArea(300);
  record.SetName("ABCDEFGH.ZIP");  // 12 characters: no padding
  EXPECT_EQ(NameAreaKey(record).str().substr(0, 12), "ABCDEFGH.ZIP");
  // The key for a search, built from a bare name and area, must equal the one built from the
  // record, whatever the case of the letters.
  EXPECT_EQ(NameAreaKey(record), NameAreaKey("abcdefgh.zip", 300));
  // Trailing spaces give the same key as the bare name.
  EXPECT_EQ(NameAreaKey("A.ZIP", 1), NameAreaKey("A.ZIP   ", 1));
  // A longer name is taken whole.
  EXPECT_EQ(NameAreaKey("ABCDEFGHI.ZIP", 1).size(), 16u);
}

TEST(FileKeyTest, KeyThreeFollowsDateAndTime) {
  FileRecord record;
  record.SetArea(2);
  record.SetDate(34333);
  record.SetTime(100);
  auto before = AreaDateTimeKey(record);
  record.SetTime(101);
  auto later_time = AreaDateTimeKey(record);
  record.SetDate(34334);
  // The time goes back to 0 while the day goes up by one. The key still has to come last, so the
  // date must weigh more than the time.
  record.SetTime(0);
  auto later_day = AreaDateTimeKey(record);
  EXPECT_LT(before, later_time);
  EXPECT_LT(later_time, later_day);
}

}  // namespace
}  // namespace common
