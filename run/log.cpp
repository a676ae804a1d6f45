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

#include "platform/file.h"
#include "run/error_report.h"
#include "run/fatal_stop.h"
#include "run/windows.h"
#include "text/pictures.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::uint8_t kLogErrorTagAttr = screen::Attr(screen::kLightRed, screen::kBlack);
constexpr std::uint8_t kLogErrorAttr = screen::Attr(screen::kWhite, screen::kBlack);

// What AppendLine's failure was: the file could not be opened (nor made),
// or it was open and the line did not reach it (a full disk).
constexpr const char* kCreateFailed = "create";
constexpr const char* kWriteFailed = "write";

// Appends `text` and CR LF to the file; the first step that failed, if one
// did, as kCreateFailed or kWriteFailed with the system's error kept.
// Opened for appending and made when missing in one open: a create after
// a failed open would cut what another run wrote in between.
platform::Status AppendLine(const platform::FileSystem& fs, std::string_view path, std::string_view text) {
  platform::File file;
  if (platform::Status opened = file.OpenAppend(fs, path, true); !opened.ok()) return opened.WithWhat(kCreateFailed);
  std::string line(text);
  if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) line += "\r\n";
  platform::Status written = file.Write(line);
  platform::Status closed = file.Close();
  return (written.ok() ? closed : written).WithWhat(kWriteFailed);
}

// What the system said of a failure, for the sysop who must mend it
// ("Read-only file system" under a sandboxed unit): " (text)", or empty.
std::string SystemNote(const platform::Status& failed) {
  const std::string text = failed.SystemText();
  return text.empty() ? std::string() : " (" + text + ")";
}

[[noreturn]] void LogWriteFailed(Reporter& report, std::string_view message) {
  report.Screen().Write(21, 1, kErrorTag, kLogErrorTagAttr);
  report.Screen().Write(21, 11, message, kLogErrorAttr);
  FatalStop(report, kExitLogOrFlow);
}

}  // namespace

// A log that could not be opened is one QUIL could not create; one that
// was open and took no line is one it could not write (a full disk), and
// the sysop mends the two differently.
void Run::LogFailed(const platform::Status& failed) {
  const char* message = failed.What() == std::string_view(kCreateFailed) ? "Unable to create QUIL.LOG - aborting."
                                                                         : "Unable to write QUIL.LOG - aborting.";
  NoteError(*this, message, SystemFailureNote(failed) + HostPathNote(fs, logName));
  // The stop must not try the log again.
  logFailed_ = true;
  LogWriteFailed(*this, message);
}

void Run::Log(std::string_view text) {
  if (logFailed_) return;  // a stop for the log itself is under way
  MarkLogged(notedErrors_, text);
  // No line of the log carries a control character, whatever text another
  // system managed to put into it: the log is read on terminals.
  auto appendLine = [&](std::string& to) {
    if (config.logTimes) {
      to += TimePicture(clock.Now());
      to += ' ';
    }
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!IsControlChar(text[i])) continue;
      to.append(text.substr(from, i - from));
      to += ' ';
      from = i + 1;
    }
    to.append(text.substr(from));
  };
  // A line outside a batch waits behind held lines: they go out in order.
  if (logBatching_ || !logHeld_.empty()) {
    std::string& to = logBatching_ ? logBatch_ : logHeld_;
    appendLine(to);
    to += "\r\n";
    return;
  }
  std::string line;
  appendLine(line);
  if (platform::Status appended = AppendLine(fs, logName, line); !appended.ok()) LogFailed(appended);
}

void Run::BeginLogBatch() {
  EndLogBatch();
  logBatching_ = true;
}

// Behind held lines a batch is held too, so the held ones keep their order.
void Run::EndLogBatch() {
  if (logHeld_.empty())
    WriteLogLines();
  else
    HoldLogBatch();
}

void Run::DropLogBatch() {
  logBatching_ = false;
  logBatch_.clear();
}

void Run::WriteLogLines() {
  logBatching_ = false;
  std::string lines = TakeHeldLogLines();
  lines += logBatch_;
  logBatch_.clear();
  AppendLogLines(lines);
}

void Run::HoldLogBatch() {
  logBatching_ = false;
  logHeld_ += logBatch_;
  logBatch_.clear();
}

std::size_t Run::HeldLogSize() const { return logHeld_.size(); }

std::string Run::TakeHeldLogLines() {
  std::string lines = std::move(logHeld_);
  logHeld_.clear();
  return lines;
}

void Run::StampEarlyLogLines(std::size_t lines, const DateTime& at) {
  if (!config.logTimes || !logBatching_) return;
  const std::string stamp = TimePicture(at) + ' ';
  std::string stamped;
  std::size_t from = 0;
  for (std::size_t nl; lines > 0 && (nl = logBatch_.find("\r\n", from)) != std::string::npos; from = nl + 2, --lines)
    stamped += stamp + logBatch_.substr(from, nl + 2 - from);
  logBatch_ = stamped + logBatch_.substr(from);
}

void Run::AppendLogLines(std::string_view lines) {
  if (lines.empty() || logFailed_) return;
  if (platform::Status appended = AppendLine(fs, logName, lines); !appended.ok()) LogFailed(appended);
}

std::string Run::CaptureLogLines(const std::function<void()>& step) {
  const bool batching = logBatching_;
  std::string batch = std::move(logBatch_);
  logBatch_.clear();
  logBatching_ = true;
  step();
  std::string lines = std::move(logBatch_);
  logBatch_ = std::move(batch);
  logBatching_ = batching;
  return lines;
}

void NewFilesLine(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                  std::string_view text) {
  if (platform::Status appended = AppendLine(fs, config.newFilesList.View(), text.substr(0, 255)); !appended.ok()) {
    NoteError(report, "Unable to create NEWFILESLIST - aborting.",
              SystemNote(appended) + HostPathNote(fs, config.newFilesList.View()));
    LogWriteFailed(report, "Unable to create NEWFILESLIST - aborting.");
  }
}

}  // namespace quil
