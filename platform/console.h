// The process's standard streams, for the messages a batch caller reads
// (usage, version, the configuration check, errors mirrored from the
// screen). The screen itself is drawn through screen/.
#pragma once

#include <string_view>

namespace quil::platform {

// Writes the text as it is (the caller supplies the line ends).
void WriteStandardOutput(std::string_view text);
void WriteStandardError(std::string_view text);

// Whether standard input and output are both a terminal, so that a screen
// that waits for keys can be shown.
[[nodiscard]] bool InteractiveTerminal();

}  // namespace quil::platform
