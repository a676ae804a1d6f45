// Finishing what a killed run left: see resume.h.
#include "inbound/resume.h"

#include <algorithm>
#include <set>
#include <string>

#include "inbound/dispose.h"
#include "inbound/file_crc.h"
#include "inbound/fle_process.h"
#include "inbound/inbox.h"
#include "inbound/process_tics.h"
#include "inbound/toss_file.h"
#include "inbound/toss_journal.h"
#include "inbound/toss_paths.h"
#include "inbound/traffic.h"
#include "formats/tic_parse.h"
#include "wildcat/file_area.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

std::string InfilesPath(const Configuration& config, std::string_view name) { return config.infiles.Str() + std::string(name); }

bool SameBytes(const platform::FileSystem& fs, const std::string& a, const std::string& b) {
  auto sa = fs.Stat(a), sb = fs.Stat(b);
  if (!sa || !sb || sa->size != sb->size) return false;
  auto ca = ComputeFileCrc32(fs, a), cb = ComputeFileCrc32(fs, b);
  return ca && cb && *ca == *cb;
}

ResumeFacts LookAt(const platform::FileSystem& fs, const Configuration& config, const NodeLinkList& links,
                   const Intent& intent, const std::string& source) {
  ResumeFacts facts;
  facts.controlPresent = fs.FileExists(InfilesPath(config, intent.controlFile));
  facts.sourcePresent = fs.FileExists(source);
  facts.destinationPresent = fs.FileExists(intent.destination);
  facts.sameBytes = facts.sourcePresent && facts.destinationPresent && SameBytes(fs, source, intent.destination);
  const std::string directory = intent.destination.substr(0, intent.destination.rfind('/') + 1);
  for (const NodeLink& link : links) {
    if (link.Area().wcAreaNumber.View() != "P") continue;
    std::string passthrough = FullDirectoryText(fs, link.Area().areaDirectory.View());
    passthrough = fs.Resolve(passthrough).value_or(passthrough);
    if (!passthrough.empty() && passthrough.back() != '/') passthrough += '/';
    if (passthrough == directory) facts.passthrough = true;
  }
  return facts;
}

// The announcement may have reached the queue just before the kill, ahead
// of its note.
bool QueueHolds(const AnnounceQueue& queue, std::string_view placedName) {
  for (const AnnounceRecord& record : queue.Pending())
    if (EqualsIgnoreCase(record.fileName.View(), placedName)) return true;
  return false;
}

std::string Listed(const std::set<std::string>& links) {
  std::string text;
  for (const std::string& link : links) text += (text.empty() ? "" : " ") + link;
  return text.empty() ? "none" : text;
}

// Whether the journal's intent names only what a run of this
// configuration writes: bare names of the control file and the file, and a
// destination in the directory of one of the configured areas. Anything
// else (a damaged or foreign journal) would have the resume erase or
// record a file QUIL never placed.
bool WithinConfiguredDirectories(Run& run, Intake& intake, const Intent& intent) {
  auto bare = [](const std::string& name) {
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos && !NameHasControlChar(name) &&
           IsUsableFileName(name);
  };
  if (!bare(intent.controlFile) || !bare(intent.fileName)) return false;
  if (!EqualsIgnoreCase(JustFileName(intent.destination), intent.fileName)) return false;
  const std::string directory = JustDirectory(intent.destination);
  std::set<long> numbers;
  for (const NodeLink& link : run.nodeLinks) {
    if (link.Area().wcAreaNumber.View() == "P") {
      if (run.fs.SameFile(directory, FullDirectoryText(run.fs, link.Area().areaDirectory.View()))) return true;
    } else if (long n = AreaNumberOf(link.Area().wcAreaNumber.View()); n > 0 && numbers.insert(n).second) {
      FileAreaRecord area;
      if (platform::Status read = intake.wildcat.fileArea.Read(run.fs, run.config, n, area); !read.ok()) {
        ShowFileAreaFailure(run, run.fs, read, 11);
        FatalStop(run, kExitEngineOrArea);
      }
      if (run.fs.SameFile(directory, FullDirectoryText(run.fs, area.AreaPath().View()))) return true;
    }
  }
  return false;
}

