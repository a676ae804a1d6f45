// The file database's failures end the run.
//
// ALLFILES's look-ups and changes (wildcat/file_database.h) return what
// they came to; the rooms that toss and hatch stop through these. A failed
// step shows its text at row 8, column 3 of the ActivityWindow and is
// logged with the engine's status ("    * Unable to add key to File
// database - Status = 10230", and where the system failed its words and
// the DOS error: " (No space left on device, DOS error 29)"), because a
// run under the mailer has no one
// watching the screen; the run stops with code 5 when a tossed file's
// record was left unsaved, 4 for every other failure. A stop signal met
// during a lock wait ends the run as the signal does.
#pragma once

#include "platform/status.h"
#include "run/reporter.h"
#include "wildcat/file_database.h"
#include "wildcat/wildcat_state.h"

namespace quil {

// Whether the file was there, or added, updated or removed; a failure
// ends the run.
[[nodiscard]] bool FoundOrStop(Reporter& report, WildcatState& wildcat, const FileDbResult& result);
// The same for an operation that has no answer but its success.
void FinishedOrStop(Reporter& report, WildcatState& wildcat, const FileDbResult& result);
// For a status a lock wait returned: when the stop was asked for during
// it (IsStopAsked), logs "    * Signal n received while waiting for a
// lock", closes the file database and the engine as the normal end does,
// writes the blank and stop lines and ends the run with 128 + the signal.
void EndRunIfStopAskedOrStop(Reporter& report, WildcatState& wildcat, const platform::Status& waited);

}  // namespace quil
