// Announcements room: the notice to the sysop about an AREA statement that
// lacks its WILDCAT! file area number.
//
// Called by the configuration reader while it reads QUIL.CFG, so it uses
// INMAIL, ORIGZONE and NETNODE as they stand at that line. Owns nothing but
// the packet it writes.
#pragma once

#include <string_view>

#include "announce/announce_record.h"
#include "announce/announce_state.h"
#include "run/run.h"

namespace quil {

// Creates, writes and closes one packet in INMAIL holding a netmail message
// to "Sysop" whose subject names `areaName` (upper case). A packet that
// cannot be created or written is returned (packet.h).
[[nodiscard]] platform::Status WriteAreaNumberNotice(Reporter& report, const platform::FileSystem& fs,
                                                     const platform::Clock& clock, const Configuration& config,
                                                     std::string_view tzText, AnnounceState& announce,
                                                     std::string_view areaName);

}  // namespace quil
