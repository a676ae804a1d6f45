// The program run: see program.h.
//
// One pass, in this order: start-up, the log's separator and start lines,
// the banner, QUIL.CFG, the command line, the BBS's system files and the
// engine, the file database, then hatching or the inbound run (windows, FLE
// files, TIC files, announcements), and the close-down. Every fatal
// condition ends in FatalStop, which unwinds back here.
#include "app/program.h"

#include <optional>
#include <string>

#include "announce/announce_queue.h"
#include "announce/area_number_notice.h"
#include "announce/post_announcements.h"
#include "app/announce_stop.h"
#include "app/filefix_robot.h"
#include "app/filefix_send.h"
#include "app/command_line.h"
#include "app/early_words.h"
#include "app/status_page_after_run.h"
#include "app/weekly_stats_run.h"
#include "config/config_reader.h"
#include "hatch/hatch_form.h"
#include "hatch/hatch_tic.h"
#include "inbound/file_db_stop.h"
#include "inbound/fle_process.h"
#include "inbound/inbox.h"
#include "inbound/intake.h"
#include "inbound/process_tics.h"
#include "inbound/queue_check.h"
#include "inbound/resume.h"
#include "inbound/retoss.h"
#include "inbound/toss_journal.h"
#include "inbound/traffic.h"
#include "outbound/attach_entry.h"
#include "outbound/busy_flag.h"
#include "outbound/cleanup.h"
#include "outbound/flow_queue.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "run/error_report.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "run/run_journal.h"
#include "run/run_lock.h"
#include "run/stop_signals.h"
#include "run/windows.h"
#include "text/strings.h"
#include "wildcat/engine_start.h"
#include "wildcat/file_database.h"
#include "wildcat/make_wild.h"

