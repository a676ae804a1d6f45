// The run journal's side of one toss: see toss_journal.h.
#include "inbound/toss_journal.h"

#include <cassert>

#include "inbound/inbox.h"
#include "run/error_report.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

void StopIfFailed(Reporter& report, const platform::Status& written) {
  if (written.ok()) return;
  // Noted as well as logged: the stop puts it on standard error too.
  const std::string message = "Unable to write " + std::string(kJournalName) + " - IOResult = " +
                              std::to_string(written.Dos()) + SystemFailureNote(written);
  NoteError(report, message);
  LogLine(report, "    * " + message);
  FatalStop(report, kExitLogOrFlow);
}

}  // namespace

void BeginIntent(Reporter& report, const Configuration& config, Intake& intake, const TicRecord& tic,
                 std::string destination,
                 std::vector<std::string> links) {
  // One received file at a time: the last one's intent ended with its control file.
  assert(intake.intent.id == 0 && "an intent is still open");
  Intent intent;
  // A control file in a link's inbox is named with its directory, so the
  // resume finds it there (a bare name is in INFILES).
  intent.controlFile = IsInbox(config.inboxes, config.infiles.View())
                           ? config.infiles.Str() + tic.controlFile
                           : tic.controlFile;
  intent.fileName = tic.fileName.Str();
  intent.destination = std::move(destination);
  intent.links = std::move(links);
  StopIfFailed(report, intake.journal.Begin(intent));
  intake.intent = OpenIntent{intent.id, {}, false};
}

void MarkIntentQueued(Reporter& report, Intake& intake, const std::vector<std::string>& links, JournalWrite when) {
  if (intake.intent.id == 0 || links.empty()) return;
  StopIfFailed(report, intake.journal.MarkEach(intake.intent.id, JournalStep::kQueued, links, when));
  intake.intent.queued.insert(links.begin(), links.end());
}

void MarkIntentStep(Reporter& report, Intake& intake, JournalStep step, std::string_view detail, JournalWrite when) {
  if (intake.intent.id == 0) return;
  StopIfFailed(report, intake.journal.Mark(intake.intent.id, step, detail, when));
  if (step == JournalStep::kQueued) intake.intent.queued.insert(std::string(detail));
  if (step == JournalStep::kAnnounced) intake.intent.announced = true;
}

void FinishIntent(Reporter& report, Intake& intake) {
  if (intake.intent.id == 0) return;
  StopIfFailed(report, intake.journal.Finish(intake.intent.id));
  intake.intent = OpenIntent{};
}

void FinishIntents(Reporter& report, Intake& intake, const std::vector<std::uint64_t>& ids) {
  if (!ids.empty()) StopIfFailed(report, intake.journal.FinishEach(ids));
}

std::string JournalPath(std::string_view logName) { return JustDirectory(logName) + std::string(kJournalName); }

}  // namespace quil
