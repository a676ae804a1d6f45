// Indexed file engine room: failure kinds (see codes.h).
#include "isam/codes.h"

namespace quil::isam {

int FailureKindOf(std::uint16_t code) {
  if (code == 0) return 0;
  if (code == kCreatePathNotFound || code == kFileNotFound || (code >= 10200 && code <= 10299) ||
      code == 10410) {
    return 1;
  }
  switch (code) {
    case kDriveNotReady:
    case 10305:
    case kWriteLockFailed:
    case kReadLockFailed:
    case 10335:
    case kSharedOpenDosFailure:
    case kSharedDosFailure:
    case kTemporaryLockFailed:
      return 2;
    default:
      break;
  }
  if (code >= 10001 && code <= 10009) return 3;
  return 4;
}

}  // namespace quil::isam
