// The week's figures and the weeks posted: see weekly_stats.h.
#include "record/weekly_stats.h"

#include <sqlite3.h>

namespace quil::record {
namespace {

constexpr std::int64_t kDaySeconds = 86400;

// 1970-01-01 was a Thursday: day d is in the week that starts on day
// d - (d + 3) % 7.
std::int64_t MondayOf(std::int64_t day) { return day - (day + 3) % 7; }

// Runs `sql` with ?1 from, ?2 to, ?3 echo; its first row's columns into `into`.
platform::Status Query(sqlite3* db, const char* sql, const WeekFigures& week, std::int64_t* into[], int count) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
    return platform::Status::Coded("Unable to read the record", sqlite3_errcode(db));
  sqlite3_bind_int64(stmt, 1, week.from);
  sqlite3_bind_int64(stmt, 2, week.to);
  sqlite3_bind_text(stmt, 3, week.echo.data(), static_cast<int>(week.echo.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW)
    for (int i = 0; i < count; ++i) *into[i] = sqlite3_column_int64(stmt, i);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return platform::Status::Coded("Unable to read the record", rc);
  return {};
}

std::string Key(const std::string& echo) { return "stats:" + echo; }

}  // namespace

WeekFigures LastWholeWeek(std::int64_t now) {
  const std::int64_t monday = MondayOf(now / kDaySeconds);
  WeekFigures week;
  week.from = (monday - 7) * kDaySeconds;
  week.to = monday * kDaySeconds;
  return week;
}

platform::Status WeekDue(const TrafficRecord& record, const std::string& echo, std::int64_t now, bool& due) {
  due = false;
  WeekFigures week = LastWholeWeek(now);
  week.echo = echo;
  std::int64_t posted = -1, before = 0;
  std::int64_t* postedInto[] = {&posted};
  platform::Status s = Query(record.Handle(), "SELECT value FROM meta WHERE key = 'stats:' || ?3 AND ?1 = ?1 AND ?2 = ?2",
                             week, postedInto, 1);
  if (!s.ok()) return s;
  if (posted >= 0) {
    due = posted < week.from / kDaySeconds;
    return {};
  }
  std::int64_t* beforeInto[] = {&before};
  s = Query(record.Handle(), "SELECT count(*) FROM (SELECT 1 FROM received WHERE time < ?2 AND ?1 = ?1 AND ?3 = ?3 LIMIT 1)",
            week, beforeInto, 1);
  due = before > 0;
  return s;
}

platform::Status GatherWeek(const TrafficRecord& record, WeekFigures& week) {
  std::int64_t* in[] = {&week.files, &week.bytes, &week.senders};
  platform::Status s = Query(record.Handle(),
                             "SELECT count(*), coalesce(sum(size),0), count(DISTINCT sender) FROM received"
                             " WHERE time >= ?1 AND time < ?2 AND echo = ?3 AND outcome = 'tossed'",
                             week, in, 3);
  std::int64_t* out[] = {&week.copies, &week.linksServed};
  if (s.ok())
    s = Query(record.Handle(),
              "SELECT count(*), count(DISTINCT link) FROM forwarded WHERE queued >= ?1 AND queued < ?2 AND echo = ?3",
              week, out, 2);
  return s;
}

platform::Status NoteWeekPosted(TrafficRecord& record, const WeekFigures& week) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3* db = record.Handle();
  if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)", -1, &stmt, nullptr) !=
      SQLITE_OK)
    return platform::Status::Coded("Unable to write the record", sqlite3_errcode(db));
  const std::string key = Key(week.echo);
  sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_int64(stmt, 2, week.from / kDaySeconds);
  const int rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return platform::Status::Coded("Unable to write the record", rc);
  return {};
}

}  // namespace quil::record
