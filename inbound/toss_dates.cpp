// Which copy is newer: see toss_dates.h.
#include "inbound/toss_dates.h"

namespace quil {

CopyAge CompareCopies(std::uint32_t receivedDosTime, std::uint32_t existingDosTime) {
  // The packed date (year - 1980, month, day from the top bit down) orders
  // as the calendar does; so does the packed time.
  const std::uint32_t receivedDate = receivedDosTime >> 16, existingDate = existingDosTime >> 16;
  const std::uint32_t receivedTime = receivedDosTime & 0xFFFF, existingTime = existingDosTime & 0xFFFF;
  if (receivedDate != existingDate)
    return receivedDate > existingDate ? CopyAge::kReceivedNewer : CopyAge::kOlderDate;
  if (receivedTime != existingTime)
    return receivedTime > existingTime ? CopyAge::kReceivedNewer : CopyAge::kOlderTime;
  return CopyAge::kIdentical;
}

}  // namespace quil
