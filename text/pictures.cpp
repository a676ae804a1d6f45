// Pictures: see pictures.h.
#include "text/pictures.h"

#include <cstdio>

namespace quil {

std::string NumberPicture(std::int64_t value) {
  bool negative = value < 0;
  std::uint64_t v = negative ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(v);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  if (negative) grouped.insert(grouped.begin(), '-');
  if (grouped.size() < 11) grouped.insert(0, 11 - grouped.size(), ' ');
  return grouped;
}

std::string TimePicture(const DateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

std::string DatePicture(const DateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", t.month % 100, t.day % 100, t.year % 10000);
  return buf;
}

std::string ShortDatePicture(const DateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d/%d/%02d", t.month % 100, t.day % 100, t.year % 100);
  return buf;
}

std::uint32_t PackDosDateTime(const DateTime& t) {
  std::uint32_t date = (static_cast<std::uint32_t>(t.year - 1980) & 0x7F) << 9 |
                       (static_cast<std::uint32_t>(t.month) & 0x0F) << 5 |
                       (static_cast<std::uint32_t>(t.day) & 0x1F);
  std::uint32_t time = (static_cast<std::uint32_t>(t.hour) & 0x1F) << 11 |
                       (static_cast<std::uint32_t>(t.minute) & 0x3F) << 5 |
                       (static_cast<std::uint32_t>(t.second / 2) & 0x1F);
  return date << 16 | time;
}

DateTime UnpackDosDateTime(std::uint32_t packed) {
  DateTime t;
  std::uint32_t date = packed >> 16, time = packed & 0xFFFF;
  t.year = 1980 + static_cast<int>(date >> 9);
  t.month = static_cast<int>((date >> 5) & 0x0F);
  t.day = static_cast<int>(date & 0x1F);
  t.hour = static_cast<int>(time >> 11);
  t.minute = static_cast<int>((time >> 5) & 0x3F);
  t.second = static_cast<int>((time & 0x1F) * 2);
  return t;
}

}  // namespace quil
