// Tossing room: the name an older copy gets in OLDFILES.
//
// The copy keeps its name when OLDFILES has no file of that name. Else the
// extension is changed step by step while the name is taken: its third
// character becomes 0, 1, .. 9 (a shorter extension has the digit
// appended, and the next step works on that new extension): X.ZIP gives
// X.ZI0 .. X.ZI9; X.Z gives X.Z0, X.Z01 .. X.Z09. After those ten the last
// two and then all three characters of the name's own extension become the
// number: X.Z10 .. X.Z99, X.100 .. X.999. When even those are taken there
// is no free name, and the received file is refused rather than an old
// copy overwritten.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace quil {

// A free name for `fileName` in `directory` (a directory text ending in its
// separator); nothing when all of them are taken.
std::optional<std::string> FreeOldFilesName(const platform::FileSystem& fs, std::string_view directory,
                                            std::string_view fileName);

}  // namespace quil
