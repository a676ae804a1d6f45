// BBS system files room: the node number QUIL works as.
//
// The BBS runs several nodes on one file database; each identifies itself
// to the engine's locking by its node number. QUIL takes its number from
// WCNODEID: absent or empty gives 99; a decimal number (trailing blanks
// removed) gives its low eight bits, so 300 is node 44; anything else keeps
// the byte at offset 794 of MAKEWILD.DAT.
#pragma once

#include <cstdint>

#include "platform/environment.h"
#include "wildcat/make_wild.h"

namespace quil {

inline constexpr std::uint8_t kDefaultNodeNumber = 99;

std::uint8_t NodeNumberFrom(const platform::Environment& env, const MakeWildRecord& makeWild);

}  // namespace quil
