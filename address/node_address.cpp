// The numbers of FidoNet addresses: see node_address.h.
#include "address/node_address.h"

#include "text/strings.h"

namespace quil {
namespace {

// Leaves out untouched on failure. The narrowing cast relies on the 0xFFFF limit handed to
// ParseDecimal.
bool Number16(std::string_view text, std::uint16_t& out) {
  unsigned long long value = 0;
  if (!ParseDecimal(text, value, 0xFFFF)) return false;
  out = static_cast<std::uint16_t>(value);
  return true;
}

// "net/node" into its two numbers.
bool NetNode(std::string_view text, NodeNumbers& out) {
  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  // The net may already be stored when the node fails, so a caller must drop out on false, as both
  // callers below do.
  return Number16(text.substr(0, slash), out.net) && Number16(text.substr(slash + 1), out.node);
}

}  // namespace

std::string NodeNumbers::Text() const {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
}

std::optional<NodeNumbers> AddressNumbers(std::string_view address, std::string_view origZone) {
  NodeNumbers out;
  std::size_t colon = address.find(':');
  // origZone serves only when there is no colon at all; ":2/3" hands Number16 an empty zone text
  // instead.
  std::string_view zone = colon == std::string_view::npos ? origZone : address.substr(0, colon);
  std::string_view rest = colon == std::string_view::npos ? address : address.substr(colon + 1);
  if (!Number16(zone, out.zone) || !NetNode(rest, out)) return std::nullopt;
  return out;
}

// netNode is not searched for a zone: everything before its first '/' is taken as the net text.
std::optional<NodeNumbers> OwnNumbers(std::string_view origZone, std::string_view netNode) {
  NodeNumbers out;
  if (!Number16(origZone, out.zone) || !NetNode(netNode, out))
    return std::nullopt;
  return out;
}

}  // namespace quil
