/*
 * Feeds one text at a time to ParseInteger and compares its success flag and 16-bit result with
 * the expected pair. Decimal and the three hexadecimal spellings (trailing h, leading 0x, leading
 * $) run through the same test body, once per table row. Values within the signed 32-bit range
 * keep their low 16 bits; values beyond it must fail.
 */
#include "common/text/parse_integer.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

struct ParseCase {
  std::string text;
  std::optional<int16_t> value;  // nullopt: the conversion fails
};

// Printed by name, so that GoogleTest does not dump the struct's raw bytes
// (padding included, which memory checkers rightly call uninitialised).
void PrintTo(const ParseCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class ParseIntegerTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseIntegerTest, Converts) {
  const ParseCase& c = GetParam();
  // No row expects 12345, so a conversion that reports success without storing a result fails the
  // comparison below.
  int16_t value = 12345;
  bool ok = common::ParseInteger(c.text, &value);
  // ASSERT leaves the test on a mismatch; past it, ok also means that c.value holds a number and
  // may be dereferenced.
  ASSERT_EQ(ok, c.value.has_value()) << "'" << c.text << "'";
  if (ok) {
    EXPECT_EQ(value, *c.value) << "'" << c.text << "'";
  }
}

// 70000 - 65536 gives 4464, and 65535 reads as -1 in an int16_t. Spaces are accepted at both ends
// but not between digits.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseIntegerTest,
    testing::Values(
        ParseCase{"12", 12}, ParseCase{"12   ", 12}, ParseCase{"   12", 12}, ParseCase{" 5 ", 5},
        ParseCase{"+7", 7}, ParseCase{"-1", -1}, ParseCase{"ffh", 255}, ParseCase{"10H", 16},
        ParseCase{"0X10", 16}, ParseCase{"0x1f", 31}, ParseCase{"$10", 16}, ParseCase{"$fF", 255},
        ParseCase{"70000", 4464}, ParseCase{"-70000", -4464}, ParseCase{"65535", -1},
        ParseCase{"2147483647", -1}, ParseCase{"-2147483648", 0}, ParseCase{"$7FFFFFFF", -1},
        ParseCase{"12 3", std::nullopt}, ParseCase{"H", std::nullopt}, ParseCase{"h", std::nullopt},
        ParseCase{"", std::nullopt}, ParseCase{"   ", std::nullopt}, ParseCase{"abc", std::nullopt},
        ParseCase{"0x", std::nullopt}, ParseCase{"$", std::nullopt}, ParseCase{"-", std::nullopt},
        ParseCase{"12a", std::nullopt}, ParseCase{"2147483648", std::nullopt},
        ParseCase{"-2147483649", std::nullopt}, ParseCase{"$80000000", std::nullopt},
        ParseCase{"99999999999999999999", std::nullopt}, ParseCase{"1fx", std::nullopt},
        ParseCase{"\t5", std::nullopt}));

}  // namespace
