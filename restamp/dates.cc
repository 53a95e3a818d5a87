/*
 * Checks calendar dates and packs dates and clock times into the numbers kept in file records. The
 * public functions first widen the year with FullYear, and the helpers work on full years only.
 * DateToDayNumber validates before it calculates, and the clock readers pass through the same
 * conversions.
 */
#include "restamp/dates.h"

namespace restamp {
namespace {

// A two-digit year means the 1900s.
int32_t FullYear(int16_t year) { return (year >= 0 && year < 100) ? 1900 + year : year; }

bool IsLeapFullYear(int32_t year) {
  if (year % 4 != 0) return false;
  // Goes beyond the Gregorian rule. Valid dates end in 2078, so no day number depends on it.
  if (year % 4000 == 0) return false;
  if (year % 100 != 0) return true;
  return year % 400 == 0;
}

int16_t DaysInFullMonth(int32_t month, int32_t year) {
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return 31;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return IsLeapFullYear(year) ? 29 : 28;
    default:
      return 0;
  }
}

bool IsValidFullDate(int32_t day, int32_t month, int32_t year) {
  return day >= 1 && year >= 1900 && year <= 2078 && month >= 1 && month <= 12 &&
         day <= DaysInFullMonth(month, year);
}

}  // namespace

bool IsLeapYear(int16_t year) { return IsLeapFullYear(FullYear(year)); }

int16_t DaysInMonth(int16_t month, int16_t year) { return DaysInFullMonth(month, FullYear(year)); }

bool IsValidDate(int16_t day, int16_t month, int16_t year) {
  return IsValidFullDate(day, month, FullYear(year));
}

uint16_t DateToDayNumber(int16_t day, int16_t month, int16_t year) {
  int32_t y = FullYear(year);
  int32_t m = month;
  int32_t d = day;
  // Must come first: the formula would give 30 February 1901 the number 425, which belongs to 2
  // March.
  if (!IsValidFullDate(d, m, y)) return kInvalidDayNumber;
  // 1900 was no leap year, which the March-based formula below assumes for
  // every century year before 2000; January and February 1900 are counted
  // directly.
  if (y == 1900 && m == 1) return static_cast<uint16_t>(d - 1);
  if (y == 1900 && m == 2) return static_cast<uint16_t>(d + 30);
  // Years are counted from March, so a leap day falls at the end: March becomes month 0, and
  // January and February become months 10 and 11 of the year before.
  if (m > 2) {
    m -= 3;
  } else {
    m += 9;
    y -= 1;
  }
  y -= 1900;
  // (153 * m + 2) / 5 is the number of days from 1 March to the start of month m, 31 for April. 1
  // March 1900 gives 0 + 0 + 1 + 58 = 59, and 31 December 2078 gives 65014 + 275 + 31 + 58 =
  // 65378, which still fits 16 bits.
  return static_cast<uint16_t>((y * 1461) / 4 + (153 * m + 2) / 5 + d + 58);
}

int32_t TimeToSeconds(uint8_t hours, uint8_t minutes, uint8_t seconds) {
  // Minutes and seconds are not limited themselves, so the sum can reach a full day: 23:59:60 is
  // 86400 and becomes 0.
  return ((hours % 24) * 3600 + minutes * 60 + seconds) % 86400;
}

uint16_t TodayDayNumber(platform::Env& env) {
  platform::LocalDateTime now = env.Now();
  // A year beyond 16 bits cannot be a valid date; keep it out of range.
  int16_t year = (now.year < 0 || now.year > 9999) ? 0x7FFF : static_cast<int16_t>(now.year);
  return DateToDayNumber(static_cast<int16_t>(now.day), static_cast<int16_t>(now.month), year);
}

int32_t NowSeconds(platform::Env& env) {
  platform::LocalDateTime now = env.Now();
  return TimeToSeconds(static_cast<uint8_t>(now.hour), static_cast<uint8_t>(now.minute),
                       static_cast<uint8_t>(now.second));
}

}  // namespace restamp
