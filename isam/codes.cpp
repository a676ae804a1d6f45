// Indexed file engine room: failure kinds (see codes.h).
#include "isam/codes.h"

namespace quil::isam {

int FailureKindOf(std::uint16_t code) {
  if (code == kOk) return 0;
  if (code == kCreatePathNotFound || code == kFileNotFound || IsNotFoundCode(code) ||
      code == kNotThere) {
    return 1;
  }
  switch (code) {
    case kDriveNotReady:
    case kNetworkBusy:
    case kWriteLockFailed:
    case kReadLockFailed:
    case kLockBusy:
    case kSharedOpenDosFailure:
    case kSharedDosFailure:
    case kTemporaryLockFailed:
      return 2;
    default:
      break;
  }
  if (code >= kFirstRolledBack && code <= kLastRolledBack) return 3;
  return 4;
}

}  // namespace quil::isam
