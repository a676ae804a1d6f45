// Indexed file engine room: failure kinds (see codes.h).
#include "isam/codes.h"

namespace quil::isam {

FailureKind FailureKindOf(std::uint16_t code) {
  if (code == kOk) return FailureKind::kSuccess;
  // 9900, 9903 and 10410 lie outside the 10200..10299 range that IsNotFoundCode tests, so they are
  // named one by one.
  if (code == kCreatePathNotFound || code == kFileNotFound || IsNotFoundCode(code) ||
      code == kNotThere) {
    return FailureKind::kNotFound;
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
      return FailureKind::kBusy;
    default:
      break;
  }
  // The range also takes in numbers without a name: 10007 gives kRolledBack, while 10010 falls
  // through to kFailed.
  if (code >= kFirstRolledBack && code <= kLastRolledBack) return FailureKind::kRolledBack;
  return FailureKind::kFailed;
}

}  // namespace quil::isam
