// Errors mirrored to the log and standard error: see error_report.h.
#include "run/error_report.h"

#include "run/run.h"
#include "text/strings.h"

namespace quil {
namespace {

std::string_view WithoutLogMark(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (line.substr(0, 2) == "* ") line.remove_prefix(2);
  return line;
}

// A message as compared between the screen and the log: without the log's
// indent and mark and without outer blanks.
std::string Normal(std::string_view text) { return Trim(WithoutLogMark(Trim(text))); }

}  // namespace

void Run::Note(std::string_view message, std::string_view detail) {
  std::string text = Trim(std::string(message));
  if (text.empty()) return;
  notedErrors_.push_back(NotedError{text, std::string(detail), false});
}

void Run::AddNoteDetail(std::string_view detail) {
  if (!notedErrors_.empty()) notedErrors_.back().detail += detail;
}

void MarkLogged(std::vector<NotedError>& notedErrors, std::string_view line) {
  if (notedErrors.empty()) return;
  const std::string text = Normal(line);
  for (NotedError& e : notedErrors)
    if (!e.logged && (Normal(e.message) == text || Normal(e.message + e.detail) == text)) e.logged = true;
}

void Run::MirrorNotedErrors() {
  // Taken out first: a log line that fails stops the run again, and that
  // stop must find nothing left to mirror.
  std::vector<NotedError> noted = std::move(notedErrors_);
  notedErrors_.clear();
  for (const NotedError& e : noted) {
    if (!e.logged && !logFailed_) Log(e.message + e.detail);
  }
  for (const NotedError& e : noted) StandardErrorLine(e.message + e.detail);
}

void Run::StandardErrorLine(std::string_view line) {
  std::string_view message = WithoutLogMark(line);
  while (!message.empty() && message.front() == ' ') message.remove_prefix(1);  // "    *  GONE.ZIP ..."
  std::string text = "quil: " + std::string(message) + "\n";
  if (screen.IsDrawn()) {
    heldStandardError_ += text;
    return;
  }
  if (standardError) standardError(text);
}

void Run::TerminalLine(std::string_view line) {
  if (screen.IsDrawn()) heldTerminalLines_ += std::string(line) + "\n";
}

void Run::ReleaseHeldOutput() {
  std::string lines = std::move(heldTerminalLines_);
  heldTerminalLines_.clear();
  if (!lines.empty() && standardOutput) standardOutput(lines);
  std::string held = std::move(heldStandardError_);
  heldStandardError_.clear();
  if (!held.empty() && standardError) standardError(held);
}

std::string FailureText(const platform::Status& failure) {
  const std::string dos = "DOS error " + std::to_string(failure.Dos());
  const std::string system = failure.SystemText();
  return system.empty() ? dos : system + ", " + dos;
}

std::string HostPathNote(const platform::FileSystem& fs, std::string_view path) {
  std::optional<std::string> host = fs.ResolveExisting(path);
  if (!host) host = fs.Resolve(path);
  if (!host) return " (no host path: its drive has no QUIL_DRIVE_ variable)";
  if (*host == path) return "";
  return " (host path " + *host + ")";
}

}  // namespace quil
