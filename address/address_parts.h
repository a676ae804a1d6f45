// Announcements room: the numbers of a FidoNet address text, as packet and
// message headers need them.
//
// Addresses are held and compared as text everywhere else; only the binary
// headers of packets want numbers, so the split lives here.
#pragma once

#include <cstdint>
#include <string_view>

namespace quil {

struct AddressNumbers {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
};

// Splits "zone:net/node[.point]": the zone is the text before the first
// ':', the net the text after it (from the start when there is none) up to
// the '/', the node the text after the '/' up to a '.' or the end. Each part
// is read as the decimal number its leading digits make (0 when there are
// none), so a domain suffix such as "@fidonet" does not turn a node into 0.
AddressNumbers SplitAddress(std::string_view address);

// The own net and node from NETNODE, with ORIGZONE as the zone.
AddressNumbers OwnAddressNumbers(std::string_view origZone, std::string_view netNode);

}  // namespace quil
