// Address syntax: see address_text.h.
#include "address/address_text.h"

namespace quil {
namespace {

// Takes a decimal number of 0 to 65535 off the front of `text`.
bool TakeNumber(std::string_view& text) {
  std::size_t n = 0;
  unsigned long value = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
    value = value * 10 + static_cast<unsigned long>(text[n] - '0');
    // Checked after each digit, so value never passes 655359 and a long run of digits cannot
    // overflow: "65536" fails at its last digit. Leading zeros are not counted against a number.
    if (value > 65535) return false;
    ++n;
  }
  if (n == 0) return false;
  text.remove_prefix(n);
  return true;
}

bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

bool IsDomain(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool IsAddressText(std::string_view text) {
  std::size_t at = text.find('@');
  std::string_view domain = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
  // Without an '@', at is npos and substr keeps the whole text.
  std::string_view rest = text.substr(0, at);
  if (at != std::string_view::npos && !IsDomain(domain)) return false;
  const bool zoned = rest.find(':') != std::string_view::npos;
  if (!zoned && at != std::string_view::npos) return false;  // a domain needs the zone
  // Each Take call moves rest past what it accepted, so the order of the calls is the grammar
  // itself.
  if (zoned && !(TakeNumber(rest) && TakeChar(rest, ':'))) return false;
  if (!(TakeNumber(rest) && TakeChar(rest, '/') && TakeNumber(rest))) return false;
  if (TakeChar(rest, '.') && !TakeNumber(rest)) return false;
  // Leftovers refuse the text: "2/3.4.5" gets as far as ".5" and fails here.
  return rest.empty();
}

}  // namespace quil
