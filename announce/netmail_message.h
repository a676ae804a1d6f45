// Announcements room: a netmail message to another system, in a packet of
// its own in INMAIL, for the mail tosser to route to it (the area
// manager's replies).
//
// Packet header from the message's own sender address to the own main
// address, as every packet QUIL leaves for the tosser (packet.h). Packed
// message (packed_message.h) from `from` to `to` (net and node), attribute
// private (0x0001), then the text, every line ended by CR:
//   ^A "INTL <to z:n/f> <from z:n/f>"
//   ^A "FMPT <p>"              when `from` is a point
//   ^A "TOPT <p>"              when `to` is a point
//   the kludges of MessageKludges (MSGID with the next serial, PID, TZUTC,
//   CHRS)
//   ^A "REPLY: <msgid>"        when it answers a message that had a MSGID
//   the lines, each made safe (no control characters) and without blanks
//   at its end
//   CR "--- QUIL v3.51" CR, zero byte
// A packet or MSGID serial that cannot be written is returned (packet.h,
// msgid_serial.h); a packet begun is removed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "address/fido_address.h"
#include "announce/announce_state.h"
#include "run/run.h"

namespace quil {

struct NetmailMessage {
  std::string fromName;
  FidoAddress from;  // an own address
  std::string toName;
  FidoAddress to;
  std::string subject;
  std::string replyTo;  // the MSGID answered, or empty
  std::vector<std::string> lines;
};

// The text after the packed message's names: kludges, lines, tear line
// and the zero byte. `serial` is the MSGID serial.
[[nodiscard]] std::string NetmailText(const NetmailMessage& message, std::uint32_t serial,
                                      const platform::Clock& clock, std::string_view tzText);

// Writes `message` as one packet into INMAIL; `name` gets the packet's
// name.
[[nodiscard]] platform::Status WriteNetmailPacket(Reporter& report, const platform::FileSystem& fs,
                                                  const platform::Clock& clock, const Configuration& config,
                                                  std::string_view tzText, AnnounceState& announce,
                                                  const NetmailMessage& message, std::string& name);

}  // namespace quil
