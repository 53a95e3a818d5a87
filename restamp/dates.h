// The host's date and time encodings for file records.
//
// A DayNumber counts days since 1 January 1900 (day 0) in 16 bits; the last
// date it can name is 31 December 2078 (65378). A time stamp is seconds since
// midnight, 0 to 86399. Years below 100 are taken as 1900 + year.
#pragma once

#include <cstdint>

#include "platform/env.h"

namespace restamp {

// What DateToDayNumber answers for a date it cannot encode (-1 in 16 bits).
inline constexpr uint16_t kInvalidDayNumber = 0xFFFF;

bool IsLeapYear(int16_t year);
// Days of `month` (1..12) in `year`; 0 for any other month number.
int16_t DaysInMonth(int16_t month, int16_t year);
// True for a real calendar date from 1 January 1900 to 31 December 2078.
bool IsValidDate(int16_t day, int16_t month, int16_t year);
// Days since 1 January 1900, or kInvalidDayNumber when !IsValidDate.
uint16_t DateToDayNumber(int16_t day, int16_t month, int16_t year);
// Seconds since midnight; hours wrap at 24 and the result at 86400.
int32_t TimeToSeconds(uint8_t hours, uint8_t minutes, uint8_t seconds);

// Today's date and the time of day from the clock of `env`.
uint16_t TodayDayNumber(platform::Env& env);
int32_t NowSeconds(platform::Env& env);

}  // namespace restamp
