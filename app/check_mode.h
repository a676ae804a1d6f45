// quil --check: the configuration check of a node's set-up.
//
// Reads QUIL.CFG, MAKEWILD.DAT and FILEAREA.DAT and opens ALLFILES
// read-only; writes nothing (no log line either). Every problem is one
// line on standard output, "FILE:LINE: message: the line as written" (the
// BBS's files give "FILE:record N:"); exit 0 when there is none, 1
// otherwise.
#pragma once

#include "run/run.h"

namespace quil {

[[nodiscard]] int RunCheckMode(Run& run);

}  // namespace quil
