// The configuration check's part for the BBS's files: MAKEWILD.DAT in the
// WILDCAT directory, FILEAREA.DAT beside it (every record whole, every
// area number of QUIL.CFG there, every area directory there and
// writable) and ALLFILES, opened read-only. Nothing is written.
#pragma once

#include "config/config_findings.h"
#include "platform/file_system.h"
#include "run/configuration.h"

namespace quil {

// Adds the problems found to `findings`; `config` is QUIL.CFG as read.
void CheckWildcatFiles(const platform::FileSystem& fs, const Configuration& config, Findings& findings);

}  // namespace quil
