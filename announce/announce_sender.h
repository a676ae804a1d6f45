// Announcements room: who an announcement comes from.
//
// The packet and its message come from the own main address, or from AKA
// n when the announced file's area has a node line for the own main
// address whose flags name that AKA ("A" + hex digit n) and AKA n is set:
// the sysop links the area to the own node the way the mail processor
// knows it, and the message must come from an address it has a password
// for. The destination is always the own main address. Only the origin
// fields of the packet header and the message change with POSTFROMORIGIN:
// they are then the announced file's Origin, as before that keyword
// existed. Kludges, SEEN-BY, PATH and the Origin line always name the own
// sender address.
#pragma once

#include "address/fido_address.h"
#include "announce/announce_record.h"
#include "run/run.h"

namespace quil {

struct AnnounceSender {
  FidoAddress own;          // main address or the area's AKA
  FidoAddress headerOrigin; // packet and message origin fields
  FidoAddress destination;  // the own main address
};

[[nodiscard]] AnnounceSender SenderOf(const Configuration& config, const NodeLinkList& nodeLinks,
                                      const AnnounceRecord& record);

}  // namespace quil
