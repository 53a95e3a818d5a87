/*
 * Checks the calendar arithmetic behind the dates and times stamped into records. Day numbers
 * count from 1 January 1900 as day 0 and run to 31 December 2078, day 65378, which still fits 16
 * bits. Fixed examples are backed by a walk over the whole range, and the last test takes its
 * values from a faked clock.
 */
#include "restamp/dates.h"

#include <gtest/gtest.h>

#include "tests/support/memory_env.h"

namespace restamp {
namespace {

// A year of 94 means 1994: 1 March is 31 + 28 = 59 days after 1 January, so 34333 becomes 34392.
TEST(DateToDayNumberTest, KnownDays) {
  struct Case {
    int16_t day, month, year;
    uint16_t expected;
  } cases[] = {
      {1, 1, 1900, 0},      {31, 1, 1900, 30},   {1, 2, 1900, 31},      {28, 2, 1900, 58},
      {1, 3, 1900, 59},     {31, 12, 1900, 364}, {1, 1, 1901, 365},     {1, 1, 1994, 34333},
      {29, 2, 2000, 36583}, {1, 3, 2000, 36584}, {31, 12, 2078, 65378}, {1, 3, 94, 34392},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateToDayNumber(c.day, c.month, c.year), c.expected)
        << c.day << "." << c.month << "." << c.year;
  }
}

// The 179 years of 365 days plus 44 leap days (1904 to 2076) make 65379 dates, numbered 0 to
// 65378.
TEST(DateToDayNumberTest, ConsecutiveDaysNeverSkipOrRepeat) {
  uint16_t previous = DateToDayNumber(1, 1, 1900);
  int count = 1;
  for (int16_t year = 1900; year <= 2078; ++year) {
    for (int16_t month = 1; month <= 12; ++month) {
      for (int16_t day = 1; day <= DaysInMonth(month, year); ++day) {
        if (year == 1900 && month == 1 && day == 1) continue;
        uint16_t n = DateToDayNumber(day, month, year);
        ASSERT_EQ(n, previous + 1) << day << "." << month << "." << year;
        previous = n;
        ++count;
      }
    }
  }
  EXPECT_EQ(count, 65379);
}

// The year 100 is refused: it is neither a two-digit year nor within 1900 to 2078.
TEST(DateToDayNumberTest, InvalidDates) {
  struct Case {
    int16_t day, month, year;
  } cases[] = {{0, 1, 1994},   {32, 1, 1994}, {29, 2, 1900}, {29, 2, 1999},
               {31, 4, 1994},  {1, 0, 1994},  {1, 13, 1994}, {1, 1, 2079},
               {31, 12, 1899}, {-1, 1, 1994}, {1, 1, 100}};
  for (const Case& c : cases) {
    EXPECT_FALSE(IsValidDate(c.day, c.month, c.year)) << c.day << "." << c.month << "." << c.year;
    EXPECT_EQ(DateToDayNumber(c.day, c.month, c.year), kInvalidDayNumber);
  }
}

TEST(CalendarTest, LeapYearsAndMonthLengths) {
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(1996));
  EXPECT_FALSE(IsLeapYear(1997));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_FALSE(IsLeapYear(4000));  // the 4000-year rule
  EXPECT_TRUE(IsLeapYear(96));     // two digits mean 1996
  EXPECT_FALSE(IsLeapYear(0));     // 1900
  EXPECT_EQ(DaysInMonth(2, 2000), 29);
  EXPECT_EQ(DaysInMonth(2, 1900), 28);
  EXPECT_EQ(DaysInMonth(4, 1994), 30);
  EXPECT_EQ(DaysInMonth(12, 1994), 31);
  EXPECT_EQ(DaysInMonth(0, 1994), 0);
  EXPECT_EQ(DaysInMonth(13, 1994), 0);
}

// Half past twelve and 15 seconds is 12 * 3600 + 30 * 60 + 15 = 45015.
TEST(TimeToSecondsTest, Examples) {
  EXPECT_EQ(TimeToSeconds(0, 0, 0), 0);
  EXPECT_EQ(TimeToSeconds(23, 59, 59), 86399);
  EXPECT_EQ(TimeToSeconds(12, 30, 15), 45015);
  EXPECT_EQ(TimeToSeconds(24, 0, 1), 1);  // hours wrap at 24
}

TEST(ClockTest, TodayAndNowFromTheEnvClock) {
  testing_support::MemoryEnv env;
  env.SetNow({2078, 12, 31, 23, 59, 59, 99, 6});
  EXPECT_EQ(TodayDayNumber(env), 65378);
  EXPECT_EQ(NowSeconds(env), 86399);  // hundredths ignored
  // One second later the date has no number any more, but the time of day still works.
  env.SetNow({2079, 1, 1, 0, 0, 0, 0, 0});
  EXPECT_EQ(TodayDayNumber(env), 65535);  // past the last encodable date
  EXPECT_EQ(NowSeconds(env), 0);
}

}  // namespace
}  // namespace restamp
