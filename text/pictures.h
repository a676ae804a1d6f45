// Number, date and time pictures, as the log, reports and messages print
// them. All take broken-down local times from the program's clock.
#pragma once

#include <cstdint>
#include <string>

namespace quil {

struct DateTime {
  int year = 1980;   // four digits
  int month = 1;     // 1..12
  int day = 1;       // 1..31
  int hour = 0;      // 0..23
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  int weekday = 0;   // 0 = Sunday
};

// "###,###,###": groups of three with commas, right-aligned in 11 places.
std::string NumberPicture(std::int64_t value);
// "hh:mm:ss" (24-hour clock, leading zeros).
std::string TimePicture(const DateTime& t);
// "mm/dd/yyyy".
std::string DatePicture(const DateTime& t);
// "m/d/yy": month and day without leading zeros, two-digit year.
std::string ShortDatePicture(const DateTime& t);

// MS-DOS packed date and time: date in the high word (year - 1980, month,
// day), time in the low word (hour, minute, second / 2).
std::uint32_t PackDosDateTime(const DateTime& t);
DateTime UnpackDosDateTime(std::uint32_t packed);

}  // namespace quil
