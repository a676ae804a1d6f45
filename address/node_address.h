// Outbound room: the numbers of a FidoNet address, for the mailer's files.
//
// Everywhere else addresses are texts compared as texts. Only the outbound
// attach needs numbers: flow-file names are net and node in hexadecimal,
// stored messages carry net and node as 16-bit fields, and a target in
// another zone gets its own outbound directory and an INTL line. An address
// is zone:net/node; the zone may be missing (the own zone then). Each part
// is a decimal number of 0 to 65535. Anything else (a point address, a
// word) has no numbers, and the caller says so instead of queuing the file
// under a made-up name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>


namespace quil {

struct NodeNumbers {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;

  // "zone:net/node" in decimal.
  std::string Text() const;
  friend bool operator==(const NodeNumbers&, const NodeNumbers&) = default;
};

// The numbers of a target address; `origZone` stands in for a missing zone.
std::optional<NodeNumbers> AddressNumbers(std::string_view address, std::string_view origZone);
// The own main address, from ORIGZONE and NETNODE.
std::optional<NodeNumbers> OwnNumbers(std::string_view origZone, std::string_view netNode);

}  // namespace quil
