// Whether a link's flow file (or the queue file kept for it) already lists
// a file: a run killed after an entry was appended, and before the journal
// noted it, must not have the next run queue the file to that link again.
#pragma once

#include <functional>
#include <string_view>

#include "formats/forward_table.h"
#include "run/run.h"

namespace quil {

// True when the flow file `target` is queued through holds a line whose
// path (without a leading "#", "^" or "~") `sends` takes, or the queue file
// holds an entry for that flow file that does.
[[nodiscard]] bool FlowListsFile(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                                 const ForwardTarget& target, const std::function<bool(std::string_view path)>& sends);

// The same in FIDO mode: true when MAIL holds a message of this program's
// to `target` whose subject begins with a path `sends` takes (a run killed
// between an attach message and its journal note).
[[nodiscard]] bool AttachListsFile(const platform::FileSystem& fs, const Configuration& config,
                                   const ForwardTarget& target,
                                   const std::function<bool(std::string_view path)>& sends);

}  // namespace quil
