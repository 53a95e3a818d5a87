/*
 * Compares the .str() of the returned texts with exact expected strings, padding included. Tables
 * of cases cover pictures and numbers split into billions and remainder; single expectations cover
 * plain decimals, padding and trimming. The tests share no state and can run in any order.
 */
#include "common/text/text_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace common {
namespace {

struct PictureCase {
  std::string picture;
  int32_t value;
  bool blank;
  std::string expected;
};

// Digits enter the # places from the right while commas and points keep their position. For 1234,
// "###,###" takes 4, 3 and 2, then 1 left of the comma; the two places left over become spaces
// because blank is true. With blank false they would be zeros and unused commas would stay, as in
// "000,001,234".
TEST(FormatPictureTest, FillsPlacesFromTheRight) {
  const PictureCase cases[] = {
      {"###,###", 1234, true, "  1,234"},
      {"###", 0, true, "   "},
      {"#,###,###", 0, true, "         "},
      {"###,###,###", 1234, false, "000,001,234"},
      {"###", 1234, false, "234"},  // digits that do not fit are dropped
      {"#", 7, false, "7"},
      {"#", 0, false, "0"},
      {"###,###", 1000, true, "  1,000"},
      {"##.#", 123, true, "12.3"},
      {"#,###,###,###", INT32_MAX, true, "2,147,483,647"},
      // Negative values show their magnitude and keep the picture's shape.
      {"###,###", -1234, true, "  1,234"},
      {"#,###,###,###", INT32_MIN, false, "2,147,483,648"},
      {"###", -5, false, "005"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatPicture(c.picture, c.value, c.blank).str(), c.expected)
        << c.picture << " with " << c.value;
  }
}

TEST(FormatPictureTest, HalfPerCentDisplay) {
  auto text = FormatPicture("###", 0, true).str() + "." + FormatPicture("#", 5, false).str();
  EXPECT_EQ(text, "   .5");
}

TEST(FormatPictureTest, PictureIsCutToFortyCharacters) {
  std::string picture(45, '#');
  auto text = FormatPicture(picture, 1, false);
  EXPECT_EQ(text.str(), std::string(39, '0') + "1");
}

// The number shown is billions * 1,000,000,000 + remainder. Width 0 asks for no padding; another
// width aligns to the right, or gives asterisks when the text is longer.
struct LargeCase {
  uint32_t billions;
  uint32_t remainder;
  uint8_t width;
  std::string expected;
};

TEST(FormatLargeNumberTest, Cases) {
  const LargeCase cases[] = {
      {0, 999'999'999, 13, "  999,999,999"},
      {1, 0, 13, "1,000,000,000"},
      {12, 7, 13, "*************"},  // 14 characters do not fit 13
      {5, 234'567'890, 0, "5,234,567,890"},
      {12, 7, 0, "12,000,000,007"},
      {123, 5, 0, "23,000,000,005"},  // only the last two billions digits
      {0, 0, 0, ""},
      {0, 0, 5, "     "},
      {0, 1234, 3, "***"},
      {0, 1234, 5, "1,234"},
      {0, 3'000'000'000u, 0, "3,000,000,000"},  // above the signed range: no garbage
  };
  for (const auto& c : cases) {
    // int{} makes the uint8_t width print as a number instead of a character.
    EXPECT_EQ(FormatLargeNumber(c.billions, c.remainder, c.width).str(), c.expected)
        << c.billions << " " << c.remainder << " " << int{c.width};
  }
}

TEST(FormatLargeNumberTest, WidthAboveFortyKeepsTheDigits) {
  // The field stops at 40 characters: 35 blanks and the 5 of "1,234".
  auto text = FormatLargeNumber(0, 1234, 60);
  EXPECT_EQ(text.str(), std::string(35, ' ') + "1,234");
}

TEST(IntToTextTest, ShortestDecimal) {
  EXPECT_EQ(IntToText(0).str(), "0");
  EXPECT_EQ(IntToText(50).str(), "50");
  EXPECT_EQ(IntToText(-1).str(), "-1");
  EXPECT_EQ(IntToText(INT32_MAX).str(), "2147483647");
  EXPECT_EQ(IntToText(INT32_MIN).str(), "-2147483648");
}

TEST(PadTest, FillsButNeverCuts) {
  EXPECT_EQ(PadRight("AB", '.', 5).str(), "AB...");
  EXPECT_EQ(PadLeft("7", '0', 3).str(), "007");
  EXPECT_EQ(PadRightBlanks("", 3).str(), "   ");
  EXPECT_EQ(PadLeftBlanks("ABC", 3).str(), "ABC");
  EXPECT_EQ(PadLeftBlanks("ABC", 0).str(), "ABC");
  // Longer than the width of 30 used below, so both directions must return all 35 characters.
  std::string long_text(35, 'x');
  EXPECT_EQ(PadRight(long_text, ' ', 30).str(), long_text);
  EXPECT_EQ(PadLeft(long_text, ' ', 30).str(), long_text);
  EXPECT_EQ(PadRightBlanks("A", 255).size(), 255u);
}

TEST(TrimBlanksTest, RemovesControlCharactersAtBothEnds) {
  EXPECT_EQ(TrimBlanks("\t  A B \r\n").str(), "A B");
  EXPECT_EQ(TrimBlanks("   ").str(), "");
  EXPECT_EQ(TrimBlanks("").str(), "");
  EXPECT_EQ(TrimBlanks("\x01X\x1f").str(), "X");
  // The literal is split because a hex escape runs on through hex digits and would take the A with
  // it. Code 255 is negative where char is signed, so a signed comparison with the blank would
  // wrongly trim it.
  EXPECT_EQ(TrimBlanks("\xff"
                       "A\xff")
                .str(),
            "\xff"
            "A\xff");  // codes above 32 stay
}

}  // namespace
}  // namespace common
