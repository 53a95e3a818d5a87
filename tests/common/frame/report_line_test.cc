// The shared pieces the reports are made of: byte totals with their carry,
// whole numbers with commas, and lines that make room for wide fields.
#include "common/frame/report_line.h"

#include <gtest/gtest.h>

#include <climits>

#include "common/text/byte_total.h"

namespace common {
namespace {

// A total is kept as whole billions plus a remainder below one billion, and a negative size is
// skipped. INT32_MAX is 2147483647, so one such file gives 2 billions and 147483647 bytes. Putting
// it on top of 999999999 makes 3147483646, which is stored as 3 and 147483646.
TEST(ByteTotalTest, CarriesEveryWholeBillion) {
  struct Case {
    std::vector<int32_t> sizes;
    uint32_t billions;
    int32_t bytes;
  } cases[] = {
      {{100, 200, 300}, 0, 600},
      {{999999999}, 0, 999999999},
      {{999999999, 1}, 1, 0},  // exactly one billion is carried
      {{500000000, 500000000}, 1, 0},
      {{INT32_MAX}, 2, 147483647},  // one file above 2 billions
      {{INT32_MAX, INT32_MAX}, 4, 294967294},
      {{999999999, INT32_MAX}, 3, 147483646},
      {{-5, 100, INT32_MIN}, 0, 100},  // damaged sizes add nothing
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    ByteTotal total;
    for (int32_t size : c.sizes) total.Add(size);
    EXPECT_EQ(total.billions, c.billions);
    EXPECT_EQ(total.bytes, c.bytes);
  }
}

// Each Add carries two billions at once, so 200 of them reach 400. A counter one byte wide would
// have wrapped to 144 here.
TEST(ByteTotalTest, BillionsGoPast255) {
  ByteTotal total;
  for (int i = 0; i < 200; ++i) total.Add(2000000000);  // 400,000,000,000 bytes
  EXPECT_EQ(total.billions, 400u);
  EXPECT_EQ(total.bytes, 0);
  // Whole joins the two parts again as 400 * 1,000,000,000 + 0, a value that needs 64 bits.
  EXPECT_EQ(total.Whole(), 400000000000ull);
}

// Groups are counted from the right, so the leading group may have one to three digits and gets no
// comma before it. The largest 64-bit value has 20 digits and takes six commas, which is the
// longest text this must hold.
TEST(GroupedNumberTest, CommasEveryThreeDigits) {
  struct Case {
    uint64_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {7, "7"},
               {999, "999"},
               {1000, "1,000"},
               {12345678, "12,345,678"},
               {256000000000ull, "256,000,000,000"},
               {UINT64_MAX, "18,446,744,073,709,551,615"}};
  for (const Case& c : cases) EXPECT_EQ(GroupedNumber(c.value).str(), c.text) << c.value;
}

// The picture counts only while its digit places suffice. "###,###" has six, so 999999 fits and
// 1000000 is written whole, two columns wider than the picture. Zero under such a picture is seven
// blanks rather than "0", and unused places on the left become blanks, as with 42 under "#####".
TEST(PictureOrWholeTest, PictureWhileTheValueFits) {
  struct Case {
    const char* picture;
    uint64_t value;
    const char* text;
  } cases[] = {
      {"###,###", 0, "       "},
      {"###,###", 999999, "999,999"},
      {"###,###", 1000000, "1,000,000"},
      {"#,###,###", 9999999, "9,999,999"},
      {"#,###,###", 10000000, "10,000,000"},
      {"#,###,###", 3000000000ull, "3,000,000,000"},
      {"#####", 42, "   42"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureOrWhole(c.picture, c.value).str(), c.text) << c.picture << " " << c.value;
  }
}

// A field wider than planned first uses up blanks in front of it, but one blank stays as a
// separator. With "ab", two blanks and "123456" in width 4, two columns are lacking: one comes
// from the blanks, and the text behind moves right by the other.
TEST(ReportLineTest, FieldsMakeRoomFromTheLeft) {
  struct Case {
    const char* name;
    const char* before;  // fixed text before the field
    const char* field;
    // The planned columns; a longer field overflows by the difference and is not cut.
    std::size_t width;
    const char* after;  // fixed text after the field
    const char* line;
  } cases[] = {
      {"fits", "ab  ", "1234", 4, "|", "ab  1234|"},
      {"takes blanks before", "ab    ", "123456", 4, "|", "ab  123456|"},
      {"takes all but one", "ab   ", "123456", 4, "|", "ab 123456|"},
      {"leaves one blank, pushes the rest", "ab  ", "123456", 4, "|", "ab 123456|"},
      {"one blank is kept", "ab ", "123456", 4, "|", "ab 123456|"},
      {"touching gets a blank", "ab", "1234", 4, "|", "ab 1234|"},
      {"field starting blank never touches", "ab", "  34", 4, "|", "ab  34|"},
      {"line start", "", "123456", 4, "|", "123456|"},
  };
  for (const Case& c : cases) {
    ReportLine line;
    // The order matters: AppendField looks at the text already in the line to find blanks it may
    // take, so the fixed text in front has to be there first.
    line.Append(c.before).AppendField(c.field, c.width).Append(c.after);
    EXPECT_EQ(line.text().str(), c.line) << c.name;
  }
}

}  // namespace
}  // namespace common
