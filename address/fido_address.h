// FidoNet addresses: one value type, one parser, one written form.
//
//   text     := [zone ":"] net "/" node ["." point] ["@" domain]
//   zone     := 1..65535          (missing: the default zone, ORIGZONE)
//   net/node := 0..65535
//   point    := 0..65535          (".0", or no point, is the node itself)
//   domain   := 1..20 of A-Z a-z 0-9 "." "-" "_"
//
// Numbers are plain decimal digits, at most five of them; nothing else may
// stand between the parts (no blank, no sign, no second point). The domain
// is kept only as the text that was read: QUIL has no domain of its own, so
// two addresses are the same system when their four numbers are, and a
// written address never carries a domain.
//
// Written form (control files, packets, logs): the 4D text "z:n/f", or
// "z:n/f.p" for a point other than 0. It is what FidoNet software writes
// into TIC files and packets, and for every address that was already in
// that form it is the text that was read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quil {

inline constexpr std::size_t kMaxDomainLength = 20;

struct FidoAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  std::string domain;  // as read; never compared, never written

  bool IsPoint() const { return point != 0; }
  // The node this address is, or belongs to as a point.
  [[nodiscard]] FidoAddress Boss() const { return FidoAddress{zone, net, node, 0, {}}; }

  // "z:n/f" or "z:n/f.p".
  [[nodiscard]] std::string Text() const;

  // Same system: the four numbers; the domain does not count.
  friend bool operator==(const FidoAddress& a, const FidoAddress& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
  }
};

// The address `text` stands for; `defaultZone` (0: none) stands in for a
// missing zone. Nothing when the text is not an address by the grammar
// above, or has no zone and there is no default.
[[nodiscard]] std::optional<FidoAddress> ParseAddress(std::string_view text,
                                                      std::uint16_t defaultZone);

// A zone number as ORIGZONE gives it: 1..65535 in decimal; nothing else.
[[nodiscard]] std::optional<std::uint16_t> ParseZone(std::string_view text);

// The written form of `text` when it is an address, else nothing.
[[nodiscard]] std::optional<std::string> AddressText(std::string_view text,
                                                     std::uint16_t defaultZone);

// Whether two address texts name the same system. A text that is not an
// address is the same as nothing, not even as itself: a word in a seen-by
// list must never make a real system look as if it had the file.
[[nodiscard]] bool SameAddress(std::string_view a, std::string_view b, std::uint16_t defaultZone);

}  // namespace quil
