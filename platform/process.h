// The processes of this host, as far as the program needs them: its own id,
// for the busy flags it writes, and whether the process a flag names still
// runs, so a flag left by a killed run can be told from a held one.
#pragma once

namespace quil::platform {

// The id of this process.
[[nodiscard]] int CurrentProcessId();

// True when a process with this id exists on this host (whoever owns it);
// false for ids that cannot name a process (0 and below).
[[nodiscard]] bool ProcessExists(long pid);

}  // namespace quil::platform
