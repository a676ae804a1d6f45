// Platform room: the program's clock and the local-time conversions (see
// clock.h). Reads the system time and the system's zone data (localtime_r,
// mktime); the only environment it reads is the one it is given.
#include "platform/clock.h"

#include <time.h>

#include <ctime>

#include <chrono>
#include <thread>

#include "platform/environment.h"

namespace quil::platform {

namespace {

constexpr std::int64_t kMicros = 1000000;

std::int64_t SystemMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Floor division, so times before 1970 split into seconds and fraction
// the same way as times after it.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Day of the week of a Gregorian date, 0 = Sunday (Sakamoto's method),
// so a parsed stamp has its weekday without asking the zone data.
int Weekday(int y, int m, int d) {
  static constexpr int kT[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + kT[m - 1] + d) % 7;
}

// Reads exactly `width` decimal digits at text[pos].
bool Digits(std::string_view text, std::size_t pos, std::size_t width, int& value) {
  value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

Clock Clock::FromEnvironment(const Environment& env) {
  std::optional<std::string> stamp = env.Get("QUIL_CLOCK");
  if (!stamp) return Clock();
  std::optional<DateTime> start = ParseStamp(*stamp);
  // An unreadable QUIL_CLOCK is ignored rather than fatal: the clock is
  // only there to make runs reproducible.
  return start ? StartingAt(*start) : Clock();
}

Clock Clock::StartingAt(const DateTime& local) {
  Clock c;
  c.offsetMicros_ = UnixTimeOfLocal(local) * kMicros + local.hundredths * 10000 - SystemMicros();
  return c;
}

Clock Clock::Frozen(const DateTime& local) {
  Clock c;
  c.frozen_ = true;
  c.frozenMicros_ = UnixTimeOfLocal(local) * kMicros + local.hundredths * 10000;
  return c;
}

std::optional<DateTime> Clock::ParseStamp(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS, nothing more or less.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  DateTime t;
  if (!Digits(text, 0, 4, t.year) || !Digits(text, 5, 2, t.month) ||
      !Digits(text, 8, 2, t.day) || !Digits(text, 11, 2, t.hour) ||
      !Digits(text, 14, 2, t.minute) || !Digits(text, 17, 2, t.second)) {
    return std::nullopt;
  }
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  t.weekday = Weekday(t.year, t.month, t.day);
  return t;
}

std::int64_t Clock::NowMicros() const {
  return frozen_ ? frozenMicros_ : SystemMicros() + offsetMicros_;
}

DateTime Clock::Now() const {
  std::int64_t micros = NowMicros();
  std::int64_t secs = FloorDiv(micros, kMicros);
  DateTime t = LocalTimeOf(secs);
  t.hundredths = static_cast<int>((micros - secs * kMicros) / 10000);
  return t;
}

std::int64_t Clock::NowUnix() const { return FloorDiv(NowMicros(), kMicros); }

std::uint32_t Clock::NowDos() const { return DosTimeOfUnix(NowUnix()); }

int Clock::UtcOffsetSecondsAt(std::int64_t unixTime) {
  time_t t = static_cast<time_t>(unixTime);
  struct tm tm {};
  if (localtime_r(&t, &tm) == nullptr) return 0;
  // tm_gmtoff is east of UTC; UTC = local - gmtoff.
  return static_cast<int>(-tm.tm_gmtoff);
}

std::int64_t Clock::SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Clock::SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string UtcText(std::int64_t unixTime, const char* picture) {
  const time_t t = static_cast<time_t>(unixTime);
  struct tm tm {};
  if (gmtime_r(&t, &tm) == nullptr) return {};
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, picture, &tm);
  return std::string(text, n);
}

DateTime LocalTimeOf(std::int64_t unixTime) {
  time_t t = static_cast<time_t>(unixTime);
  struct tm tm {};
  DateTime out;
  if (localtime_r(&t, &tm) == nullptr) return out;
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.weekday = tm.tm_wday;
  return out;
}

std::int64_t UnixTimeOfLocal(const DateTime& local) {
  struct tm tm {};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  tm.tm_isdst = -1;  // let the zone data say whether DST applies then
  return static_cast<std::int64_t>(mktime(&tm));
}

std::uint32_t DosTimeOfUnix(std::int64_t unixTime) {
  DateTime t = LocalTimeOf(unixTime);
  if (t.year < 1980) return PackDosDateTime(DateTime{});
  if (t.year > 2107) {
    return PackDosDateTime(DateTime{2107, 12, 31, 23, 59, 58, 0, 0});
  }
  return PackDosDateTime(t);
}

std::int64_t UnixTimeOfDos(std::uint32_t dosTime) {
  return UnixTimeOfLocal(UnpackDosDateTime(dosTime));
}

}  // namespace quil::platform
