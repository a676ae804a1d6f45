// The words answered before a run starts: they take no run lock, read no
// QUIL.CFG (but --check) and write no log line.
//
//   --help, -h      the usage text on standard output, exit 0
//   --version, -V   the version line on standard output, exit 0
//   ?, -?, /?       the help screen; without a terminal its pages as
//                   plain text on standard output; exit 0
//   --check         the configuration check (check_mode.h), exit 0 or 1
//   a usage error   one line on standard error, exit 2
#pragma once

#include <optional>

#include "run/run.h"

namespace quil {

inline constexpr int kExitUsage = 2;

// The exit code when the command line is answered here; nothing when the
// run goes on.
[[nodiscard]] std::optional<int> AnswerEarlyWords(Run& run);

// The usage text of --help.
[[nodiscard]] std::string UsageText();

}  // namespace quil