void CompleteSteps(Run& run, Intake& intake, const Intent& intent) {
  LogLine(run, "    * Resuming " + intent.controlFile + ": " + intent.fileName + " is in place" +
                   (intent.recorded ? ", recorded" : "") + ", queued to " + Listed(intent.queued) +
                   (intent.announced ? ", announced" : ""));
  intake.intent = OpenIntent{intent.id, intent.queued,
                             intent.announced || QueueHolds(intake.announcements, JustFileName(intent.destination))};
  const TossOperation tossFile = IntakeToss(intake);  // WithUploader keeps a reference to it
  const TossOperation toss = WithUploader(TossUploader(intake.wildcat), tossFile);
  TicRecord tic;
  if (Upper(ExtensionOf(intent.controlFile)) == "FLE")
    ProcessInboundFle(run, intent.controlFile, tic, toss, intent.destination);
  else
    ProcessInboundTic(run, intent.controlFile, tic, toss, intent.destination);
  RecordControlFile(run.clock, intake, tic, true);  // a stopped run commits its rows after its control files are gone
}

void Resume(Run& run, Intake& intake, const Intent& intent) {
  if (!WithinConfiguredDirectories(run, intake, intent)) {
    LogLine(run, "    * Resume: the intent for " + BlankControlChars(intent.controlFile) +
                     " names a file outside QUIL's directories - ignored");
    intake.intent = OpenIntent{intent.id, {}, false};
    return FinishIntent(run, intake);
  }
  const std::string source = run.fs.ResolveExisting(InfilesPath(run.config, intent.fileName))
                                 .value_or(InfilesPath(run.config, intent.fileName));
  const ResumeFacts facts = LookAt(run.fs, run.config, run.nodeLinks, intent, source);
  switch (DecideResume(intent, facts)) {
    case ResumeAction::kNothingLeft:
      LogLine(run, "    * Resumed " + intent.controlFile + ": " + intent.fileName + " was done, the intent ends");
      break;
    case ResumeAction::kLeaveToPass:
      LogLine(run, "    * Resumed " + intent.controlFile + ": " + intent.fileName +
                       (facts.sourcePresent ? " was not moved yet" : " is neither in INFILES nor in place") +
                       ", left to the pass");
      break;
    case ResumeAction::kPassedOn:
      LogLine(run, "    * Resumed " + intent.controlFile + ": " + intent.fileName + " was passed on, the intent ends");
      EraseAcceptedControlFile(run, run.fs, run.config.infiles.Str(), intent.controlFile, false);
      break;
    case ResumeAction::kFinishMove:
      if (int error = run.fs.Erase(source).Dos(); error != 0) {
        LogLine(run, "    * Unable to erase " + source + " - IOResult = " + std::to_string(error));
        FatalStop(run, kExitConfig);
      }
      [[fallthrough]];
    case ResumeAction::kCompleteSteps:
      CompleteSteps(run, intake, intent);
      return FinishIntent(run, intake);
  }
  intake.intent = OpenIntent{intent.id, {}, false};
  FinishIntent(run, intake);
}

}  // namespace

ResumeAction DecideResume(const Intent& intent, const ResumeFacts& facts) {
  // The control file goes only after every step.
  if (!facts.controlPresent) return ResumeAction::kNothingLeft;
  if (!facts.destinationPresent)
    return !facts.sourcePresent && facts.passthrough ? ResumeAction::kPassedOn : ResumeAction::kLeaveToPass;
  // Noted as moved, or gone from INFILES and in place: the kill came after
  // the move (a file of the same name received since stays in INFILES).
  if (intent.moved || !facts.sourcePresent) return ResumeAction::kCompleteSteps;
  return facts.sameBytes ? ResumeAction::kFinishMove : ResumeAction::kLeaveToPass;
}

void ResumeUnfinished(Run& run, Intake& intake) {
  for (Intent intent : intake.journal.Unfinished()) {
    // A control file of a link's inbox is named with its directory, which
    // must still be one of the intake's.
    const std::size_t cut = intent.controlFile.find_last_of("/\\");
    if (cut == std::string::npos) {
      Resume(run, intake, intent);
      continue;
    }
    const std::string directory = intent.controlFile.substr(0, cut + 1);
    const auto directories = IntakeDirectories(run.config);
    if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
      LogLine(run, "    * Resume: " + BlankControlChars(intent.controlFile) +
                       " lies outside QUIL's directories - the intent is ignored");
      intake.intent = OpenIntent{intent.id, {}, false};
      FinishIntent(run, intake);
      continue;
    }
    intent.controlFile.erase(0, cut + 1);
    InfilesAs as(run.config, directory);
    Resume(run, intake, intent);
  }
}

}  // namespace quil
