// A control file that could not be written ends the run.
//
// The writers (formats/control_file.h) return the failure with the control
// file's name as its path; the forwarder and the hatch stop through this:
// "Unable to create <name> - aborting.  IOResult = n" in the
// ActivityWindow (and so in the log and on standard error), code 2.
#pragma once

#include "platform/status.h"
#include "run/reporter.h"

namespace quil {

void ControlFileWrittenOrStop(Reporter& report, const platform::Status& written);

}  // namespace quil
