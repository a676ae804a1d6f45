// FidoNet addresses: see fido_address.h.
#include "address/fido_address.h"

#include <cassert>

namespace quil {
namespace {

// 65535 has five digits. The limit also keeps value in Number at 99999 or less, so its sum cannot
// overflow before the range check, and it refuses padded numbers such as "000001".
constexpr std::size_t kMaxDigits = 5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsDomainChar(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-' ||
         c == '_';
}

// A number of 1 to 5 digits and at most 65535; nothing else in `text`.
std::optional<std::uint16_t> Number(std::string_view text) {
  if (text.empty() || text.size() > kMaxDigits) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool ValidDomain(std::string_view domain) {
  if (domain.empty() || domain.size() > kMaxDomainLength) return false;
  for (char c : domain)
    if (!IsDomainChar(c)) return false;
  return true;
}

}  // namespace

// A point of 0 is dropped, so "1:2/3.0" read by ParseAddress is written as "1:2/3".
std::string FidoAddress::Text() const {
  std::string out = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
  if (point != 0) out += "." + std::to_string(point);
  return out;
}

// Zone 0 is refused because ParseAddress takes a default zone of 0 to mean that there is none.
std::optional<std::uint16_t> ParseZone(std::string_view text) {
  std::optional<std::uint16_t> zone = Number(text);
  if (!zone || *zone == 0) return std::nullopt;
  return zone;
}

std::optional<FidoAddress> ParseAddress(std::string_view text, std::uint16_t defaultZone) {
  FidoAddress out;
  std::size_t at = text.find('@');
  if (at != std::string_view::npos) {
    if (!ValidDomain(text.substr(at + 1))) return std::nullopt;
    out.domain = std::string(text.substr(at + 1));
    text = text.substr(0, at);
  }

  std::size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    // Once there is a colon the default zone is out of play: ":2/3" has an empty zone and is
    // refused, not completed.
    std::optional<std::uint16_t> zone = ParseZone(text.substr(0, colon));
    if (!zone) return std::nullopt;
    out.zone = *zone;
    text = text.substr(colon + 1);
  } else {
    if (defaultZone == 0) return std::nullopt;
    out.zone = defaultZone;
  }

  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::optional<std::uint16_t> net = Number(text.substr(0, slash));
  text = text.substr(slash + 1);

  // The node runs to the point's dot; a second dot makes the point no
  // number, so "1:2/3.4.5" is refused.
  std::size_t dot = text.find('.');
  // With no dot, substr takes all that is left as the node.
  std::optional<std::uint16_t> node = Number(text.substr(0, dot));
  // Starts as a present 0, so that a missing point passes the check below while a malformed one,
  // as in "1:2/3.", empties it and fails.
  std::optional<std::uint16_t> point = std::uint16_t{0};
  if (dot != std::string_view::npos) point = Number(text.substr(dot + 1));
  if (!net || !node || !point) return std::nullopt;

  out.net = *net;
  out.node = *node;
  out.point = *point;
  assert(out.zone != 0);
  return out;
}

std::optional<std::string> AddressText(std::string_view text, std::uint16_t defaultZone) {
  std::optional<FidoAddress> address = ParseAddress(text, defaultZone);
  if (!address) return std::nullopt;
  return address->Text();
}

bool SameAddress(std::string_view a, std::string_view b, std::uint16_t defaultZone) {
  std::optional<FidoAddress> left = ParseAddress(a, defaultZone);
  std::optional<FidoAddress> right = ParseAddress(b, defaultZone);
  // Both must be present before the comparison: two empty optionals would compare equal, and
  // dereferencing an empty one is undefined.
  return left && right && *left == *right;
}

}  // namespace quil
