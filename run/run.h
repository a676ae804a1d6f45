// The run: the state one execution of QUIL carries from start to stop.
//
// There is exactly one Run in the program, made by main; tests make as many
// as they like. The environment, the one clock, the file system view, the
// screen, the configuration, the run flags and the work lists all live
// here, and the run lends each room the parts it uses instead of globals:
// the reporter (reporter.h) for what it tells the sysop, the file system,
// the clock or the configuration by reference. The log's batches and the
// state of a stop under way are the run's own, reached only through the
// reporter.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "run/configuration.h"
#include "run/error_report.h"
#include "run/reporter.h"
#include "run/run_summary.h"
#include "run/stop_signals.h"
#include "screen/screen.h"
#include "text/pictures.h"

namespace quil {

inline constexpr const char* kVersionText = "QUIL v3.51";
inline constexpr const char* kTitleText = "Quilroad";
inline constexpr const char* kBannerText = "QUIL v3.51 - Quilroad";

struct RunFlags {
  bool noTicCleanup = false;      // -N: no clean-up of sent control files
  bool truncateSent = false;      // -T: truncate files after sending
  bool hatchScreen = false;       // HATCH: the full-screen hatch runs
  bool hatchCommandLine = false;  // -A -F -D given: a hatch TIC is written
  bool retoss = false;            // RETOSS, -R: refused control files get another run
  bool nothingProcessed = true;   // no control file taken up yet
  bool fromDatabase = false;      // the hatched file was found in ALLFILES
  bool hatchFormSaved = false;    // the hatch form was saved with F10
};

// The hatch values of the command line (and of the hatch form).
struct HatchValues {
  Text<255> areaName;
  Text<255> fileName;
  Text<255> descriptionFile;
  Text<60> description;
  // The directory of the file area in which the hatch form's look-up found
  // the file; empty when the run made no such look-up. TICs named WI...
  // take their file from here.
  Text<255> directory;
};

struct Run final : Reporter {
  // Builds a run for the process (environment snapshot, QUIL_CLOCK, the
  // drive map, the working directory).
  Run();
  // A run over a given environment and working directory (tests).
  Run(platform::Environment environment, std::string workingDirectory);

  platform::Environment env;
  platform::Clock clock;
  platform::FileSystem fs;
  screen::Screen screen;

  Configuration config;
  NodeLinkList nodeLinks;
  RunFlags flags;
  HatchValues hatch;
  std::vector<std::string> args;  // command-line words after the program name

  // TZ as read at start-up. A whole number of hours is the offset of the
  // own Path line; anything else (absent, empty, a zone name) leaves the
  // offset to the system's zone data, so the stamp labelled GMT is true.
  std::string tzText;

  // Name of the log in the working directory.
  std::string logName = "QUIL.LOG";

  // The engine close-down, registered once the engine has started. It runs
  // exactly once: at the end of a normal run, or on a fatal stop.
  std::function<void()> engineCloseDown;
  // IsamShutdown alone, for the fatal stop.
  std::function<void()> engineShutdown;

  // The number of a stop signal (SIGINT, SIGTERM, SIGHUP) once one has come;
  // the inbound passes end before the next control file (stop_signals.h).
  volatile std::sig_atomic_t stopSignal = 0;
  // Installed at the engine start, removed at its close-down.
  platform::StopSignalGuard stopSignals;

  // What the run did, for the summary line before the stop line.
  RunSummary summary;
  // Set once the configuration and command line are read: from then on the
  // log's end carries the summary line.
  bool summaryDue = false;
  // Standard error and output; tests catch them here.
  std::function<void(std::string_view)> standardError;
  std::function<void(std::string_view)> standardOutput;

  // Runs the engine close-down if registered and unregisters it.
  void CloseDownEngine();

  // The end of a run's log: the blank line, the summary line (once the run
  // has read its configuration and command line) and the stop line.
  void WriteSummaryAndStopLines();

  // The run as the reporter of its rooms (reporter.h).
  void Log(std::string_view text) override;
  screen::Screen& Screen() override { return screen; }
  void Note(std::string_view message, std::string_view detail) override;
  void AddNoteDetail(std::string_view detail) override;
  void StandardErrorLine(std::string_view line) override;
  void TerminalLine(std::string_view line) override;
  void BeginLogBatch() override;
  void EndLogBatch() override;
  void DropLogBatch() override;
  void HoldLogBatch() override;
  std::size_t HeldLogSize() const override;
  std::string TakeHeldLogLines() override;
  void AppendLogLines(std::string_view lines) override;
  std::string CaptureLogLines(const std::function<void()>& step) override;
  bool StopRequested() override;
  int StopSignal() const override { return stopSignal; }
  [[noreturn]] void Stop(int exitCode) override;
  [[noreturn]] void StopAtOnce(int exitCode) override;
  [[noreturn]] void StopOnSignal() override;

  // The run's first lines are logged before QUIL.CFG says whether lines
  // carry their time: they wait in a batch, and once it is read this puts
  // the time `at` before the batch's first `lines` lines when LOGTIMES is
  // set.
  void StampEarlyLogLines(std::size_t lines, const DateTime& at);

  // Writes the lines held while the screen was drawn on the terminal, once
  // the terminal is given back: TerminalLine's on standard output, then
  // StandardErrorLine's.
  void ReleaseHeldOutput();

 private:
  // Ends the batch and writes every line not written yet, held ones first:
  // what a stop does before its own lines.
  void WriteLogLines();
  [[noreturn]] void LogFailed(const platform::Status& failed);
  // Logs the noted messages not yet logged (when the log can be written)
  // and writes all of them to standard error; then forgets them.
  void MirrorNotedErrors();
  // The engine and the cursor, the last things every stop puts right.
  void ShutDownEngineAndRestoreCursor();

  // Set when QUIL.LOG cannot be written: the fatal stop then writes no lines.
  bool logFailed_ = false;
  // Lines of the control file being processed, written to QUIL.LOG in one
  // append when it is finished (log.h); empty outside such a batch.
  std::string logBatch_;
  bool logBatching_ = false;
  // Lines of finished batches kept back until their control files' common
  // end (log.h: HoldLogBatch); written before any other line.
  std::string logHeld_;
  // The stop signal has been logged.
  bool stopLogged_ = false;
  // Messages of a stop under way, mirrored to the log and standard error
  // by the stop (error_report.h).
  std::vector<NotedError> notedErrors_;
  // Standard-error lines of a run whose screen is drawn on the terminal:
  // written there, they would tear the windows, and the terminal given
  // back at the end would take them with the screen.
  std::string heldStandardError_;
  std::string heldTerminalLines_;
};

}  // namespace quil
