// Outbound room: the stored messages that still carry control files (FIDO).
//
// Of every *.MSG in MAIL only the 190-byte header is read: the sender name
// (36 bytes at offset 0) and the subject (72 bytes at offset 72), each up
// to its first zero byte. A message is the program's own when its sender
// begins with "QUIL v" or "QUILPASS V" (exact case). Its subject holds the
// forwarded file's path and, after a blank, the control file's path; or,
// when both would not fit, the control file's path alone in a second
// message. The control file is the last path of the subject whose name
// ends in ".TIC" or ".FLE", so a forwarded file that is itself named
// *.TIC neither protects nor hides the wrong control file. A message
// without such a path (a file sent without control file) protects nothing.
// A file shorter than 190 bytes is no message of the program's and is
// skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "outbound/cleanup.h"
#include "run/run.h"

namespace quil {

bool IsOwnMessageSender(std::string_view sender);

// The control-file name (upper case, no directory) in a subject, or none.
std::optional<std::string> ControlNameInSubject(std::string_view subject);

// The control-file name a 190-byte header protects, or none.
std::optional<std::string> ControlNameInHeader(std::string_view header);

// Adds the names of every pending message in `mailDirectory`.
void CollectMessageReferences(const platform::FileSystem& fs, const platform::Environment& env, std::string_view mailDirectory,
                              PendingControlNames& names, ReferenceScan& scan);

}  // namespace quil
