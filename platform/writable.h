// Whether the program may create files in a directory, asked before a run
// needs it (the configuration check).
#pragma once

#include <string_view>

#include "platform/file_system.h"

namespace quil::platform {

// True when `directory` (a DOS or host path) resolves to an existing
// directory this process may create files in.
[[nodiscard]] bool DirectoryWritable(const FileSystem& fs, std::string_view directory);

}  // namespace quil::platform
