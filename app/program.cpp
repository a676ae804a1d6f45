// The program run: see program.h.
//
// One pass, in this order: start-up, the log's separator and start lines,
// the banner, QUIL.CFG, the command line, the BBS's system files and the
// engine, the file database, then hatching or the inbound run (windows, FLE
// files, TIC files, announcements), and the close-down. Every fatal
// condition ends in FatalStop, which unwinds back here.
#include "app/program.h"

#include <string>

#include "announce/post_announcements.h"
#include "app/command_line.h"
#include "app/fatal_stop.h"
#include "app/run_lock.h"
#include "config/config_reader.h"
#include "hatch/hatch_form.h"
#include "hatch/hatch_tic.h"
#include "inbound/fle_process.h"
#include "inbound/process_tics.h"
#include "outbound/cleanup.h"
#include "outbound/flow_queue.h"
#include "platform/file_system.h"
#include "report/log.h"
#include "report/windows.h"
#include "text/strings.h"
#include "wildcat/engine_start.h"
#include "wildcat/file_database.h"
#include "wildcat/make_wild.h"
#include "wildcat/stop_signals.h"

namespace quil {
namespace {

constexpr const char* kNothingToProcess = "No FLE/TIC files to process!";

void StartUp(Run& run) {
  run.screen.AttachTerminal();
  run.screen.HideCursor();
  platform::RaiseOpenFileLimit(255);
  run.flags = RunFlags{};
  run.config = Configuration{};
  run.nodeLinks.clear();
  std::string tz = run.env.GetOr("TZ");
  run.tzText = tz.empty() ? "-7" : tz;
}

// The banner goes out as an ordinary output line, where the cursor stands.
void WriteBanner(Run& run) {
  int row = run.screen.CursorRow();
  run.screen.Write(row, 1, kBannerText, screen::Attr(screen::kLightGray, screen::kBlack));
  run.screen.MoveCursor(row < screen::Screen::kRows ? row + 1 : row, 1);
  run.screen.Refresh();
}

void InboundRun(Run& run) {
  OpenWindows(run);
  run.announcements.clear();
  // Flow entries an earlier run could not append (the mailer held the
  // node's busy flag) go out first, even when this run forwards nothing.
  if (run.config.outboundMode == OutboundMode::kBinkley) AppendQueuedFlowEntries(run);
  ProcessInboundFles(run);  // before the TIC pass
  ProcessInboundTics(run);
  if (run.flags.nothingProcessed) {
    LogLine(run, kBlankLogLine);
    LogLine(run, kNothingToProcess);
    ActivityWrite(run, 6, 1, PadRight(kNothingToProcess, 70));
  } else {
    PostAnnouncements(run);
  }
  run.screen.Pause(1000);
  CloseWindows(run);
}

void MainSequence(Run& run, RunLock& lock) {
  StartUp(run);
  lock.Acquire(run);
  LogLine(run, std::string(79, '-'));
  LogLine(run, StartLine(run));
  WriteBanner(run);
  ReadConfiguration(run);
  ReadCommandLine(run);
  ReadMakeWild(run);
  ReadNodeNumber(run);  // and the engine start
  OpenFileDatabase(run);

  if (run.flags.hatchScreen) RunHatchForm(run);
  if (run.flags.hatchCommandLine) WriteHatchTic(run);
  if (!run.flags.hatchScreen) InboundRun(run);

  CloseFileDatabase(run);
  run.CloseDownEngine();
  run.nodeLinks.clear();
  if (!run.flags.noTicCleanup) CleanSentControlFiles(run);
  run.screen.RestoreCursor();
  LogLine(run, kBlankLogLine);
  LogLine(run, StopLine(run));
}

// QUIL_SCREEN=FILE keeps the screen as it stands at exit, for tests and
// bug reports.
void DumpScreen(Run& run) {
  std::string target = run.env.GetOr("QUIL_SCREEN");
  if (target.empty()) return;
  run.screen.DumpTo(run.fs.Resolve(target).value_or(target));
}

}  // namespace

int RunProgram(Run& run) {
  int code = kExitOk;
  {
    RunLock lock;
    try {
      MainSequence(run, lock);
      // A run a stop signal cut short says so to its caller.
      if (run.stopSignal != 0) code = SignalExitCode(run.stopSignal);
    } catch (const FatalStopUnwind& stop) {
      code = stop.code;
    }
  }
  DumpScreen(run);
  run.screen.DetachTerminal();
  return code;
}

}  // namespace quil
