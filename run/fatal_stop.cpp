// The fatal stop: see fatal_stop.h.
#include "run/fatal_stop.h"

#include "run/error_report.h"
#include "run/log.h"

namespace quil {
namespace {

std::string TimeAndDate(const platform::Clock& clock) {
  DateTime now = clock.Now();
  // "hh:mm:ss " then " mm/dd/yyyy": two blanks between time and date.
  return TimePicture(now) + "  " + DatePicture(now);
}

// Step 4 and 5 of every stop: the engine and the cursor.
void ShutDownAndRestore(Run& run) {
  if (run.engineShutdown) {
    auto shutdown = std::move(run.engineShutdown);
    run.engineShutdown = nullptr;
    run.engineCloseDown = nullptr;  // the shut-down closes the tables too
    shutdown();
  }
  run.screen.RestoreCursor();
  run.screen.MoveCursor(23, 1);
}

}  // namespace

std::string StartLine(const platform::Clock& clock) { return "Start Time:  " + TimeAndDate(clock); }
std::string StopLine(const platform::Clock& clock) { return "Stop Time :  " + TimeAndDate(clock); }

void WriteSummaryAndStopLines(Run& run) {
  LogLine(run, kBlankLogLine);
  if (run.summaryDue) LogLine(run, run.summary.Line());
  LogLine(run, StopLine(run.clock));
}

void FatalStop(Run& run, int code) {
  WriteLogLines(run);  // what was logged of the control files in hand comes first
  MirrorNotedErrors(run);
  if (!run.logFailed) WriteSummaryAndStopLines(run);
  run.screen.Pause(2000);
  ShutDownAndRestore(run);
  throw FatalStopUnwind{code};
}

void ImmediateStop(Run& run, int code) {
  WriteLogLines(run);
  MirrorNotedErrors(run);
  ShutDownAndRestore(run);
  throw FatalStopUnwind{code};
}

}  // namespace quil
