// The file database's stops: see file_db_stop.h.
#include "inbound/file_db_stop.h"

#include <string>
#include <string_view>

#include "run/error_report.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "run/windows.h"

namespace quil {

void EndRunIfStopAskedOrStop(Reporter& report, WildcatState& wildcat, const platform::Status& waited) {
  if (!IsStopAsked(waited)) return;
  LogLine(report, "    * Signal " + std::to_string(report.StopSignal()) + " received while waiting for a lock");
  CloseFileDatabase(report, wildcat);
  report.StopOnSignal();
}

void FinishedOrStop(Reporter& report, WildcatState& wildcat, const FileDbResult& result) {
  if (result.Finished()) return;
  EndRunIfStopAskedOrStop(report, wildcat, result.failure);
  std::string_view message = result.failure.What();
  ActivityWrite(report, 8, 3, message, kMessageAttr);
  while (!message.empty() && message.back() == ' ') message.remove_suffix(1);  // screen padding
  // The system's own words where it failed ("No space left on device").
  const platform::Status& failure = result.failure;
  const std::string status = " - Status = " + std::to_string(failure.Code()) +
                             (failure.SystemError() != 0 ? " (" + FailureText(failure) + ")" : "");
  NoteError(report, message, status);
  LogLine(report, "    * " + std::string(message) + status);
  FatalStop(report, result.recordLost ? kExitDatabaseRecord : kExitDatabase);
}

bool FoundOrStop(Reporter& report, WildcatState& wildcat, const FileDbResult& result) {
  FinishedOrStop(report, wildcat, result);
  return result.found;
}

}  // namespace quil
