// Inbound room: processing the TIC files waiting in INFILES.
//
// For each INFILES *.TIC, in name order: read it into the TicRecord, check
// that the named file is there, that the sender is linked to the area with
// the right password and may send files in it, that the file can be read
// and (when its node line asks) that its CRC is right; hand an accepted
// file to tossing; then erase the TIC, or rename it to BFF when any check
// refused it. Every step is logged and shown in the ActivityWindow.
//
// What one TIC may make QUIL touch: the TIC itself, and the one file it
// names in INFILES (for a TIC named WI..., in the hatch directory of this
// run), by its name alone, never by a path; and only a data file
// (claim_check.h), a regular file reached without a link, with a name free
// of control characters. The file is opened once for its checks and moved
// through that open file (received_file.h). A TIC or FLE that is itself a
// link is left unread, with one log line.
#pragma once

#include <functional>
#include <string_view>

#include "formats/tic_record.h"
#include "inbound/intake.h"
#include "inbound/received_file.h"
#include "run/configuration.h"
#include "run/run.h"

namespace quil {

// What an accepted file is handed to, with the file as opened for its
// check: the run passes TossFile; tests of the checks pass their own.
using TossOperation = std::function<void(Run&, TicRecord&, const NodeLink& accepted,
                                         std::string_view filePassword, ReceivedFile& received)>;

void ProcessInboundTics(Run& run, Intake& intake);

// The toss operation with the uploader of the BBS's sysop put into every
// control file's record first.
TossOperation WithUploader(std::string_view uploader, const TossOperation& toss);
void ProcessInboundTics(Run& run, std::string_view uploader, const TossOperation& toss);

// One TIC of INFILES, `name` without directory (as found on disk).
// `placedAt`, when given, is where a killed run already put the TIC's file
// (resume.h): the file is checked there and not moved again. `pass` is the
// intake whose pass takes the TIC up (null outside one, toss_group.h).
void ProcessInboundTic(Run& run, std::string_view name, TicRecord& tic, const TossOperation& toss,
                       std::string_view placedAt = {}, Intake* pass = nullptr);

// The toss of the intake's rooms, with the run journal (TossFile).
TossOperation IntakeToss(Intake& intake);

// One pass over the control files of INFILES that match `pattern`, in name
// order, each with the one TicRecord. The list is taken once, so a file
// renamed or written during the pass is never met a second time; a stop
// signal ends the pass between two files.
using ControlFileStep = std::function<void(std::string_view name, TicRecord&)>;
void ForEachControlFile(Run& run, std::string_view pattern, const ControlFileStep& step);

// The same for the inbound run: each control file with the program's toss
// (duplicate check, uploader, the file database and forwarding of the
// intake), and its journal intent finished once it is gone or kept.
using IntakeStep = std::function<void(std::string_view name, TicRecord&, const TossOperation&)>;
void ForEachIntakeControlFile(Run& run, Intake& intake, std::string_view pattern, const IntakeStep& step);

// Fills the ActivityWindow's text area with blanks, white on blue.
void ClearActivityWindow(Reporter& report);

// The steps every control file (TIC or FLE) shares:
// the start: the record cleared for the control file `name` (its file
// already at `placedAt` when a killed run put it there), the run's flags
// told that a control file is taken up and whether its file comes from the
// hatch look-up's file area, the separator and "Start Processing" lines and
// the window's "Processing" line, in a cleared window;
void StartControlFile(Reporter& report, RunFlags& flags, TicRecord& tic, std::string_view name,
                      std::string_view placedAt, bool fromDatabase);
// the refusal: `line` logged, shown at `row`/`col` of the ActivityWindow
// (cut to the screen's 79), put on standard error with the echo and file,
// and the control file refused;
void RefuseControlFile(Reporter& report, TicRecord& tic, std::string_view line, int row, int col,
                       std::uint8_t attr = 0x1F);
// the received file opened for its checks: a refusal line (logged and
// shown at `row`/`col`, the TIC refused) when it is missing, a link, not a
// regular file (a directory cannot be opened, as on DOS) or unreadable.
// A file with more than one name (a hard link) is refused too, unless it
// is `hatched` (it lies in its file area already). With `mayHold`, a file
// unreadable for a failure that may pass holds the TIC instead
// (HoldForFailure, hold.h).
bool OpenForChecks(Reporter& report, const platform::FileSystem& fs, bool hatched, TicRecord& tic,
                   std::string_view path, ReceivedFile& received, int row, int col, bool mayHold = false);
// the checks of the FILE name itself: no control character, and a name the
// control file `controlName` may claim. False (logged, shown, refused) when
// the name fails one.
// `infiles` and `logName` tell whether INFILES is where QUIL.LOG and
// QUIL.CFG lie (InfilesIsRunDirectory), asked only of a QUIL... name.
bool CheckClaimedName(Reporter& report, const platform::FileSystem& fs, std::string_view infiles,
                      std::string_view logName, TicRecord& tic, std::string_view controlName, int row, int col);
// True when INFILES (`infiles`) is the directory the log `logName` and
// QUIL.CFG lie in.
[[nodiscard]] bool InfilesIsRunDirectory(const platform::FileSystem& fs, std::string_view infiles,
                                         std::string_view logName);

}  // namespace quil
