// The reporter: what a room needs to tell the sysop, and nothing else of the
// run.
//
// A room that only reports (a line in QUIL.LOG, a text in the activity
// window or on the screen, the fatal stop) takes a Reporter instead of the
// whole run, so what it may touch is plain from its signature and a test
// can hand it a run of its own. The run is the one reporter of the program
// (run.h); the calls below have the same effect as those on the run.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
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
  // Gives the message noted last a detail (a host path) for its mirrored
  // copy.
  virtual void AddNoteDetail(std::string_view detail) = 0;
  // A line for standard error only ("quil: " and the line, leading blanks
  // and "* " taken off): refusals, which their room has logged. While the
  // screen is drawn on the terminal the lines wait, and follow the shell's
  // screen once the run gives the terminal back.
  virtual void StandardErrorLine(std::string_view line) = 0;
  // A line for the sysop at the terminal, on standard output once the run
  // has given the terminal back (the run's screen goes with it); nothing
  // when the screen is not drawn there.
  virtual void TerminalLine(std::string_view line) = 0;
  // The log's batches and held lines (log.h).
  virtual void BeginLogBatch() = 0;
  virtual void EndLogBatch() = 0;
  virtual void DropLogBatch() = 0;
  virtual void HoldLogBatch() = 0;
  [[nodiscard]] virtual std::size_t HeldLogSize() const = 0;
  [[nodiscard]] virtual std::string TakeHeldLogLines() = 0;
  virtual void AppendLogLines(std::string_view lines) = 0;
  [[nodiscard]] virtual std::string CaptureLogLines(const std::function<void()>& step) = 0;
  // True once a stop signal has arrived (stop_signals.h). The first call
  // that sees it logs that the run ends before the next control file.
  [[nodiscard]] virtual bool StopRequested() = 0;
  // The number of the stop signal that has come, 0 while none has.
  [[nodiscard]] virtual int StopSignal() const = 0;
  // The fatal stop (fatal_stop.h): the blank and stop lines, the pause, the
  // engine's shut-down, the cursor, and the unwinding to main.
  [[noreturn]] virtual void Stop(int exitCode) = 0;
  // The same without the log lines and the pause.
  [[noreturn]] virtual void StopAtOnce(int exitCode) = 0;
  // The end of a run a stop signal cut short where it could not wait for
  // the next control file: the engine closed down as at a normal end, the
  // blank and stop lines, and the stop at once with 128 + the signal.
  [[noreturn]] virtual void StopOnSignal() = 0;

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
inline void AddErrorDetail(Reporter& report, std::string_view detail) { report.AddNoteDetail(detail); }
inline void ReportToStandardError(Reporter& report, std::string_view line) { report.StandardErrorLine(line); }
inline void BeginLogBatch(Reporter& report) { report.BeginLogBatch(); }
inline void EndLogBatch(Reporter& report) { report.EndLogBatch(); }
inline void DropLogBatch(Reporter& report) { report.DropLogBatch(); }
inline void HoldLogBatch(Reporter& report) { report.HoldLogBatch(); }
[[nodiscard]] inline std::size_t HeldLogSize(const Reporter& report) { return report.HeldLogSize(); }
[[nodiscard]] inline std::string TakeHeldLogLines(Reporter& report) { return report.TakeHeldLogLines(); }
inline void AppendLogLines(Reporter& report, std::string_view lines) { report.AppendLogLines(lines); }
[[nodiscard]] inline std::string CaptureLogLines(Reporter& report, const std::function<void()>& step) {
  return report.CaptureLogLines(step);
}
[[nodiscard]] inline bool StopRequested(Reporter& report) { return report.StopRequested(); }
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
