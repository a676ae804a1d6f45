// The control file's stop: see control_file_stop.h.
#include "outbound/control_file_stop.h"

#include <string>

#include "run/fatal_stop.h"
#include "run/windows.h"

namespace quil {

void ControlFileWrittenOrStop(Reporter& report, const platform::Status& written) {
  if (written.ok()) return;
  ActivityError(report, 8, 3,
                "Unable to create " + written.Path() + " - aborting.  IOResult = " + std::to_string(written.Dos()));
  FatalStop(report, kExitControlFile);
}

}  // namespace quil
