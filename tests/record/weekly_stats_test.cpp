// The weekly figures: which week has ended last, when an echo's message is
// due (once a week, and not for a week the record did not see whole), and
// what is counted in it.
#include <gtest/gtest.h>

#include <string>

#include "record/weekly_stats.h"
#include "tests/support/temp_dir.h"

namespace quil::record {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kMonday = 1709510400;  // 2024-03-04 00:00 UTC, a Monday

TEST(WeeklyStats, TheLastWholeWeekRunsMondayToMonday) {
  struct Case {
    std::int64_t now, from;
  } cases[] = {
      {kMonday, kMonday - 7 * kDay},                      // the very start of a week
      {kMonday - 1, kMonday - 14 * kDay},                 // Sunday 23:59:59
      {kMonday + 3 * kDay + 12 * 3600, kMonday - 7 * kDay},  // Thursday
      {kMonday + 7 * kDay - 1, kMonday - 7 * kDay},
  };
  for (const Case& c : cases) {
    const WeekFigures week = LastWholeWeek(c.now);
    EXPECT_EQ(week.from, c.from) << c.now;
    EXPECT_EQ(week.to, c.from + 7 * kDay) << c.now;
  }
}

TEST(WeeklyStats, DueOnceAWeekAndCountedFromTheRecord) {
  test::TempDir dir;
  TrafficRecord db;
  ASSERT_TRUE(db.Open(dir.Sub("QUIL.DB")).ok());
  auto add = [&](std::int64_t time, const char* echo, const char* sender, std::uint64_t size, Outcome outcome,
                 std::vector<std::string> links) {
    db.Add(Received{time, echo, "1", sender, "F.ZIP", size, outcome, "", "", std::move(links)});
  };
  add(kMonday + 3600, "UTILS", "1:234/6", 100, Outcome::kTossed, {"1:234/7", "1:234/8"});
  add(kMonday + 2 * kDay, "UTILS", "1:234/9", 50, Outcome::kTossed, {"1:234/7"});
  add(kMonday + 2 * kDay, "UTILS", "1:234/9", 50, Outcome::kDuplicate, {});
  add(kMonday + 2 * kDay, "NODES", "1:234/9", 70, Outcome::kTossed, {"1:234/7"});
  add(kMonday + 7 * kDay + 60, "UTILS", "1:234/6", 999, Outcome::kTossed, {"1:234/7"});  // the next week
  ASSERT_TRUE(db.Commit(kMonday + 7 * kDay + 60).ok());

  bool due = true;
  ASSERT_TRUE(WeekDue(db, "UTILS", kMonday + 3 * kDay, due).ok());
  EXPECT_FALSE(due) << "the week the record began is not whole";
  ASSERT_TRUE(WeekDue(db, "UTILS", kMonday + 7 * kDay + 120, due).ok());
  EXPECT_TRUE(due);

  WeekFigures week = LastWholeWeek(kMonday + 7 * kDay + 120);
  week.echo = "UTILS";
  ASSERT_TRUE(GatherWeek(db, week).ok());
  EXPECT_EQ(week.files, 2);
  EXPECT_EQ(week.bytes, 150);
  EXPECT_EQ(week.senders, 2);
  EXPECT_EQ(week.linksServed, 2);
  EXPECT_EQ(week.copies, 3);

  ASSERT_TRUE(NoteWeekPosted(db, week).ok());
  ASSERT_TRUE(WeekDue(db, "UTILS", kMonday + 13 * kDay, due).ok());
  EXPECT_FALSE(due) << "posted this week";
  ASSERT_TRUE(WeekDue(db, "UTILS", kMonday + 14 * kDay, due).ok());
  EXPECT_TRUE(due) << "the next week";
  ASSERT_TRUE(WeekDue(db, "NODES", kMonday + 8 * kDay, due).ok());
  EXPECT_TRUE(due) << "each echo on its own";
}

}  // namespace
}  // namespace quil::record
