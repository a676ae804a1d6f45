// Inbound room: the traffic record of the passes (record/traffic_record.h).
//
// Each control file a pass ends adds its row (with the links its file was
// queued to); the rows go to the database with the commit of the tossed
// files (toss_group.h), in one transaction, written by a thread of the
// record's own so the toss does not wait for it. The record is for the
// sysop's reports only: a record that cannot be opened or written is
// logged once and left alone for the rest of the run, and never stops or
// changes a toss.
#pragma once

#include <string_view>

#include <string>

#include "formats/tic_record.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "run/reporter.h"

namespace quil {

struct Intake;

// Keeps `line` (a log line, its "    * " taken off) as why the control file
// was refused or held, unless an earlier reason is kept.
void NoteWhy(TicRecord& tic, std::string_view line);

// A tossed file's reason tells how it came when not from a link: a hatch
// (its From the own main address) or the toss a stopped run began and this
// one finished.
inline constexpr std::string_view kHatchedReason = "hatched";
inline constexpr std::string_view kResumedReason = "resumed: the toss of a stopped run, finished";

// The rows of the control file a pass has just ended; `resumed` for one
// the resume of a stopped run's toss has ended.
void RecordControlFile(const platform::Clock& clock, Intake& intake, const TicRecord& tic, bool resumed = false);

// Hands the rows recorded since the last commit to the record's writer
// (record/record_writer.h), and logs a failure it met.
void CommitTraffic(Reporter& report, const platform::Clock& clock, Intake& intake);

// At the end of the passes: waits for the writer, and logs a failure it met.
void FinishTraffic(Reporter& report, const platform::Clock& clock, Intake& intake);

// The record's host path: QUIL.DB beside QUIL.LOG (`logName`). The
// program sets it in the intake; an intake without it keeps no record.
[[nodiscard]] std::string TrafficRecordPath(const platform::FileSystem& fs, std::string_view logName);

}  // namespace quil
