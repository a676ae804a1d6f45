// Announcements room: the serial numbers of the MSGID kludge.
//
// A MSGID is the own address and a 32-bit serial; a tosser takes two
// messages with the same MSGID for one, so a serial must never come again,
// not in a later run and not after the clock was set back. The last serial
// used is kept in QUILMSID.DAT beside QUIL.LOG:
//
//     8 lower-case hex digits, CR LF
//
// The next serial is the larger of the last one + 1 and the clock's Unix
// seconds (so a lost file, on a clock that is right, still gives new
// serials). It is written before it is used, durably and never torn: first
// QUILMSID.NEW (written and synced), then QUILMSID.DAT (written and
// synced), then QUILMSID.NEW is removed. At any moment of a crash one of
// the two holds the latest serial, and the reader takes the larger.
// A serial file that cannot be written is returned as a packet that
// cannot be written is ("Unable to write " and the file's name), and ends
// the run the same way (code 3).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "run/run.h"

namespace quil {

inline constexpr const char* kMsgidSerialName = "QUILMSID.DAT";
inline constexpr const char* kMsgidSerialNewName = "QUILMSID.NEW";

// The serial a file's text holds: 1 to 8 hex digits, then a line end or
// nothing; nothing for any other text.
[[nodiscard]] std::optional<std::uint32_t> ParseMsgidSerial(std::string_view text);

// The next serial, recorded before it is given in `serial`.
[[nodiscard]] platform::Status NextMsgidSerial(const platform::FileSystem& fs, const platform::Clock& clock,
                                               std::uint32_t& serial);

}  // namespace quil
