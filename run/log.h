// The log QUIL.LOG and the new-files list.
//
// Each line is written by opening the file for appending, writing the line
// with CR LF and closing it again, so other programs can read the log during
// a run and deleting it is harmless: the next line creates it anew. A log
// line is written whole (with LOGTIMES, after "hh:mm:ss "), its control
// characters blanked; a new-files line is cut to 255.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "run/run.h"

namespace quil {

// A line goes to QUIL.LOG through the run's reporter (LogLine, reporter.h);
// when the log can be neither appended to nor created ("Unable to create
// QUIL.LOG"), or a line does not reach it ("Unable to write QUIL.LOG"),
// the error is shown, the system's reason beside it on standard error, and
// the run stops with code 8.
//
// The lines of one control file go to QUIL.LOG in one append: between
// BeginLogBatch and EndLogBatch, LogLine keeps them, and EndLogBatch (or a
// stop, which ends the batch first) writes them. A kill loses at most the
// lines of the control file in hand, which the next run takes up again.
//
// DropLogBatch ends the batch and leaves its lines out of the log (a held
// TIC's, on a run that does not log it).
//
// Control files tossed together end together, and so do their lines:
// HoldLogBatch ends the batch without writing it, keeping its lines after
// those held before (HeldLogSize tells where they end), and
// TakeHeldLogLines hands them over for the one append that ends them all
// (AppendLogLines: whole lines, each ended by CR LF; code 8 when
// impossible). While lines are held, every later line waits behind them (a
// line outside a batch, a batch that ends), so the held lines are taken
// only by that append or by a stop, and a position HeldLogSize gave stays
// one among them. CaptureLogLines gives the lines a step logs, as the log
// would get them, back to its caller. All of these are the reporter's
// (reporter.h); the run keeps their state to itself.

// Appends one line to the NEWFILESLIST file; exit code 8 when impossible.
void NewFilesLine(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                  std::string_view text);

// 79 blanks, the separator line of the log.
inline constexpr std::string_view kBlankLogLine =
    "                                                                               ";

}  // namespace quil
