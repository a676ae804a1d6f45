// Forwarding an accepted file: see forward_file.h.
#include "outbound/outbound_state.h"
#include "outbound/forward_file.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "formats/fle_write.h"
#include "formats/tic_writer.h"
#include "outbound/attach_entry.h"
#include "outbound/attach_message.h"
#include "outbound/control_file_stop.h"
#include "outbound/control_names.h"
#include "outbound/flow_file.h"
#include "outbound/flow_lookup.h"
#include "outbound/flow_queue.h"
#include "outbound/flow_sync.h"
#include "outbound/forward_targets.h"
#include "run/log.h"

namespace quil {

std::string OutfilesDirectory(const platform::FileSystem& fs, const Configuration& config) {
  std::string configured = config.outfiles.Str();
  if (platform::FileSystem::IsFullPath(configured)) return configured;
  return fs.Resolve(configured).value_or(configured);
}

namespace {

// OutfilesDirectory, kept until the flow files are next appended to (FIDO
// mode appends none, so it looks each time instead).
const std::string& KeptOutfilesDirectory(const platform::FileSystem& fs, const Configuration& config,
                                         OutboundPathCache& paths) {
  if (!paths.outfiles || paths.outfilesConfigured != config.outfiles.View()) {
    paths.outfilesConfigured = config.outfiles.View();
    paths.outfiles = OutfilesDirectory(fs, config);
  }
  return *paths.outfiles;
}

}  // namespace

std::string SentFilePath(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                         std::string_view outfiles, TicRecord& tic) {
  const std::string placedName = tic.PlacedName();
  const std::string placed = tic.destinationDirectory.Str() + placedName;
  tic.sentName = placedName;
  const std::string own = tic.LongName();
  if (own.empty() || own == placedName) return placed;
  // outfiles ends in its separator; the folder of the links and the one of
  // this file may be there already.
  const std::string links = std::string(outfiles) + std::string(kSentNamesFolder);
  const std::string folder = links + "/" + placedName;
  const std::string link = folder + "/" + own;
  // An attach message holds no path longer than its subject: the file goes
  // as the area holds it rather than not at all.
  if (config.outboundMode == OutboundMode::kFido && MailerPath(fs, link).size() > kSubjectLength) {
    LogLine(report, "    * " + own + " goes out as " + placedName + ": its path is too long for an attach");
    return placed;
  }
  (void)fs.MakeDirectory(links);
  (void)fs.MakeDirectory(folder);
  // A link left from an earlier file of that DOS name is that file's, not this one's.
  if (fs.FileExists(link) && !fs.SameFile(link, placed)) (void)fs.Erase(link);
  int error = fs.FileExists(link) ? 0 : fs.Link(placed, link).Dos();
  if (error != 0) {
    LogLine(report, "    * Unable to link " + placed + " as " + link + " - IOResult = " + std::to_string(error) +
                        ", sent as " + placedName);
    return placed;
  }
  tic.sentName = own;
  return link;
}

bool TruncateHonoured(Reporter& report, const Configuration& config, const RunFlags& flags, OutboundState& outbound,
                      const TicRecord& tic, std::size_t targetCount) {
  // Only flow-file lines can ask for truncation.
  if (!flags.truncateSent || config.outboundMode != OutboundMode::kBinkley) return false;
  if (tic.wcAreaNumber.View() == "P" && targetCount == 1) return true;
  if (!outbound.truncateNoticeLogged) {
    outbound.truncateNoticeLogged = true;
    LogLine(report, kTruncateNotice);
  }
  return false;
}

void ForwardFile(Run& run, OutboundState& outbound, TicRecord& tic, std::string_view acceptedArea,
                 const LinkProgress& progress) {
  outbound.forwardTable = ChooseForwardTargets(run.nodeLinks, tic, acceptedArea, OwnAddresses(run.config));
  ForwardFile(run, outbound, tic, outbound.forwardTable, progress);
}

void ForwardFile(Run& run, OutboundState& outbound, TicRecord& tic, const ForwardTable& targets,
                 const LinkProgress& progress) {
  auto done = [&progress](const ForwardTarget& target) {
    return !progress.alreadyQueued.empty() && progress.alreadyQueued.count(target.address.Str()) != 0;
  };
  std::string line;
  for (const ForwardTarget& target : targets) {
    if (done(target)) continue;
    line.assign("    * Forwarding file to : ").append(target.address.View());
    LogLine(run, line);
  }
  if (targets.empty()) return;

  const bool fido = run.config.outboundMode == OutboundMode::kFido;
  const std::string outfiles =
      fido ? OutfilesDirectory(run.fs, run.config) : KeptOutfilesDirectory(run.fs, run.config, outbound.paths);
  const std::string filePath = MailerPath(run.fs, SentFilePath(run, run.fs, run.config, outfiles, tic));
  const bool truncate = TruncateHonoured(run, run.config, run.flags, outbound, tic, targets.size());

  // First every control file, then the messages or flow entries that point
  // the mailer at them, never before the control files were synced, so the
  // mailer never sees a line naming a control file that a power cut could
  // leave empty: a message is seen at once, so its control files are synced
  // first; flow entries wait in the queue, and the sync of the received
  // file's writes (flow_sync.h) comes before any of them is appended.
  std::vector<AttachEntry> entries;
  entries.reserve(targets.size());
  // The lines the TICs share are made once, at the first TIC: they name
  // every target, and all of them carry this one moment in their Path line.
  std::optional<ForwardTicParts> ticParts;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const ForwardTarget& target = targets[i];  // the table stays as chosen until the next file
    if (done(target)) continue;  // the control files still list it with the others
    if (progress.resuming && (fido ? MailAttachesFile(run.fs, run.config, target, filePath)
                                   : FlowListsFile(run, run.fs, run.config, target, filePath))) {
      LogLine(run, "    * Already queued to : " + target.address.Str());
      if (progress.queued) progress.queued({target.address.Str()});
      continue;
    }
    std::string_view flags = target.flags.View();
    std::string controlPath;
    if (FlagNoControlFile(flags)) {
      (void)AdvanceControlFileCounter(run.clock, outbound);
      tic.outName.Clear();
    } else {
      bool fle = FlagWantsFle(flags);
      ClaimedControlFile claimed =
          ClaimControlFileName(run, run.fs, run.clock, outbound, outfiles, "TK", fle ? ".FLE" : ".TIC");
      tic.outName = claimed.name;
      controlPath = claimed.file.HostPath();  // as the claim found it on disk
      if (fle) {
        ControlFileWrittenOrStop(
            run, WriteForwardFle(run, run.fs, run.config, outfiles, tic, targets, i, std::move(claimed.file)));
      } else {
        if (!ticParts)
          ticParts = ForwardTicPartsOf(run.config, tic, targets, OwnPathLine(run.clock, run.config, run.tzText));
        ControlFileWrittenOrStop(
            run, WriteForwardTic(run, run.fs, run.config, outfiles, tic, *ticParts, target, std::move(claimed.file)));
      }
    }
    entries.push_back(AttachEntry{target, filePath, std::move(controlPath), truncate});
  }
  const bool controlFilesWritten =
      std::any_of(entries.begin(), entries.end(), [](const AttachEntry& e) { return !e.controlPath.empty(); });
  if (controlFilesWritten && fido) {
    int rc = run.fs.SyncFileSystemOf(outfiles).Dos();
    if (rc != 0) OutboundWriteFailed(run, UnableText("sync", outfiles, rc));
  } else if (controlFilesWritten) {
    NoteFlowWritten(outbound, outfiles);
  }
  if (fido) {
    for (const AttachEntry& entry : entries) {
      WriteAttachMessage(run, run.fs, run.clock, run.config, run.summary, outbound, entry);
      if (progress.queued) progress.queued({entry.target.address.Str()});
    }
    return;
  }
  // The entries are noted queued only once the queue file holds them.
  std::vector<std::string> queuedTo;
  queuedTo.reserve(entries.size());
  for (const AttachEntry& entry : entries) {
    WriteFlowEntry(run, run.fs, run.env, run.clock, run.config, run.summary, outbound, entry);
    queuedTo.push_back(entry.target.address.Str());
  }
  SavePendingFlowEntries(run, run.fs, outbound);
  if (progress.queued) progress.queued(queuedTo);
}

}  // namespace quil
