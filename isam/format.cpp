// Indexed file engine room: the page-size formula (see format.h).
#include "isam/format.h"

namespace quil::isam {

KeyLengthResult KeyLengthFromPageSize(std::uint32_t pageSize) {
  // The size is read as a signed 32-bit number, as the engine always has;
  // division truncates toward zero as DOS-era `div` did.
  std::int64_t p = static_cast<std::int32_t>(pageSize);
  std::int64_t f = (p * 10000 - 60000) / 62 - 90000;
  if (f % 10000 != 0) return {0, kPageSizeNotInFormula};
  std::int64_t length = f / 10000;
  if (length < 1 || length > kMaxKeyLength) return {0, kKeyLengthOutOfRange};
  return {static_cast<int>(length), kOk};
}

}  // namespace quil::isam
