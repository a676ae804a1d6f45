// The program run: start-up, the fixed order in which the rooms are called,
// and the orderly end. RunProgram is what main calls; it returns the exit
// code, whether the run ends normally or through a fatal stop.
#pragma once

#include "run/run.h"

namespace quil {

int RunProgram(Run& run);

}  // namespace quil
