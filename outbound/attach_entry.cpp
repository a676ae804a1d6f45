// What the attach writers share: see attach_entry.h.
#include "outbound/outbound_state.h"
#include "outbound/attach_entry.h"

#include "run/error_report.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "run/windows.h"

namespace quil {

std::string MailerPath(const platform::FileSystem& fs, std::string_view pathText) {
  // The spelling on disk where there is one (the resolution finds it in
  // any case), the text's own otherwise.
  return fs.Resolve(pathText).value_or(std::string(pathText));
}

std::string UnableText(std::string_view verb, std::string_view path, int dosError) {
  std::string text = "Unable to " + std::string(verb) + " " + std::string(path) + " - aborting.";
  if (dosError != 0) text += "  IOResult = " + std::to_string(dosError);
  return text;
}

std::string UnableText(std::string_view verb, std::string_view path, const platform::Status& failure) {
  return UnableText(verb, path, failure.Dos()) + SystemFailureNote(failure);
}

void NotQueued(Reporter& report, RunSummary& summary, std::string_view message) {
  LogLine(report, "    * ERROR * " + std::string(message));
  ReportToStandardError(report, message);
  ++summary.notQueued;
}

void OutboundWriteFailed(Reporter& report, std::string_view message) {
  ActivityError(report, 8, 1, message);
  LogLine(report, "    * " + std::string(message));
  ImmediateStop(report, kExitLogOrFlow);
}

void ShowForwarded(Reporter& report, std::string_view forwardingLabel, std::string_view address,
                   std::string_view createdLabel, std::string_view path) {
  ActivityWrite(report, 10, 2, forwardingLabel);
  constexpr std::string_view kBlanks = "                 ";
  static_assert(kBlanks.size() == 17);
  ActivityWrite(report, 10, 24, kBlanks);
  ActivityWrite(report, 10, 24, address);
  ActivityWrite(report, 11, 2, createdLabel);
  ActivityWrite(report, 11, 24, path);
}

}  // namespace quil
