// Announcements room: see address_parts.h.
#include "address/address_parts.h"

namespace quil {
namespace {

// The number of the leading digits; values beyond 16 bits keep their low
// 16 bits, as a 16-bit header field would.
std::uint16_t LeadingNumber(std::string_view text) {
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = (value * 10 + static_cast<std::uint32_t>(c - '0')) & 0xFFFF;
  }
  return static_cast<std::uint16_t>(value);
}

// The text after `from` up to the first of `stops`, or the end.
std::string_view PartUpTo(std::string_view text, std::size_t from, std::string_view stops) {
  if (from > text.size()) return {};
  std::string_view rest = text.substr(from);
  return rest.substr(0, rest.find_first_of(stops));
}

}  // namespace

AddressNumbers SplitAddress(std::string_view address) {
  AddressNumbers numbers;
  std::size_t colon = address.find(':');
  std::size_t netStart = 0;
  if (colon != std::string_view::npos) {
    numbers.zone = LeadingNumber(address.substr(0, colon));
    netStart = colon + 1;
  }
  numbers.net = LeadingNumber(PartUpTo(address, netStart, "/"));
  std::size_t slash = address.find('/', netStart);
  if (slash != std::string_view::npos) numbers.node = LeadingNumber(PartUpTo(address, slash + 1, "."));
  return numbers;
}

AddressNumbers OwnAddressNumbers(std::string_view origZone, std::string_view netNode) {
  AddressNumbers numbers = SplitAddress(netNode);
  numbers.zone = LeadingNumber(origZone);
  return numbers;
}

}  // namespace quil
