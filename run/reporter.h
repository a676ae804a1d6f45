// The reporter: what a room needs to tell the sysop, and nothing else of the
// run.
//
// A room that only reports (a line in QUIL.LOG, a text in the activity
// window or on the screen, the fatal stop) takes a Reporter instead of the
// whole run, so what it may touch is plain from its signature and a test
// can hand it a run of its own. The run is the one reporter of the program
// (run.h); the calls below have the same effect as those on the run.
#pragma once

#include <cstdlib>
#include <string_view>

#include "screen/screen.h"

namespace quil {

class Reporter {
 public:
  // Appends one line to QUIL.LOG; a log that can be neither appended to nor
  // created stops the run with code 8.
  virtual void Log(std::string_view text) = 0;
  // The screen the run draws on: the windows' texts and the error lines.
  virtual screen::Screen& Screen() = 0;
  // Notes the message of a stop under way, so that the stop also puts it
  // into QUIL.LOG and on standard error (error_report.h).
  virtual void Note(std::string_view message, std::string_view detail) = 0;
  // The fatal stop (fatal_stop.h): the blank and stop lines, the pause, the
  // engine's shut-down, the cursor, and the unwinding to main.
  [[noreturn]] virtual void Stop(int exitCode) = 0;
  // The same without the log lines and the pause.
  [[noreturn]] virtual void StopAtOnce(int exitCode) = 0;

 protected:
  Reporter() = default;
  ~Reporter() = default;
  Reporter(const Reporter&) = default;
  Reporter& operator=(const Reporter&) = default;
};

inline void LogLine(Reporter& report, std::string_view text) { report.Log(text); }
inline void NoteError(Reporter& report, std::string_view message, std::string_view detail = "") {
  report.Note(message, detail);
}
// The stops unwind to main; a reporter whose stop came back would be a
// fault of the program itself.
[[noreturn]] inline void FatalStop(Reporter& report, int exitCode) {
  report.Stop(exitCode);
  std::abort();
}
[[noreturn]] inline void ImmediateStop(Reporter& report, int exitCode) {
  report.StopAtOnce(exitCode);
  std::abort();
}

}  // namespace quil
