// Tossing room: the full form of a directory text.
//
// Tossing gives the directories it places files in as full paths, for the
// forwarding that follows and for the log: a DOS path upper-cased (it
// carries its drive letter; one without keeps its form, there being no
// current drive here), a host path with its case, made absolute from the
// working directory when relative. A trailing separator is added when the
// text lacks one, so names can be appended.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace quil {

std::string FullDirectoryText(const platform::FileSystem& fs, std::string_view directory);

}  // namespace quil
