// The files of a pass committed together: see toss_group.h.
#include "inbound/toss_group.h"

#include "inbound/dispose.h"
#include "inbound/file_db_stop.h"
#include "inbound/intake.h"
#include "inbound/toss_file.h"
#include "inbound/toss_journal.h"
#include "inbound/traffic.h"
#include "outbound/flow_queue.h"
#include "platform/clock.h"
#include "run/log.h"
#include "wildcat/file_database.h"

namespace quil {
namespace {

bool CommitDue(const TossGroup& group) {
  return group.files.size() >= kGroupFiles ||
         platform::Clock::SteadyMs() - group.firstMs >= kGroupMilliseconds;
}

}  // namespace

CommitTogether::CommitTogether(Intake& intake) : intake_(intake) {
  intake_.commitTogether = true;
  intake_.wildcat.keepWriteLock = true;
}

CommitTogether::~CommitTogether() {
  intake_.commitTogether = false;
  intake_.wildcat.keepWriteLock = false;
}

void CommitBeforeReading(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                         const platform::Clock& clock, Intake* pass, std::uint64_t size) {
  if (size >= kGroupLargeFile && pass != nullptr && pass->commitTogether) CommitTossed(report, fs, env, clock, *pass);
}

void EndControlFileOfPass(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                          const platform::Clock& clock, Intake& intake, std::string_view directory,
                          std::string_view name, const TicRecord& tic) {
  TossGroup& group = intake.group;
  RecordControlFile(clock, intake, tic);
  if (!tic.eraseAtCommit) {
    CommitTossed(report, fs, env, clock, intake);
    FinishIntent(report, intake);  // the control file is gone or kept by now
    return;
  }
  HoldLogBatch(report);
  if (group.files.empty()) group.firstMs = platform::Clock::SteadyMs();
  group.files.push_back(TossGroup::Tossed{std::string(directory), std::string(name), tic.deletedLine,
                                          tic.passedOn, intake.intent.id, HeldLogSize(report)});
  // The intent ends at the commit; the next file may open its own.
  intake.intent = OpenIntent{};
  if (CommitDue(group)) CommitTossed(report, fs, env, clock, intake);
}

void CommitTossed(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                  const platform::Clock& clock, Intake& intake) {
  TossGroup& group = intake.group;
  if (group.files.empty()) {
    CommitTraffic(report, clock, intake);  // the rows of files refused or held
    return;
  }
  // Published and durable first: a stop here leaves every control file,
  // and so every toss for the next run to finish.
  FinishedOrStop(report, intake.wildcat, CommitFileDatabase(report, intake.wildcat));
  SyncTossed(report, fs, intake);

  // Each file's lines, then those of its erase ("Deleted", or why not).
  const std::string held = TakeHeldLogLines(report);
  std::string lines;
  std::size_t from = 0;
  std::vector<std::uint64_t> intents;
  for (const TossGroup::Tossed& file : group.files) {
    lines.append(held, from, file.linesEnd - from);
    from = file.linesEnd;
    lines += CaptureLogLines(report, [&] {
      ErasePassedOn(report, fs, file.passedOn);
      EraseAcceptedControlFile(report, fs, file.directory, file.name, file.deletedLine);
    });
    if (file.intentId != 0) intents.push_back(file.intentId);
  }
  lines.append(held, from);
  group.files.clear();
  AppendLogLines(report, lines);
  FinishIntents(report, intake, intents);
  CommitTraffic(report, clock, intake);
  if (FlowFlushDue(intake.outbound)) AppendPendingFlowEntries(report, fs, env, clock, intake.outbound);
}

}  // namespace quil
