// Node flag letters and the zone rule: see configuration.h.
#include "run/configuration.h"

namespace quil {

std::string ApplyZoneRule(std::string_view address, std::string_view origZone) {
  if (address.find(':') != std::string_view::npos) return std::string(address);
  std::string out(origZone);
  out.push_back(':');
  out.append(address);
  return out;
}

bool FlagAccepts(std::string_view flags) { return flags.find('*') != std::string_view::npos; }
bool FlagPassive(std::string_view flags) { return flags.find('&') != std::string_view::npos; }
bool FlagNoControlFile(std::string_view flags) { return flags.find('T') != std::string_view::npos; }

// Only the first F counts, and not when it is the digit of an A flag.
bool FlagWantsFle(std::string_view flags) {
  std::size_t f = flags.find('F');
  if (f == std::string_view::npos) return false;
  return f == 0 || flags[f - 1] != 'A';
}

int FlagAkaNumber(std::string_view flags) {
  std::size_t a = flags.find('A');
  if (a == std::string_view::npos || a + 1 >= flags.size()) return 0;
  char d = flags[a + 1];
  if (d >= '1' && d <= '9') return d - '0';
  if (d >= 'A' && d <= 'F') return d - 'A' + 10;
  return 0;
}

}  // namespace quil
