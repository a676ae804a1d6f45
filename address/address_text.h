// Whether a text is a FidoNet address as QUIL.CFG may write one:
//
//   zone:net/node[.point][@domain]   or   net/node[.point]
//
// with every number decimal, 0 to 65535, and a domain of letters, digits,
// '-', '_' and '.'. For the configuration check; the rooms still hold
// addresses as texts.
#pragma once

#include <string_view>

namespace quil {

[[nodiscard]] bool IsAddressText(std::string_view text);

}  // namespace quil
