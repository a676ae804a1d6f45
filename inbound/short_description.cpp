// The short description: see short_description.h.
#include "inbound/short_description.h"

namespace quil {

std::string MakeShortDescription(std::string_view description) {
  if (description.size() <= 60) return std::string(description);
  // Positions below count from 1, as the rule is stated.
  if (description[60] == ' ' || description[59] == ' ') return std::string(description.substr(0, 60));
  for (std::size_t pos = 59; pos >= 2; --pos)
    if (description[pos - 1] == ' ') return std::string(description.substr(0, pos));
  return std::string(description.substr(0, 60));
}

}  // namespace quil
