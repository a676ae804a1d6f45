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
#include "outbound/spool.h"
#include "run/log.h"
#include "text/strings.h"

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

// Whether an area's LOCAL DEQUEUE OFF keeps every copy queued.
bool KeepsEveryCopy(const NodeLinkList& links, std::string_view area) {
  for (const NodeLink& link : links)
    if (!link.Area().dequeue && EqualsIgnoreCase(link.Area().areaName.View(), area)) return true;
  return false;
}

}  // namespace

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
  bool everyCopySpooled = true;

  const bool fido = run.config.outboundMode == OutboundMode::kFido;
  const std::string outfiles =
      fido ? OutfilesDirectory(run.fs, run.config) : KeptOutfilesDirectory(run.fs, run.config, outbound.paths);
  const std::string placedName = tic.PlacedName();
  const std::string placed = tic.destinationDirectory.Str() + placedName;
  const std::string ownName = tic.LongName().empty() ? placedName : tic.LongName();
  const std::string placedForMailer = MailerPath(run.fs, placed);
  std::optional<bool> truncate;  // asked the first time a file goes out from its area
  bool spooled = false;
  // What each link's new copy takes off its queue (dequeue.h); flow files
  // alone can be rewritten.
  std::optional<Supersedes> supersedes;
  if (!fido && !KeepsEveryCopy(run.nodeLinks, tic.areaName.View())) {
    std::vector<std::string> replaces;
    for (const auto& mask : tic.replaces) replaces.push_back(mask.Str());
    supersedes = SupersedesOf(tic.areaName.View(), ownName, replaces);
  }

  // First every control file and spool copy, then the messages or flow
  // entries that point the mailer at them, never before they were synced,
  // so the mailer never sees a line naming a file that a power cut could
  // leave empty: a message is seen at once, so its files are synced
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
    const auto sends = [&](std::string_view path) {
      return path == placedForMailer || IsSpoolCopyOf(run.fs, path, placed, ownName);
    };
    if (progress.resuming && (fido ? AttachListsFile(run.fs, run.config, target, sends)
                                   : FlowListsFile(run, run.fs, run.config, target, sends))) {
      LogLine(run, "    * Already queued to : " + target.address.Str());
      if (progress.queued) progress.queued({target.address.Str()});
      continue;
    }
    std::string_view flags = target.flags.View();
    std::string controlPath;
    std::optional<ClaimedControlFile> claimed;
    std::string base;
    if (FlagNoControlFile(flags)) {
      base = ControlFileBaseName(AdvanceControlFileCounter(run.clock, outbound), "TK");
    } else {
      claimed = ClaimControlFileName(run, run.fs, run.clock, outbound, outfiles, "TK",
                                     FlagWantsFle(flags) ? ".FLE" : ".TIC");
      base = claimed->name.substr(0, claimed->name.rfind('.'));
    }
    // The link's own copy, which stays as queued (spool.h).
    SpooledCopy copy = SpoolCopy(run, run.fs, outfiles, placed, ownName, base, fido ? kSubjectLength : 0);
    spooled = spooled || copy.spooled;
    everyCopySpooled = everyCopySpooled && copy.spooled;
    tic.sentName = copy.spooled ? ownName : placedName;
    if (!copy.spooled && !truncate) truncate = TruncateHonoured(run, run.config, run.flags, outbound, tic, targets.size());
    if (!claimed) {
      tic.outName.Clear();
    } else {
      tic.outName = claimed->name;
      controlPath = claimed->file.HostPath();  // as the claim found it on disk
      if (FlagWantsFle(flags)) {
        ControlFileWrittenOrStop(
            run, WriteForwardFle(run, run.fs, run.config, outfiles, tic, targets, i, std::move(claimed->file)));
      } else {
        if (!ticParts)
          ticParts = ForwardTicPartsOf(run.config, tic, targets, OwnPathLine(run.clock, run.config, run.tzText));
        ControlFileWrittenOrStop(
            run, WriteForwardTic(run, run.fs, run.config, outfiles, tic, *ticParts, target, std::move(claimed->file)));
      }
    }
    const bool supersedesOlder = supersedes && copy.spooled && !FlagWantsFle(flags) && !controlPath.empty();
    entries.push_back(AttachEntry{target, copy.spooled ? copy.path : placedForMailer, std::move(controlPath),
                                  !copy.spooled && truncate.value_or(false), copy.spooled,
                                  supersedesOlder ? supersedes : std::nullopt});
  }
  // A passthrough file lies in its directory only to be sent: once every
  // target has its own copy it goes with the received control file.
  if (everyCopySpooled && tic.wcAreaNumber.View() == "P") tic.passedOn = MailerPath(run.fs, placed);
  const bool controlFilesWritten =
      spooled ||
      std::any_of(entries.begin(), entries.end(), [](const AttachEntry& e) { return !e.controlPath.empty(); });
  if (controlFilesWritten && fido) {
    if (platform::Status synced = run.fs.SyncFileSystemOf(outfiles); !synced.ok())
      OutboundWriteFailed(run, UnableText("sync", outfiles, synced));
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
