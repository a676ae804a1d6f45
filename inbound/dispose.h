// Inbound room: what becomes of a processed control file (TIC or FLE).
//
// An accepted one is erased; a refused one is renamed to the extension BFF
// (or the next free name of the digit rule, see free_name.h), so the sysop
// can look at it and no later run takes it up again. An accepted one that
// cannot be erased is renamed away from its extension for the same reason:
// its file would otherwise be handled twice.
#pragma once

#include <string_view>

#include "formats/tic_record.h"
#include "run/run.h"

namespace quil {

struct Intake;

// `directory` + `name` is the control file; `logDeleted` is false for a
// hatch run, whose own TIC gets no "Deleted" line. In a pass that commits
// its tossed files together an accepted control file is not erased here
// but marked (tic.eraseAtCommit, tic.deletedLine) for the commit, which
// erases it with EraseAcceptedControlFile once what its toss wrote is on
// disk: its "Deleted" line then tells of a control file that is gone.
// `pass` is the intake of the pass the control file is taken up in (null
// outside one): a refused control file commits the files tossed before it
// first, as what their tosses wrote goes to disk before it is renamed.
void DisposeControlFile(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                        const platform::Clock& clock, RunSummary& summary, Intake* pass, TicRecord& tic,
                        std::string_view directory, std::string_view name, bool logDeleted);
void EraseAcceptedControlFile(Reporter& report, const platform::FileSystem& fs, std::string_view directory,
                              std::string_view name, bool logDeleted);
// Erases a passthrough file every target got its own copy of (TicRecord::
// passedOn; nothing when empty), right before its control file: a run
// killed between the two finds the control file with the file neither in
// INFILES nor in its passthrough directory, and ends it (resume.h).
void ErasePassedOn(Reporter& report, const platform::FileSystem& fs, const std::string& path);

}  // namespace quil
