// Tossing room: a new version under an old name and time stamp.
//
// A copy of the received file's name in its area whose time stamp is the
// received file's (DOS stamps step by two seconds, so a quick rebuild often
// keeps it) is an equal copy only when its size and CRC are the received
// file's too. With another size or CRC the received file is a new version:
// it is tossed, and the copy goes to OLDFILES as an older one does.
#pragma once

#include <string_view>

#include "inbound/received_file.h"
#include "platform/file_system.h"

namespace quil {

// `receivedCrc` is the CrcText worked out for the received file, or empty
// when none was (it is then read here). The copy's CRC is read only when
// the sizes are equal.
[[nodiscard]] bool IsNewVersion(const platform::FileSystem& fs, ReceivedFile& received,
                                std::string_view receivedCrc, std::string_view copyPath,
                                const platform::FileInfo& copy);

}  // namespace quil
