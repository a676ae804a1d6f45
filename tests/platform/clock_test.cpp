// Tests of the clock: the QUIL_CLOCK stamp, frozen and running clocks,
// and the local-time conversions under a fixed zone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "platform/clock.h"
#include "platform/environment.h"

namespace quil::platform {
namespace {

// Runs a test under a given TZ and puts the old one back afterwards.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* tz) {
    if (const char* old = getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

// Central Europe written as a POSIX rule, so no zone files are needed.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(ClockStamp, Table) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"2024-02-29T23:59:59", true},  {"1999-12-31T00:00:00", true},
      {"2023-02-29T12:00:00", false}, {"2024-13-01T00:00:00", false},
      {"2024-04-31T00:00:00", false}, {"2024-01-01T24:00:00", false},
      {"2024-01-01T00:60:00", false}, {"2024-01-01 00:00:00", false},
      {"2024-1-01T00:00:00", false},  {"2024-01-01T00:00:00Z", false},
      {"", false},                    {"2024-01-0xT00:00:00", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Clock::ParseStamp(c.text).has_value(), c.ok) << c.text;
  }
  DateTime t = *Clock::ParseStamp("2024-03-05T13:47:22");
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 5);
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 47);
  EXPECT_EQ(t.second, 22);
  EXPECT_EQ(t.weekday, 2);  // a Tuesday
}

TEST(Clock, FrozenStandsStill) {
  Clock c = Clock::Frozen(DateTime{2024, 3, 5, 13, 47, 22, 50, 0});
  DateTime now = c.Now();
  EXPECT_EQ(now.hour, 13);
  EXPECT_EQ(now.second, 22);
  EXPECT_EQ(now.hundredths, 50);
  EXPECT_EQ(now.weekday, 2);
  EXPECT_EQ(c.NowDos(), PackDosDateTime(DateTime{2024, 3, 5, 13, 47, 22, 0, 0}));
  Clock::SleepMs(20);
  EXPECT_EQ(c.NowUnix(), UnixTimeOfLocal(DateTime{2024, 3, 5, 13, 47, 22, 0, 0}));
}

TEST(Clock, FromEnvironmentStartsAtTheStampAndRunsOn) {
  Environment env;
  env.Set("QUIL_CLOCK", "2001-09-08T07:06:05");
  Clock c = Clock::FromEnvironment(env);
  std::int64_t start = UnixTimeOfLocal(DateTime{2001, 9, 8, 7, 6, 5, 0, 0});
  std::int64_t first = c.NowUnix();
  EXPECT_GE(first, start);
  EXPECT_LE(first, start + 2);
  Clock::SleepMs(1100);
  EXPECT_GT(c.NowUnix(), first);

  // Absent or unreadable: the system's clock.
  std::int64_t system = time(nullptr);
  env.Set("QUIL_CLOCK", "yesterday");
  EXPECT_LE(std::llabs(Clock::FromEnvironment(env).NowUnix() - system), 2);
  EXPECT_LE(std::llabs(Clock::FromEnvironment(Environment()).NowUnix() - system), 2);
}

TEST(Clock, UtcOffsetIsWhatTurnsLocalIntoUtc) {
  ZoneGuard zone(kBerlin);
  EXPECT_EQ(Clock::UtcOffsetSecondsAt(1705320000), -3600);  // 2024-01-15 12:00 UTC
  EXPECT_EQ(Clock::UtcOffsetSecondsAt(1721044800), -7200);  // 2024-07-15 12:00 UTC
  ZoneGuard west("EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(Clock::UtcOffsetSecondsAt(1705320000), 5 * 3600);
}

TEST(LocalTime, ConversionsFollowTheZone) {
  ZoneGuard zone(kBerlin);
  DateTime t = LocalTimeOf(1721044800);  // 2024-07-15 12:00 UTC, CEST
  EXPECT_EQ(t.hour, 14);
  EXPECT_EQ(t.weekday, 1);
  EXPECT_EQ(UnixTimeOfLocal(t), 1721044800);

  std::uint32_t dos = DosTimeOfUnix(1721044800);
  EXPECT_EQ(dos, PackDosDateTime(DateTime{2024, 7, 15, 14, 0, 0, 0, 0}));
  EXPECT_EQ(UnixTimeOfDos(dos), 1721044800);
  // Odd seconds round down: the packed form counts two-second steps.
  EXPECT_EQ(UnixTimeOfDos(DosTimeOfUnix(1721044801)), 1721044800);
}

TEST(LocalTime, DosTimesOutsideThePackedRangeAreClamped) {
  ZoneGuard zone("UTC0");
  EXPECT_EQ(DosTimeOfUnix(0), PackDosDateTime(DateTime{1980, 1, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(DosTimeOfUnix(5000000000LL),  // in 2128
            PackDosDateTime(DateTime{2107, 12, 31, 23, 59, 58, 0, 0}));
}

TEST(Environment, SnapshotAndEdits) {
  setenv("QUIL_TEST_SNAPSHOT", "a=b", 1);
  Environment env = Environment::FromProcess();
  unsetenv("QUIL_TEST_SNAPSHOT");
  EXPECT_EQ(env.Get("QUIL_TEST_SNAPSHOT"), "a=b");
  EXPECT_FALSE(Environment::FromProcess().Get("QUIL_TEST_SNAPSHOT"));

  env.Set("WCNODEID", "3");
  env.Set("WCNODEID", "4");
  EXPECT_EQ(env.GetOr("WCNODEID"), "4");
  env.Set("EMPTY", "");
  EXPECT_EQ(env.Get("EMPTY"), "");
  env.Unset("WCNODEID");
  EXPECT_FALSE(env.Get("WCNODEID"));
  EXPECT_EQ(env.GetOr("WCNODEID", "1"), "1");
}

}  // namespace
}  // namespace quil::platform
