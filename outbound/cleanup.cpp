// Deleting the control files the mailer has sent: see cleanup.h.
#include "outbound/cleanup.h"

#include "outbound/cleanup_flow.h"
#include "outbound/cleanup_messages.h"
#include "outbound/spool.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

// Every name that a pending reference still holds, in the run's mode.
PendingControlNames CollectReferences(const platform::FileSystem& fs, const platform::Environment& env,
                                      const Configuration& config, ReferenceScan& scan) {
  PendingControlNames names;
  const bool fido = config.outboundMode == OutboundMode::kFido;
  const std::string_view directory = fido ? config.mail.View() : config.outbound.View();
  // A missing directory would look like one without references, and every
  // control file still waiting would go.
  if (!fs.DirectoryExists(directory)) {
    scan.Fail(directory, platform::kDosPathNotFound);
    return names;
  }
  if (fido)
    CollectMessageReferences(fs, env, directory, names, scan);
  else
    CollectFlowReferences(fs, directory, names, scan);
  return names;
}

// Deletes one control file unless a reference names it or it cannot be
// opened. `outfiles` is a view of the file system rooted in OUTFILES, so a
// name is looked up there alone instead of component by component along
// the whole path: at a hub's tens of thousands of files that lookup is most
// of the cost.
void CleanOne(Reporter& sysop, const platform::FileSystem& outfiles, const platform::DirEntry& entry,
              const PendingControlNames& pending, CleanupReport& report) {
  if (pending.count(Upper(entry.name)) != 0) {
    ++report.kept;
    return;
  }
  platform::File probe;
  if (!probe.Open(outfiles, entry.name, platform::OpenMode::kRead).ok()) {
    ++report.leftAlone;
    return;
  }
  probe.CloseAfterReading();
  int error = outfiles.Erase(entry.name).Dos();
  if (error == 0 || error == platform::kDosFileNotFound) {
    ++report.deleted;
    return;
  }
  ++report.failed;
  LogLine(sysop, "    * Unable to delete " + entry.hostPath + " - IOResult = " + std::to_string(error));
}

// Takes away every spool folder no pending reference names: the copies
// first, then the folder.
void CleanSpool(Reporter& sysop, const platform::FileSystem& fs, const std::string& outfilesDirectory,
                const PendingControlNames& pending, CleanupReport& report) {
  std::string spool = outfilesDirectory;
  if (spool.empty() || spool.back() != '/') spool += '/';
  spool += kSpoolFolder;
  if (!fs.DirectoryExists(spool)) return;
  // Only the folders no reference names are looked at: at a hub's
  // thousands of waiting copies a look at each would be most of the cost.
  const auto unnamed = [&pending](std::string_view name) { return pending.count("SPOOL/" + Upper(name)) == 0; };
  for (const platform::DirEntry& folder : fs.FindDirectoriesNamed(spool, unnamed)) {
    bool emptied = true;
    for (const platform::DirEntry& copy : fs.Find(folder.hostPath, "*")) {
      int error = fs.Erase(copy.hostPath).Dos();
      if (error == 0 || error == platform::kDosFileNotFound) continue;
      emptied = false;
      ++report.failed;
      LogLine(sysop, "    * Unable to delete " + copy.hostPath + " - IOResult = " + std::to_string(error));
    }
    if (emptied && fs.RemoveDirectory(folder.hostPath).ok()) ++report.spoolRemoved;
  }
}

}  // namespace

std::string SpoolReference(std::string_view path) {
  if (!path.empty() && std::string_view("#^-@!").find(path[0]) != std::string_view::npos) path.remove_prefix(1);
  std::string folder = SpoolFolderOf(path);
  return folder.empty() ? folder : "SPOOL/" + folder;
}

CleanupReport CleanSentControlFiles(Reporter& sysop, const platform::FileSystem& fs, const platform::Environment& env,
                                    const Configuration& config, bool keepControlFiles) {
  CleanupReport report;
  ReferenceScan scan;
  PendingControlNames pending = CollectReferences(fs, env, config, scan);
  if (!scan.complete) {
    report.skipped = true;
    if (keepControlFiles) return report;
    // The error number first: a long path is cut at the end of the line.
    LogLine(sysop,
            "    * Sent control files kept, IOResult = " + std::to_string(scan.error) + " reading " + scan.unreadable);
    return report;
  }
  std::optional<std::string> directory = fs.ResolveExisting(config.outfiles.View());
  if (!directory) return report;  // no OUTFILES, no control files
  CleanSpool(sysop, fs, *directory, pending, report);
  if (keepControlFiles) return report;
  const platform::FileSystem outfiles(env, *directory);
  for (std::string_view pattern : {"*.FLE", "*.TIC"}) {
    for (const platform::DirEntry& entry : outfiles.Find("", pattern))
      CleanOne(sysop, outfiles, entry, pending, report);
  }
  return report;
}

}  // namespace quil
