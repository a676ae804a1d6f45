// The program's one clock.
//
// Every date and time the program uses (log lines, counters for file names,
// packets, messages, database records) comes from a Clock. QUIL_CLOCK=
// YYYY-MM-DDTHH:MM:SS starts it at that local time, from which it runs on in
// real time, so runs can be reproduced. Tests may also freeze it.
#pragma once

#include <cstdint>
#include <string>
#include <optional>
#include <string_view>

#include "text/pictures.h"

namespace quil::platform {

class Environment;

class Clock {
 public:
  // The system's clock.
  Clock() = default;
  // QUIL_CLOCK when set and valid, else the system's clock.
  [[nodiscard]] static Clock FromEnvironment(const Environment& env);
  // Starts at a local date and time and runs on in real time.
  [[nodiscard]] static Clock StartingAt(const DateTime& local);
  // Stands still at a local date and time (tests).
  [[nodiscard]] static Clock Frozen(const DateTime& local);
  // Parses "YYYY-MM-DDTHH:MM:SS".
  [[nodiscard]] static std::optional<DateTime> ParseStamp(std::string_view text);

  // Current local date and time (with weekday and hundredths).
  [[nodiscard]] DateTime Now() const;
  // Current time in seconds since the Unix epoch (UTC).
  [[nodiscard]] std::int64_t NowUnix() const;
  // Current MS-DOS packed date and time.
  [[nodiscard]] std::uint32_t NowDos() const;
  // Seconds to add to the local time of `unixTime` to get UTC, from the
  // system's zone data.
  [[nodiscard]] static int UtcOffsetSecondsAt(std::int64_t unixTime);

  // A real wait (lock retries and pauses are real even with a frozen clock).
  static void SleepMs(int ms);
  // Real elapsed time in milliseconds from an arbitrary start, for bounds
  // on how long work may wait (neither QUIL_CLOCK nor a frozen clock moves
  // it, nor does a change of the system's time).
  [[nodiscard]] static std::int64_t SteadyMs();

 private:
  std::int64_t offsetMicros_ = 0;  // added to the system time
  bool frozen_ = false;
  std::int64_t frozenMicros_ = 0;  // Unix time in microseconds when frozen
  [[nodiscard]] std::int64_t NowMicros() const;
};

// Local broken-down time of a Unix time, and back.
[[nodiscard]] DateTime LocalTimeOf(std::int64_t unixTime);
[[nodiscard]] std::int64_t UnixTimeOfLocal(const DateTime& local);

// A Unix time in UTC as `picture` (strftime's conversions) writes it:
// "%Y-%m-%d %H:%M" gives "2027-01-03 01:50". The record's reports and
// messages are in UTC, whatever the node's zone.
[[nodiscard]] std::string UtcText(std::int64_t unixTime, const char* picture = "%Y-%m-%d %H:%M");

// MS-DOS packed local date and time of a Unix time, and back. Times the
// packed form cannot hold are clamped to its first (1980-01-01 00:00:00)
// and last (2107-12-31 23:59:58) moments; odd seconds round down.
[[nodiscard]] std::uint32_t DosTimeOfUnix(std::int64_t unixTime);
[[nodiscard]] std::int64_t UnixTimeOfDos(std::uint32_t dosTime);

}  // namespace quil::platform
