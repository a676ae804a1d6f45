// The announcements' stops: see announce_stop.h.
#include "app/announce_stop.h"

#include <string>

#include "announce/post_announcements.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "run/windows.h"

namespace quil {

void AnnouncementsWrittenOrStop(Reporter& report, const platform::Status& written) {
  if (written.ok()) return;
  if (written.What() == kQueueWriteFailure) {
    // Noted as well as logged: the stop puts it on standard error too.
    const std::string message = "Unable to write " + written.Path() + " - IOResult = " + std::to_string(written.Dos());
    NoteError(report, message);
    LogLine(report, "    * " + message);
    FatalStop(report, kExitLogOrFlow);
  }
  const std::string message = std::string(written.What()) + written.Path();
  ScreenError(report, 14, 3, message);
  LogLine(report, message);
  FatalStop(report, kExitConfig);
}

}  // namespace quil
