// The checks of a hatch asked for on the command line (-A, -F, -D).
//
// Either all three values are given or none. The file must lie in INFILES,
// the description file must exist and be readable, and a hatch password
// must be configured; every failure shows its message, sounds the tone,
// logs and stops the run with exit code 1 before anything is written. When
// the checks pass, HatchCommandLine is set and the description is the first
// 60 characters of the description file's first line.
#pragma once

#include "run/run.h"

namespace quil {

void CheckCommandLineHatch(Run& run);

// "No HATCHPASSWORD was entered in the QUIL.CFG file" on the screen (at
// `row`) and in the log, then exit code 1, when no hatch password is set.
void RequireHatchPassword(Reporter& report, const Configuration& config, int row);

}  // namespace quil
