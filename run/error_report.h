// Errors where a batch sysop looks: QUIL.LOG and standard error.
//
// The screen shows an error in its own place and words; a run without a
// terminal (a mailer's exec line, a timer) shows nobody that screen. So
// every message of a fatal stop is also noted here, and the stop mirrors
// what was noted: each message goes to QUIL.LOG unless the room logged it
// already, and every one goes to standard error as "quil: message". A
// refusal is logged by its room and goes to standard error at once.
//
// The mirrored copy may carry a detail the screen leaves out, such as the
// host path QUIL tried for a DOS path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace quil {

struct NotedError {
  std::string message;  // as the screen shows it (without "* ERROR * ")
  std::string detail;   // appended in the log and on standard error
  bool logged = false;  // the room logged `message` itself
};

// A room notes a message of the stop under way through its reporter
// (NoteError, reporter.h); ScreenError and ActivityError do this for every
// message they show, and a room that writes its message another way calls
// it itself. AddErrorDetail gives the message noted last a detail (a host
// path) for its mirrored copy; the stop logs the noted messages not yet
// logged (when the log can be written), writes all of them to standard
// error and forgets them. ReportToStandardError writes a line to standard
// error only ("quil: " and the line, leading blanks and "* " taken off):
// refusals, which their room has logged.

// Called by the log for every line it writes: a noted message the room
// logs (also with the log's "    * " in front) is not logged again.
void MarkLogged(std::vector<NotedError>& notedErrors, std::string_view line);

// A failure as the sysop reads it: the system's own text beside the DOS
// number ("No space left on device, DOS error 29"), the number alone when
// the system gave no error.
[[nodiscard]] std::string FailureText(const platform::Status& failure);

// The same in parentheses after a stop's own words, " (No space left on
// device, DOS error 29)", for a failure of the system's; empty for one the
// system had no part in, whose number the stop's words already give.
[[nodiscard]] std::string SystemFailureNote(const platform::Status& failure);

// " (host path /srv/dos/c/wc30/MAKEWILD.DAT)" when the path QUIL tried on
// the host differs from `path` as written; empty otherwise.
[[nodiscard]] std::string HostPathNote(const platform::FileSystem& fs, std::string_view path);

}  // namespace quil
