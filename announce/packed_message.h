// Announcements room: the packed message inside a packet, and the rules
// for the texts that go into it.
//
// Packed message (all 16-bit numbers little-endian unsigned):
//   offset size field
//        0    2 message type       2
//        2    2 origin node
//        4    2 destination node
//        6    2 origin net
//        8    2 destination net
//       10    2 attribute          0
//       12    2 cost               0
//       14   20 date and time      "dd nnn yy  hh:mm:ss", zero-filled
//       34    . recipient, sender, subject: each zero-terminated
//        .    . text, zero-terminated
// Readers of the format expect recipient and sender of at most 35
// characters and a subject of at most 71; a tosser refuses the whole packet
// otherwise, so longer texts are cut.
#pragma once

#include <string>
#include <string_view>

#include "announce/packet.h"
#include "run/run.h"

namespace quil {

inline constexpr std::size_t kPackedMessageHeaderSize = 34;
inline constexpr std::size_t kMaxNameLength = 35;
inline constexpr std::size_t kMaxSubjectLength = 71;

// A text made fit for a zero-terminated message: every control character
// (codes 0 to 31) becomes a blank. Texts from received control files would
// otherwise end the message early with a NUL (letting the rest be read as a
// further message) or add lines and kludges with CR, LF or ^A.
std::string MessageSafe(std::string_view text);

// "dd nnn yy  hh:mm:ss" of `t` and one zero byte: the 20-byte field.
std::string MessageDateField(const DateTime& t);

// The 34-byte header, dated now, from `origin` to `destination` (their
// net and node; zones and points go in the packet header and kludges).
[[nodiscard]] platform::Status WritePackedMessageHeader(Reporter& report, const platform::FileSystem& fs,
                                                        const platform::Clock& clock, Packet& packet,
                                                        const FidoAddress& origin, const FidoAddress& destination);

// Recipient, sender and subject, each made safe, cut to its limit and
// followed by a zero byte; each written as one block.
[[nodiscard]] platform::Status WriteMessageNames(Reporter& report, const platform::FileSystem& fs, Packet& packet,
                                                 std::string_view recipient, std::string_view sender,
                                                 std::string_view subject);

}  // namespace quil
