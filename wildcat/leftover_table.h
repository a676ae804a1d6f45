// ALLFILES marked in use by a run of this program that no longer exists.
//
// The run journal notes, with the process id, that a run has the table
// open, and notes the close. A later run whose open fails because the table
// is marked in use, while the journal names a process that is gone, knows
// the mark is its own leftover (a killed run) and not another program's.
#pragma once

#include <optional>
#include <string>

#include "run/run.h"
#include "wildcat/wildcat_state.h"

namespace quil {

// True when `holder` (the journal's note) names a process that has ended.
[[nodiscard]] bool IsOwnLeftover(std::optional<long> holder);

// Brings a table our own killed run left marked in use back into use, when
// that is safe (no other station holds a lock on it): in journal mode the
// engine's replay at open has already done it; otherwise the index is to be
// rebuilt. True when the table can be opened again.
//
// The index rebuild is the engine's (quildb rebuild); until it is part of
// this program the function logs the command to run and answers false.
[[nodiscard]] bool RecoverOwnLeftover(Run& run, WildcatState& wildcat, const std::string& base);

}  // namespace quil
