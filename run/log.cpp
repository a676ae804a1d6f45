// QUIL.LOG and the new-files list: see log.h.
//
// Lines are appended with the file opened and closed around each one. When
// the file cannot be appended to it is created anew (which empties a file
// that could not be appended to); when even that fails, or a line cannot be
// written, the run stops with code 8, because a run without its log would
// leave the sysop nothing to go by.
//
// A line is written whole: paths on the host run longer than a DOS
// screen line, and a cut path is no help to the sysop.
#include "run/log.h"

#include "run/error_report.h"
#include "run/fatal_stop.h"
#include "text/strings.h"
#include "platform/file.h"
#include "text/pictures.h"
#include "run/windows.h"

namespace quil {
namespace {

constexpr std::uint8_t kLogErrorTagAttr = screen::Attr(screen::kLightRed, screen::kBlack);
constexpr std::uint8_t kLogErrorAttr = screen::Attr(screen::kWhite, screen::kBlack);

// Appends `text` and CR LF to the file; true on success.
bool AppendLine(const platform::FileSystem& fs, std::string_view path, std::string_view text) {
  platform::File file;
  if (file.OpenAppend(fs, path, false) != 0 && file.Create(fs, path) != 0) return false;
  std::string line(text);
  if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) line += "\r\n";
  bool written = file.Write(line) == 0;
  return file.Close() == 0 && written;
}

[[noreturn]] void LogWriteFailed(Run& run, std::string_view message, bool logItself) {
  run.screen.Write(21, 1, kErrorTag, kLogErrorTagAttr);
  run.screen.Write(21, 11, message, kLogErrorAttr);
  if (logItself) run.logFailed = true;
  FatalStop(run, kExitLogOrFlow);
}

[[noreturn]] void LogFailed(Run& run) {
  NoteError(run, "Unable to create QUIL.LOG - aborting.", HostPathNote(run.fs, run.logName));
  LogWriteFailed(run, "Unable to create QUIL.LOG - aborting.", true);
}

}  // namespace

void LogLine(Run& run, std::string_view text) {
  if (run.logFailed) return;  // a stop for the log itself is under way
  MarkLogged(run, text);
  std::string line = run.config.logTimes ? TimePicture(run.clock.Now()) + " " : std::string();
  // No line of the log carries a control character, whatever text another
  // system managed to put into it: the log is read on terminals.
  line += BlankControlChars(text);
  if (run.logBatching) {
    run.logBatch += line + "\r\n";
    return;
  }
  if (!AppendLine(run.fs, run.logName, line)) LogFailed(run);
}

void BeginLogBatch(Run& run) {
  EndLogBatch(run);
  run.logBatching = true;
}

void EndLogBatch(Run& run) {
  run.logBatching = false;
  if (run.logBatch.empty()) return;
  std::string lines = std::move(run.logBatch);
  run.logBatch.clear();
  if (!run.logFailed && !AppendLine(run.fs, run.logName, lines)) LogFailed(run);
}

void NewFilesLine(Run& run, std::string_view text) {
  if (!AppendLine(run.fs, run.config.newFilesList.View(), text.substr(0, 255))) {
    NoteError(run, "Unable to create NEWFILESLIST - aborting.", HostPathNote(run.fs, run.config.newFilesList.View()));
    LogWriteFailed(run, "Unable to create NEWFILESLIST - aborting.", false);
  }
}

}  // namespace quil
