// The log QUIL.LOG and the new-files list.
//
// Each line is written by opening the file for appending, writing the line
// with CR LF and closing it again, so other programs can read the log during
// a run and deleting it is harmless: the next line creates it anew. A log
// line is written whole (with LOGTIMES, after "hh:mm:ss "), its control
// characters blanked; a new-files line is cut to 255.
#pragma once

#include <string_view>

#include "run/run.h"

namespace quil {

// Appends one line to QUIL.LOG; when it can be neither appended to nor
// created, shows the error and stops the run with code 8.
void LogLine(Run& run, std::string_view text);

// The lines of one control file go to QUIL.LOG in one append: between
// BeginLogBatch and EndLogBatch, LogLine keeps them, and EndLogBatch (or a
// stop, which ends the batch first) writes them. A kill loses at most the
// lines of the control file in hand, which the next run takes up again.
void BeginLogBatch(Run& run);
void EndLogBatch(Run& run);

// Appends one line to the NEWFILESLIST file; exit code 8 when impossible.
void NewFilesLine(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                  std::string_view text);

// 79 blanks, the separator line of the log.
inline constexpr std::string_view kBlankLogLine =
    "                                                                               ";

}  // namespace quil
