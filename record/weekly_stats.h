// The week's figures of one echo for its statistics message, and the note
// of the weeks already posted, in the traffic record.
//
// Weeks run Monday 00:00 to Monday 00:00 UTC. The message of a week goes
// out at the first run after it has ended, once: the record's meta table
// keeps, per echo, the Unix day of the Monday of the week last posted
//
//   meta  key "stats:" echo  value the Monday (Unix day) of that week
//
// An echo never posted gets its first message only for a week the record
// has rows before the end of: a record begun this week has nothing whole
// to tell yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/status.h"
#include "record/traffic_record.h"

namespace quil::record {

struct WeekFigures {
  std::string echo;
  std::int64_t from = 0, to = 0;  // Unix seconds: the week, `to` not in it
  std::int64_t files = 0;         // tossed
  std::int64_t bytes = 0;
  std::int64_t senders = 0;       // the addresses they came from
  std::int64_t linksServed = 0;   // the links a copy was queued to
  std::int64_t copies = 0;
};

// The week (Monday to Monday) that has ended last before `now`.
[[nodiscard]] WeekFigures LastWholeWeek(std::int64_t now);

// Whether `echo`'s message for the week LastWholeWeek(now) is still to be
// posted; `due` is set.
[[nodiscard]] platform::Status WeekDue(const TrafficRecord& record, const std::string& echo, std::int64_t now,
                                       bool& due);

// The figures of `week` (its echo, from and to set) out of the record.
[[nodiscard]] platform::Status GatherWeek(const TrafficRecord& record, WeekFigures& week);

// Notes `week` posted for its echo (the record open for writing).
[[nodiscard]] platform::Status NoteWeekPosted(TrafficRecord& record, const WeekFigures& week);

}  // namespace quil::record
