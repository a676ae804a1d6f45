// A stored netmail message (*.MSG), as mail tossers leave the netmail for
// this system in a directory of their own: one message per file, named by
// its number ("1.MSG", "17.msg").
//
// Header, 190 bytes, numbers 16-bit little-endian:
//     0  36  sender name       zero-terminated (a full field may lack the zero)
//    36  36  recipient name    zero-terminated
//    72  72  subject           zero-terminated
//   144  20  date and time     "07 Mar 92  12:34:56" and a zero byte
//   164   2  times read
//   166   2  destination node
//   168   2  origin node
//   170   2  cost
//   172   2  origin net
//   174   2  destination net
//   176   8  not read          some tossers write the zones and points
//                              here, others (hpt) the dates written and
//                              arrived: the bytes cannot tell which
//   184   2  reply to
//   186   2  attribute         0x0001 private, 0x0002 crash, 0x0004 received,
//                              0x0008 sent, 0x0010 file attached,
//                              0x0080 kill/sent, 0x0100 local, ...
//   188   2  next reply
// Text: from byte 190 up to the first zero byte (or the file's end). Lines
// end in CR; an LF after it, and the soft return 0x8D, are no line ends of
// their own. A line starting with ^A (0x01) is a kludge:
//   ^A "INTL <dest z:n/f> <orig z:n/f>"   the zones (and nodes) of both ends
//   ^A "FMPT <p>" / ^A "TOPT <p>"         the origin's / destination's point
//   ^A "MSGID: <address> <serial>"        the message's identity
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address/fido_address.h"

namespace quil {

inline constexpr std::size_t kStoredMessageHeaderSize = 190;
inline constexpr std::size_t kStoredAttributeOffset = 186;
inline constexpr std::uint16_t kStoredAttrReceived = 0x0004;

struct StoredMessage {
  std::string from;     // sender name
  std::string to;       // recipient name
  std::string subject;
  std::uint16_t attribute = 0;
  FidoAddress origin;       // from the header, INTL and FMPT
  FidoAddress destination;  // from the header, INTL and TOPT
  std::string msgid;        // the MSGID kludge's value, or empty
  std::vector<std::string> lines;   // text lines, kludges left out
};

// The message `bytes` hold; nothing when they are shorter than a header.
// The zones come from INTL (else `ownZone`), the points from FMPT and
// TOPT (else none).
[[nodiscard]] std::optional<StoredMessage> ParseStoredMessage(std::string_view bytes, std::uint16_t ownZone);

// `bytes` with the received bit set in the attribute: how a message that
// is kept is told from a new one. `bytes` hold at least a header.
[[nodiscard]] std::string MarkedReceived(std::string_view bytes);

// Whether `name` is a stored message's name: digits, ".MSG" in any case.
[[nodiscard]] bool IsStoredMessageName(std::string_view name);

}  // namespace quil
