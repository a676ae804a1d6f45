// The node number: see node_number.h.
#include "wildcat/node_number.h"

#include <string>

#include "text/strings.h"

namespace quil {

std::uint8_t NodeNumberFrom(const platform::Environment& env, const MakeWildRecord& makeWild) {
  std::string value = env.GetOr("WCNODEID");
  if (value.empty()) return kDefaultNodeNumber;
  while (!value.empty() && value.back() == ' ') value.pop_back();
  unsigned long long number = 0;
  // Any length of digits is a number; only its low eight bits count.
  if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos) {
    for (char c : value) number = number * 10 + static_cast<unsigned>(c - '0');
    return static_cast<std::uint8_t>(number & 0xFF);
  }
  return makeWild.NodeNumber();
}

}  // namespace quil