namespace quil {
namespace {

// What the rooms above the ground keep for the whole run: the BBS's files
// and engine, the outbound's counters and caches, and the packet counter.
struct RoomStates {
  WildcatState wildcat;
  OutboundState outbound;
  AnnounceState announce;
};

constexpr const char* kNothingToProcess = "No FLE/TIC files to process!";

void StartUp(Run& run) {
  run.screen.AttachTerminal();
  run.screen.HideCursor();
  platform::RaiseOpenFileLimit(255);
  run.flags = RunFlags{};
  run.config = Configuration{};
  run.nodeLinks.clear();
  run.tzText = run.env.GetOr("TZ");
}

// The banner goes out as an ordinary output line, where the cursor stands.
void WriteBanner(screen::Screen& screen) {
  int row = screen.CursorRow();
  screen.Write(row, 1, kBannerText, screen::Attr(screen::kLightGray, screen::kBlack));
  screen.MoveCursor(row < screen::Screen::kRows ? row + 1 : row, 1);
  screen.Refresh();
}

void InboundRun(Run& run, RoomStates& rooms, RunJournal& journal) {
  OpenWindows(run);
  // Announcements a killed run tossed but never posted go out with ours.
  AnnounceQueue announcements = AnnounceQueue::Read(run.fs, std::string(kAnnounceQueueName));
  if (!announcements.Pending().empty())
    LogLine(run, "    * Posting " + std::to_string(announcements.Pending().size()) +
                     " announcements left by an earlier run");
  Intake intake{rooms.wildcat, rooms.outbound, announcements, journal};
  intake.trafficPath = TrafficRecordPath(run.fs, run.logName);
  intake.ownAddress = run.config.MainAddress();
  // Flow entries an earlier run could not append (the mailer held the
  // node's busy flag) go out first, even when this run forwards nothing.
  if (run.config.outboundMode == OutboundMode::kBinkley)
    AppendQueuedFlowEntries(run, run.fs, run.env, run.clock, MailerPath(run.fs, run.config.outbound.View()),
                            rooms.outbound);
  ResumeUnfinished(run, intake);  // a killed run's files before new ones
  // INFILES, then each link's own inbox (inbox.h).
  ForEachIntakeDirectory(run.config, [&] {
    if (run.flags.retoss) RetossRefusedControlFiles(run, run.fs, run.config);
    ProcessInboundFles(run, intake);  // before the TIC pass
    ProcessInboundTics(run, intake);
  });
  CommitTraffic(run, run.clock, intake);
  // The run's flow entries reach the flow files together (flow_queue.h).
  if (run.config.outboundMode == OutboundMode::kBinkley)
    AppendPendingFlowEntries(run, run.fs, run.env, run.clock, rooms.outbound);
  // Then what waits for whom (queue_check.h), after this run's entries.
  const std::vector<DeadLink> dead = HandQueueCheck(run.fs, run.env, run.clock, run.config, intake);
  FinishTraffic(run, run.clock, intake);
  NameDeadLinks(run, run.summary, intake, dead);
  if (run.flags.nothingProcessed) {
    LogLine(run, kBlankLogLine);
    LogLine(run, kNothingToProcess);
    ActivityWrite(run, 6, 1, PadRight(kNothingToProcess, 70));
  }
  if (!announcements.Pending().empty()) {
    AnnouncementsWrittenOrStop(
        run, PostAnnouncements({run, run.fs, run.clock, run.config, run.nodeLinks, run.tzText, run.summary.announced},
                               rooms.announce, announcements));
    if (platform::Status cleared = announcements.Clear(); !cleared.ok())
      LogLine(run, "    * Unable to erase " + std::string(kAnnounceQueueName) + " - IOResult = " +
                       std::to_string(cleared.Dos()));
  }
  PostWeeklyStatisticsDueOrStop(run, run.fs, run.clock, run.config, run.nodeLinks, run.tzText, rooms.announce,
                                intake.trafficPath);
  run.screen.Pause(1000);
  CloseWindows(run);
}

// The journal's notes of the table are what tells a later run its own
// leftover from another program's: one that cannot be written ends the run.
void JournalWritten(Reporter& report, const platform::Status& written) {
  if (written.ok()) return;
  // Noted as well as logged: the stop puts it on standard error too.
  const std::string message = "Unable to write " + std::string(kJournalName) + " - IOResult = " +
                              std::to_string(written.Dos()) + SystemFailureNote(written);
  NoteError(report, message);
  LogLine(report, "    * " + message);
  FatalStop(report, kExitLogOrFlow);
}

// QUIL.CFG read into the run, the sysop told at once of an area without a
// file area number; an error in it is shown and ends the run.
void ReadConfigurationOrStop(Run& run, AnnounceState& announce) {
  ConfigFailure failure = ReadConfiguration(run.fs, run.config, run.nodeLinks, [&](std::string_view areaName) {
    AnnouncementsWrittenOrStop(
        run, WriteAreaNumberNotice(run, run.fs, run.clock, run.config, run.tzText, announce, areaName));
  });
  if (failure.ok()) return;
  ShowConfigFailure(run, failure);
  FatalStop(run, failure.exitCode);
}

// QUIL.CFG as the area manager left it; its sysop notices went out with
// the first reading.
void RereadConfigurationOrStop(Run& run) {
  run.config = Configuration{};
  run.nodeLinks.clear();
  ConfigFailure failure = ReadConfiguration(run.fs, run.config, run.nodeLinks, AreaNumberNoticeWriter{});
  if (failure.ok()) return;
  ShowConfigFailure(run, failure);
  FatalStop(run, failure.exitCode);
}

void MainSequence(Run& run, RoomStates& rooms, RunLock& lock) {
  StartUp(run);
  // The first lines wait for QUIL.CFG: with LOGTIMES they carry their time
  // like every later line. A wait for another run's lock is told among
  // them, so it stands in this run's own block.
  const DateTime started = run.clock.Now();
  BeginLogBatch(run);
  LogLine(run, std::string(79, '-'));
  LogLine(run, StartLine(run.clock));
  const std::size_t startLines = 2;
  lock.Acquire(run, run.fs, run.env, run.clock);
  WriteBanner(run.screen);
  ReadConfigurationOrStop(run, rooms.announce);
  run.StampEarlyLogLines(startLines, started);
  EndLogBatch(run);
  // The links' requests first, so that this run already forwards by them.
  // Files a request sends again reach the flow files at once, after those
  // an earlier run left queued.
  bool sent = false;
  const AreaFileSender send = [&](const LinkLine& link, const std::vector<FileToSend>& sends) {
    if (!sent && run.config.outboundMode == OutboundMode::kBinkley)
      AppendQueuedFlowEntries(run, run.fs, run.env, run.clock, MailerPath(run.fs, run.config.outbound.View()),
                              rooms.outbound);
    sent = true;
    SendAreaFilesOrStop(run, rooms.outbound, link, sends);
  };
  if (WorkFileFixMailOrStop(run, run.fs, run.clock, run.tzText, rooms.announce, run.config, send))
    RereadConfigurationOrStop(run);
  if (sent && run.config.outboundMode == OutboundMode::kBinkley)
    AppendPendingFlowEntries(run, run.fs, run.env, run.clock, rooms.outbound);
  ReadCommandLine(run);
  run.summaryDue = true;
  if (platform::Status read = ReadMakeWild(run.fs, run.config, rooms.wildcat); !read.ok()) {
    ShowMakeWildFailure(run, run.fs, read);
    FatalStop(run, kExitConfig);
  }
  if (platform::Status started = ReadNodeNumber(run, rooms.wildcat); !started.ok()) {  // and the engine start
    ShowEngineStartFailure(run, started);
    FatalStop(run, kExitEngineOrArea);
  }
  RunJournal journal = RunJournal::Read(run.fs, JournalPath(run.logName));
  // A run killed with a node's busy flag in hand left it naming itself.
  if (run.config.outboundMode == OutboundMode::kBinkley)
    RemoveFlagsOfKilledRun(run, run.fs, run.config.outbound.View(), journal.DatabaseHolder().value_or(0));
  if (platform::Status opened = OpenFileDatabase(run, run.fs, rooms.wildcat, journal.DatabaseHolder()); !opened.ok()) {
    EndRunIfStopAskedOrStop(run, rooms.wildcat, opened);
    ShowFileDatabaseOpenFailure(run, run.fs, opened);
    FatalStop(run, kExitDatabase);
  }
  JournalWritten(run, journal.NoteDatabaseOpen(platform::CurrentProcessId()));

  if (run.flags.hatchScreen) RunHatchForm(run, rooms.wildcat);
  if (run.flags.hatchCommandLine)
    WriteHatchTic(run, run.fs, run.clock, run.config, run.flags, run.hatch, rooms.outbound);
  if (!run.flags.hatchScreen) InboundRun(run, rooms, journal);

  CloseFileDatabase(run, rooms.wildcat);
  JournalWritten(run, journal.NoteDatabaseClosed(platform::CurrentProcessId()));
  JournalWritten(run, journal.Retire());
  run.CloseDownEngine();
  run.nodeLinks.clear();
  CleanSentControlFiles(run, run.fs, run.env, run.config, run.flags.noTicCleanup);
  WriteStatusPageAfterRun(run, run.fs, run.clock, run.config.statusPage.View(), TrafficRecordPath(run.fs, run.logName));
  run.screen.RestoreCursor();
  run.WriteSummaryAndStopLines();
}

// QUIL_SCREEN=FILE keeps the screen as it stands at exit, for tests and
// bug reports.
void DumpScreen(screen::Screen& screen, const platform::FileSystem& fs, const platform::Environment& env) {
  std::string target = env.GetOr("QUIL_SCREEN");
  if (target.empty()) return;
  screen.DumpTo(fs.Resolve(target).value_or(target));
}

}  // namespace

int RunProgram(Run& run) {
  if (std::optional<int> answered = AnswerEarlyWords(run)) return *answered;
  int code = kExitOk;
  {
    RunLock lock;
    RoomStates rooms;
    try {
      MainSequence(run, rooms, lock);
      // A run a stop signal cut short says so to its caller.
      if (run.stopSignal != 0) code = SignalExitCode(run.stopSignal);
    } catch (const FatalStopUnwind& stop) {
      code = stop.code;
    }
  }
  DumpScreen(run.screen, run.fs, run.env);
  run.screen.DetachTerminal();
  run.ReleaseHeldOutput();  // what the sysop should read, below the shell's screen
  return code;
}

}  // namespace quil
