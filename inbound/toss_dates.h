// Tossing room: which of two copies of a file is the newer.
//
// A received file replaces a copy of the same name only when it is newer.
// The DOS date parts are compared as calendar dates (year, month, day);
// only when they are equal are the times compared (hours, minutes,
// seconds). Both come from the files' directory entries.
#pragma once

#include <cstdint>

namespace quil {

enum class CopyAge {
  kReceivedNewer,  // later date, or the same date and a later time
  kOlderDate,      // the received file has the earlier date
  kOlderTime,      // same date, the received file has the earlier time
  kIdentical,      // same date and time
};

CopyAge CompareCopies(std::uint32_t receivedDosTime, std::uint32_t existingDosTime);

}  // namespace quil
