// Inbound room: a free name for a control file that must be kept.
//
// A refused TIC is renamed to the extension BFF; an accepted TIC that
// cannot be erased is renamed away from the extension TIC so that it is
// not taken up again. When the wanted name is taken, the OLDFILES digit
// rule gives the next: the last character of the extension becomes a
// digit, then the last two, then all three (X.BFF, X.BF0 .. X.BF9,
// X.B10 .. X.B99, X.100 .. X.999). Existing files are never replaced.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace quil {

// `wanted` itself when nothing of that name exists, else the first free
// name of the digit rule; nothing when all of them are taken.
std::optional<std::string> FreeControlFileName(const platform::FileSystem& fs, std::string_view wanted);

}  // namespace quil
