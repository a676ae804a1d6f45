// The traffic record of the passes: see traffic.h.
#include "inbound/traffic.h"

#include <string>

#include "inbound/intake.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

record::Outcome OutcomeOf(const TicRecord& tic) {
  if (tic.duplicate) return record::Outcome::kDuplicate;
  if (tic.rejected) return record::Outcome::kRefused;
  if (tic.held) return record::Outcome::kHeld;
  return record::Outcome::kTossed;
}

// Logs a failure of the writer, once: the record is left alone after it.
void LogFailure(Reporter& report, Intake& intake, const std::optional<platform::Status>& failure) {
  if (!failure || intake.trafficFailed) return;
  intake.trafficFailed = true;
  intake.trafficRows.clear();
  LogLine(report, "    * " + std::string(failure->What()) + " " + intake.trafficPath + " - code " +
                   std::to_string(failure->Code()));
}

}  // namespace

void NoteWhy(TicRecord& tic, std::string_view line) {
  if (!tic.why.empty()) return;
  std::string_view why = line;
  while (!why.empty() && (why.front() == ' ' || why.front() == '*')) why.remove_prefix(1);
  tic.why = std::string(why);
}

std::string TrafficRecordPath(const platform::FileSystem& fs, std::string_view logName) {
  const std::string name = JustDirectory(logName) + std::string(record::kRecordName);
  return fs.Resolve(name).value_or(name);
}

void RecordControlFile(const platform::Clock& clock, Intake& intake, const TicRecord& tic, bool resumed) {
  if (intake.trafficFailed || intake.trafficPath.empty()) return;
  const std::int64_t now = clock.NowUnix();
  const record::Outcome outcome = OutcomeOf(tic);
  std::string file = tic.LongName();
  if (file.empty()) file = tic.fileName.Str();
  record::Received row{now,        tic.areaName.Str(), tic.wcAreaNumber.Str(), tic.from.Str(), file,
                       tic.fileSize, outcome,           {},  {}, {}};
  if (outcome != record::Outcome::kTossed) row.reason = tic.why.empty() ? std::string(record::OutcomeText(outcome)) : tic.why;
  row.description = tic.description.Str();
  if (outcome == record::Outcome::kTossed) {
    row.queuedTo.assign(intake.intent.queued.begin(), intake.intent.queued.end());
    if (resumed)
      row.reason = kResumedReason;
    else if (!intake.ownAddress.empty() && EqualsIgnoreCase(row.sender, intake.ownAddress))
      row.reason = kHatchedReason;
  }
  intake.trafficRows.push_back(std::move(row));
}

void CommitTraffic(Reporter& report, const platform::Clock& clock, Intake& intake) {
  LogFailure(report, intake, intake.traffic.TakeFailure());
  if (intake.trafficRows.empty() || intake.trafficFailed) return;
  intake.traffic.Hand(intake.trafficPath, std::move(intake.trafficRows), clock.NowUnix());
  intake.trafficRows.clear();
}

void FinishTraffic(Reporter& report, const platform::Clock& clock, Intake& intake) {
  CommitTraffic(report, clock, intake);
  LogFailure(report, intake, intake.traffic.Finish());
}

}  // namespace quil
