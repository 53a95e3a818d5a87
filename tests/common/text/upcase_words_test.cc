/*
 * Checks upper-casing by single code and by text, then the search for the nth word of a line. The
 * codes 80h..A5h are compared one by one, the ASCII letters at their edges. The word tests pair
 * NthWordStart, which counts positions from 1 and gives 0 when there is no such word, with
 * NthWord, which then gives an empty text.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/text/upcase.h"
#include "common/text/words.h"

namespace common {
namespace {

TEST(UpcaseTest, PresetTable) {
  InitUpcaseTable();
  // Character code, then its upper-case form; codes 80h..A5h not listed stay.
  const std::pair<uint8_t, uint8_t> mapped[] = {
      {0x81, 0x9A}, {0x82, 0x45}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41},
      {0x86, 0x8F}, {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45},
      {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F},
      {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59},
      {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5},
  };
  // Codes without a pair, such as 80h, must come back unchanged. Several codes share one result
  // (82h, 88h, 89h and 8Ah all give 45h), so the mapping cannot be reversed.
  for (unsigned c = 0x80; c <= 0xA5; ++c) {
    uint8_t expected = static_cast<uint8_t>(c);
    for (auto [from, to] : mapped) {
      if (from == c) expected = to;
    }
    EXPECT_EQ(UpcaseByte(static_cast<uint8_t>(c)), expected) << std::hex << c;
  }
}

TEST(UpcaseTest, AsciiLettersAndOtherCodes) {
  EXPECT_EQ(UpcaseChar('a'), 'A');
  EXPECT_EQ(UpcaseChar('z'), 'Z');
  EXPECT_EQ(UpcaseChar('A'), 'A');
  // { directly follows z and ` directly precedes a, so these two catch a letter range that is one
  // too wide.
  EXPECT_EQ(UpcaseChar('{'), '{');
  EXPECT_EQ(UpcaseChar('`'), '`');
  EXPECT_EQ(UpcaseByte(0xA6), 0xA6);  // just above the table
  EXPECT_EQ(UpcaseByte(0xE1), 0xE1);
  EXPECT_EQ(UpcaseText("games\x84.zip").str(), "GAMES\x8E.ZIP");
}

TEST(WordsTest, NthWord) {
  const CharSet blank = CharSet::Of(" ");
  const std::string line = "   FILE.ZIP  ";
  EXPECT_EQ(NthWordStart(1, line, blank), 4);
  EXPECT_EQ(NthWord(1, line, blank).str(), "FILE.ZIP");
  EXPECT_EQ(NthWordStart(2, line, blank), 0);
  EXPECT_EQ(NthWord(3, line, blank).str(), "");
  EXPECT_EQ(NthWordStart(0, line, blank), 0);
  EXPECT_EQ(NthWord(0, line, blank).str(), "");
  EXPECT_EQ(NthWord(1, "", blank).str(), "");

  const CharSet several = CharSet::Of(" \t,");
  EXPECT_EQ(NthWord(2, "A.ZIP,\tB.ZIP C", several).str(), "B.ZIP");
  EXPECT_EQ(NthWord(3, "A.ZIP,\tB.ZIP C", several).str(), "C");
  // The comma and tab at 6 and 7 form one gap: B.ZIP covers 8 to 12, the space is 13 and C is 14.
  EXPECT_EQ(NthWordStart(3, "A.ZIP,\tB.ZIP C", several), 14);
}

TEST(WordsTest, OnlyTheFirst255CharactersCount) {
  const CharSet blank = CharSet::Of(" ");
  // A lands on position 255 and B on 256, so the word is cut to "A" and CD is not found.
  std::string line(254, ' ');
  line += "AB CD";
  EXPECT_EQ(NthWordStart(1, line, blank), 255);
  EXPECT_EQ(NthWord(1, line, blank).str(), "A");
  EXPECT_EQ(NthWordStart(2, line, blank), 0);
}

}  // namespace
}  // namespace common
