// Deleting the control files the mailer has sent: see cleanup.h.
#include "outbound/cleanup.h"

#include "outbound/cleanup_flow.h"
#include "outbound/cleanup_messages.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "report/log.h"
#include "text/strings.h"

namespace quil {
namespace {

// Every name that a pending reference still holds, in the run's mode.
PendingControlNames CollectReferences(const Run& run, ReferenceScan& scan) {
  PendingControlNames names;
  const bool fido = run.config.outboundMode == OutboundMode::kFido;
  const std::string_view directory = fido ? run.config.mail.View() : run.config.outbound.View();
  // A missing directory would look like one without references, and every
  // control file still waiting would go.
  if (!run.fs.DirectoryExists(directory)) {
    scan.Fail(directory, platform::kDosPathNotFound);
    return names;
  }
  if (fido)
    CollectMessageReferences(run, directory, names, scan);
  else
    CollectFlowReferences(run, directory, names, scan);
  return names;
}

// Deletes one control file unless a reference names it or it cannot be
// opened.
void CleanOne(Run& run, const platform::DirEntry& entry, const PendingControlNames& pending,
              CleanupReport& report) {
  platform::File probe;
  if (probe.Open(run.fs, entry.hostPath, platform::OpenMode::kRead) != 0) {
    ++report.leftAlone;
    return;
  }
  probe.Close();
  if (pending.count(Upper(entry.name)) != 0) {
    ++report.kept;
    return;
  }
  int error = run.fs.Erase(entry.hostPath);
  if (error == 0 || error == platform::kDosFileNotFound) {
    ++report.deleted;
    return;
  }
  ++report.failed;
  LogLine(run, "    * Unable to delete " + entry.hostPath + " - IOResult = " + std::to_string(error));
}

}  // namespace

CleanupReport CleanSentControlFiles(Run& run) {
  CleanupReport report;
  ReferenceScan scan;
  PendingControlNames pending = CollectReferences(run, scan);
  if (!scan.complete) {
    report.skipped = true;
    // The error number first: a long path is cut at the end of the line.
    LogLine(run, "    * Sent control files kept, IOResult = " + std::to_string(scan.error) +
                     " reading " + scan.unreadable);
    return report;
  }
  for (std::string_view pattern : {"*.FLE", "*.TIC"}) {
    for (const platform::DirEntry& entry : run.fs.Find(run.config.outfiles.View(), pattern))
      CleanOne(run, entry, pending, report);
  }
  return report;
}

}  // namespace quil
