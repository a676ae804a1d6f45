// Moving files: see toss_move.h.
#include "inbound/toss_move.h"

#include <string>

namespace quil {
namespace {

// The BBS's status for the step of a copy that failed.
int StatusOf(platform::CopyStep step) {
  using platform::CopyStep;
  switch (step) {
    case CopyStep::kNone: return kCopied;
    case CopyStep::kOpenSource: return kCopySourceUnopenable;
    case CopyStep::kCreate: return kCopyDestinationUncreatable;
    case CopyStep::kRead: return kCopyReadError;
    case CopyStep::kWrite: return kCopyWriteError;
    case CopyStep::kReadDate: return kCopySourceTimeUnreadable;
    case CopyStep::kSetDate: return kCopyDestinationTimeUnset;
    // A copy that cannot be made durable is as good as one not written.
    case CopyStep::kSync: return kCopyWriteError;
    case CopyStep::kSyncDirectory: return kCopyWriteError;
    case CopyStep::kClose: return kCopyDestinationUnclosable;
    // The copy could not take the destination's name.
    case CopyStep::kPlace: return kCopyDestinationUncreatable;
  }
  return kCopyWriteError;
}

int Copy(const platform::FileSystem& fs, std::string_view from, std::string_view to,
         bool throughTemporary) {
  platform::CopyOptions options;
  options.bufferSize = kCopyBufferSize;
  options.throughTemporary = throughTemporary;
  return StatusOf(fs.CopyFile(from, to, options).failed);
}

}  // namespace

int CopyFileWithStatus(const platform::FileSystem& fs, std::string_view from, std::string_view to) {
  return Copy(fs, from, to, false);
}

MoveResult MoveFile(const platform::FileSystem& fs, std::string_view from, std::string_view to) {
  MoveResult result;
  if (fs.Rename(from, to) == 0) return result;
  if (!fs.FileExists(from)) {
    result.kind = MoveResult::kSourceMissing;
    return result;
  }

  // Another file system (or a destination in the way, which the copy
  // replaces): copied under a temporary name, then given its own.
  result.copyStatus = Copy(fs, from, to, true);
  if (result.copyStatus != kCopied) {
    result.kind = MoveResult::kCopyFailed;
    return result;
  }
  result.eraseError = fs.Erase(from);
  if (result.eraseError != 0) result.kind = MoveResult::kEraseFailed;
  return result;
}

}  // namespace quil
