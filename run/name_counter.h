// The counters that names are made from: control files (TKnnnnnn.TIC) and
// packets (nnnnnnnn.PKT) take the digits of a counter that starts at the
// MS-DOS packed date and time of the first name of the run and counts one
// on for every further name, so names of one run never repeat and later
// runs start higher.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace quil {

// The next value of `counter` (0 until the first name of the run).
// Unsigned arithmetic: the counter may wrap past the sign bit, it must not
// overflow.
[[nodiscard]] inline std::int32_t NextNameCounter(std::int32_t& counter, const platform::Clock& clock) {
  if (counter == 0)
    counter = static_cast<std::int32_t>(clock.NowDos());
  else
    counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u);
  return counter;
}

}  // namespace quil
