// Outbound room: one file queued for one target, and what the attach
// writers share.
//
// ForwardFile fills an AttachEntry per target and hands it to the flow-file
// writer (BINKLEY) or the file-attach message writer (FIDO). The paths in
// it are for the mailer, a host program: host paths with every component
// spelled as it is on disk, so the mailer opens exactly the file QUIL
// means, whatever case the configuration wrote.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/forward_table.h"
#include "outbound/dequeue.h"
#include "run/run.h"

namespace quil {

struct OutboundState;

struct AttachEntry {
  ForwardTarget target;
  std::string filePath;      // the forwarded file
  std::string controlPath;   // its control file, empty when none was written (T)
  bool truncateFile = false; // "#" before the file's flow line (-T, when honoured)
  bool removeFile = false;   // "^": the file is the link's spool copy, removed once sent
  // BINKLEY: the older copies this one takes off the link's queue
  // (dequeue.h); none where its area keeps every copy.
  std::optional<Supersedes> supersedes;
};

// The host path of a path text as the mailer must see it: resolved through
// the drive map and case-blind lookup; the text itself when it names
// nothing that can be resolved.
std::string MailerPath(const platform::FileSystem& fs, std::string_view pathText);

// A flow file, busy flag, queue file or stored message that cannot be
// created, written, closed or renamed ends the run at once: "* ERROR * " on
// row 8, column 1 of the ActivityWindow and `message` from column 11, the
// same text in the log (a batch run has no one watching the screen), then
// exit code 8 without the stop lines. Never as if the entry had been made.
[[noreturn]] void OutboundWriteFailed(Reporter& report, std::string_view message);

// A file that cannot be queued for a link: an error line in the log
// ("    * ERROR * " and the message), the same on standard error, and one
// more link in the summary's "not queued". The run goes on.
void NotQueued(Reporter& report, RunSummary& summary, std::string_view message);

// The ActivityWindow's rows 10 and 11 for a file queued to `address`:
// `forwardingLabel` and the address (over 17 blanks) from column 24,
// `createdLabel` and the path of what was made there.
void ShowForwarded(Reporter& report, std::string_view forwardingLabel, std::string_view address,
                   std::string_view createdLabel, std::string_view path);

// "Unable to create <path> - aborting." and the other failure texts; given
// the failure itself, the system's own words follow ("  IOResult = 29 (No
// space left on device, DOS error 29)").
std::string UnableText(std::string_view verb, std::string_view path, int dosError);
std::string UnableText(std::string_view verb, std::string_view path, const platform::Status& failure);

}  // namespace quil
