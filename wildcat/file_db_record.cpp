// The ALLFILES record and its keys: see file_db_record.h.
#include "wildcat/file_db_record.h"

#include <chrono>
#include <cstring>

namespace quil {
namespace {

constexpr std::chrono::sys_days kDayZero{std::chrono::year{1900} / 1 / 1};

// The six-bit code of a character.
unsigned SixBitCode(unsigned char c) {
  // Space falls through to 0, the same code as the padding character, so trailing spaces leave a
  // packed key unchanged.
  if (c >= 33 && c <= 95) return c - 32u;
  // 'a' (97) and 'A' (65) both give 33, so AddFileRecord can look up key 1 before it upper-cases
  // the name.
  if (c >= 97 && c <= 122) return c - 64u;
  return 0;
}

// High byte first makes byte order agree with numeric order. The braces build from a character
// list, so zero bytes are kept: 5 gives 00 05.
std::string WordKey(std::uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

// With the top bit inverted, -1 becomes 7FFFFFFF and 0 becomes 80000000, so a bytewise comparison
// puts them in signed order.
std::string LongKey(std::int32_t value) {
  std::uint32_t v = static_cast<std::uint32_t>(value) ^ 0x80000000u;
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
          static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

// A text padded with character 0 to `width`, then packed.
std::string PackPadded(std::string_view text, std::size_t width, std::size_t n) {
  std::string padded(text.substr(0, width));
  padded.resize(width, '\0');
  return PackText(padded, n);
}

template <std::size_t N>
void ClampText(Text<N>& text) {
  // Relies on Text keeping its length byte first, as the record layout requires.
  auto* length = reinterpret_cast<std::uint8_t*>(&text);
  if (*length > N) *length = static_cast<std::uint8_t>(N);
}

}  // namespace

std::size_t FileDbRecord::StoredLength() const {
  // The cap keeps a write from running past the record's memory when longDescLength exceeds 2048;
  // the field itself is left as it is.
  std::size_t extra = longDescLength < kLongDescriptionMax ? longDescLength : kLongDescriptionMax;
  return kFixedLength + extra;
}

FileDbRecord FileDbRecord::FromBytes(const void* data, std::size_t length) {
  FileDbRecord record;
  // The length bytes arrive unchecked here, so the clamping must follow the copy and come before
  // any text is viewed.
  std::memcpy(record.Bytes(), data, length < kMaxLength ? length : kMaxLength);
  ClampText(record.fileName);
  ClampText(record.filePassword);
  ClampText(record.uploader);
  ClampText(record.description);
  for (auto& keyword : record.keywords) ClampText(keyword);
  ClampText(record.keywordExtra);
  return record;
}

std::uint16_t DayNumber(int year, int month, int day) {
  using namespace std::chrono;
  // The month must be 1 to 12. A day past the month's end rolls over: 30 February 2023 counts as 2
  // March.
  sys_days date{std::chrono::year{year} / static_cast<unsigned>(month) / static_cast<unsigned>(day)};
  auto days = (date - kDayZero).count();
  // The 16-bit day number holds the dates from 1900 to 2079.
  if (days < 0) return 0;
  if (days > 0xFFFF) return 0xFFFF;
  return static_cast<std::uint16_t>(days);
}

std::int32_t SecondsOfDay(int hour, int minute, int second) { return hour * 3600 + minute * 60 + second; }

DateTime DateOfDayNumber(std::uint16_t dayNumber) {
  using namespace std::chrono;
  year_month_day ymd{kDayZero + days{dayNumber}};
  DateTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  return t;
}

std::string PackText(std::string_view text, std::size_t n) {
  std::string out(n, '\0');
  const std::size_t totalBits = n * 8;
  std::size_t bit = 0;
  for (char ch : text) {
    if (bit >= totalBits) break;
    unsigned code = SixBitCode(static_cast<unsigned char>(ch));
    // Codes run across byte boundaries: "AB" is 100001 100010, giving bytes 86 20. Text beyond n
    // bytes is dropped, even in mid-character.
    for (int b = 5; b >= 0 && bit < totalBits; --b, ++bit) {
      if (code & (1u << b)) out[bit / 8] = static_cast<char>(out[bit / 8] | (0x80 >> (bit % 8)));
    }
  }
  return out;
}

std::string FileNameKey(std::string_view fileName) { return PackPadded(fileName, 12, 9); }

std::string BuildFileKey(const FileDbRecord& record, int n) {
  switch (n) {
    case 1:
      return FileNameKey(record.fileName.View());
    case 2:
      return WordKey(record.areaNumber) + FileNameKey(record.fileName.View());
    case 3:
      return WordKey(record.areaNumber) + WordKey(record.firstDate) + LongKey(record.firstTime);
    case 4:
      return ((record.fileFlags & 8) ? "1" : "0") + FileNameKey(record.fileName.View());
    case 5:
      // ForEachKey skips an empty text, so neither insertion nor removal touches key 5 here.
      if (record.uploader.Empty()) return {};
      return PackPadded(record.uploader.View(), 25, 19);
    default:
      return {};
  }
}

std::string BuildKeywordKey(std::string_view keyword) {
  if (keyword.empty()) return {};
  // Ten characters take 60 of the 64 bits; PackText's zeroed buffer fills the rest, so shorter
  // keywords need no padding.
  return PackText(keyword.substr(0, 10), 8);
}

}  // namespace quil
