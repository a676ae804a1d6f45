// The QUIL.CFG reader.
#pragma once

#include "app/run.h"

namespace quil {

// Reads QUIL.CFG from the working directory into run.config and
// run.nodeLinks, checking it as it goes; any error stops the run (exit code
// 7 when the file cannot be opened, 3 for everything else).
void ReadConfiguration(Run& run);

}  // namespace quil
