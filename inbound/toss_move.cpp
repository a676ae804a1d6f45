// Moving files: see toss_move.h.
#include "inbound/toss_move.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "text/strings.h"

namespace quil {
namespace {

// Makes a directory's entries durable (a new name in it, or one gone).
// The file layer opens files only, so this one call goes to the host
// directly; a directory that cannot be synced leaves its files synced.
void SyncDirectory(const platform::FileSystem& fs, std::string_view directory) {
  std::optional<std::string> host = fs.Resolve(directory.empty() ? std::string_view(".") : directory);
  if (!host) return;
  int fd = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The name a copy is made under before it gets its own: hidden, and
// particular to this process, so two runs never share one.
std::string TemporaryNameFor(std::string_view to) {
  return JustDirectory(to) + ".quil-" + std::to_string(::getpid()) + "-" + JustFileName(to);
}

int CopyContents(platform::File& in, platform::File& out) {
  std::vector<char> buffer(kCopyBufferSize);
  for (;;) {
    std::size_t got = 0;
    if (in.Read(buffer.data(), buffer.size(), got) != 0) return kCopyReadError;
    if (got == 0) return kCopied;
    if (out.Write(buffer.data(), got) != 0) return kCopyWriteError;
  }
}

// Copies the open received file to `to` with the checked date and time,
// durable before success; a failure erases `to`.
int CopyReceivedWithStatus(const platform::FileSystem& fs, ReceivedFile& received, std::string_view to) {
  if (received.file.Rewind() != 0) return kCopyReadError;
  platform::File out;
  if (out.Create(fs, to) != 0) return kCopyDestinationUncreatable;
  std::vector<char> buffer(kCopyBufferSize);
  int status = kCopied;
  for (;;) {
    std::size_t got = 0;
    if (received.file.Read(buffer.data(), buffer.size(), got) != 0) {
      status = kCopyReadError;
      break;
    }
    if (got == 0) break;
    if (out.Write(buffer.data(), got) != 0) {
      status = kCopyWriteError;
      break;
    }
  }
  if (status == kCopied && fs.SetDosTime(to, received.checked.dosTime) != 0) status = kCopyDestinationTimeUnset;
  if (status == kCopied && out.Sync() != 0) status = kCopyWriteError;
  int closed = out.Close();
  if (status == kCopied && closed != 0) status = kCopyDestinationUnclosable;
  if (status != kCopied) fs.Erase(to);
  return status;
}

bool OpenFileAsChecked(const ReceivedFile& received) {
  std::optional<platform::FileInfo> now = received.file.Info();
  return now && StillAsChecked(*now, received.checked);
}

bool PlacedIsChecked(const platform::FileSystem& fs, const ReceivedFile& received, std::string_view to) {
  std::optional<platform::FileInfo> placed = platform::StatNoFollow(fs, to);
  return placed && StillAsChecked(*placed, received.checked) && OpenFileAsChecked(received);
}

}  // namespace

int CopyFileWithStatus(const platform::FileSystem& fs, std::string_view from, std::string_view to) {
  platform::File in;
  if (in.Open(fs, from, platform::OpenMode::kRead) != 0) return kCopySourceUnopenable;
  platform::File out;
  if (out.Create(fs, to) != 0) return kCopyDestinationUncreatable;

  int status = CopyContents(in, out);
  if (status == kCopied) {
    auto source = fs.Stat(from);
    if (!source) status = kCopySourceTimeUnreadable;
    else if (fs.SetDosTime(to, source->dosTime) != 0) status = kCopyDestinationTimeUnset;
  }
  if (status == kCopied && out.Sync() != 0) status = kCopyWriteError;
  int closed = out.Close();
  if (status == kCopied && closed != 0) status = kCopyDestinationUnclosable;
  in.Close();
  if (status != kCopied) {
    fs.Erase(to);
    return status;
  }
  SyncDirectory(fs, JustDirectory(to));
  return kCopied;
}

MoveResult MoveFile(const platform::FileSystem& fs, std::string_view from, std::string_view to) {
  MoveResult result;
  if (fs.Rename(from, to) == 0) return result;
  if (!fs.FileExists(from)) {
    result.kind = MoveResult::kSourceMissing;
    return result;
  }

  // Another file system (or a destination in the way, which the copy
  // replaces): copy under a temporary name, then give it its own.
  const std::string temporary = TemporaryNameFor(to);
  result.copyStatus = CopyFileWithStatus(fs, from, temporary);
  if (result.copyStatus == kCopied) {
    if (fs.FileExists(to)) fs.Erase(to);
    if (fs.Rename(temporary, to) != 0) {
      fs.Erase(temporary);
      result.copyStatus = kCopyDestinationUncreatable;
    }
  }
  if (result.copyStatus != kCopied) {
    result.kind = MoveResult::kCopyFailed;
    return result;
  }
  SyncDirectory(fs, JustDirectory(to));

  result.eraseError = fs.Erase(from);
  if (result.eraseError != 0) result.kind = MoveResult::kEraseFailed;
  return result;
}

MoveResult MoveReceivedFile(const platform::FileSystem& fs, ReceivedFile& received, std::string_view from,
                            std::string_view to) {
  MoveResult result;
  if (!OpenFileAsChecked(received)) {
    result.kind = MoveResult::kChanged;
    return result;
  }
  if (fs.Rename(from, to) == 0) {
    if (PlacedIsChecked(fs, received, to)) return result;
    // Not the file checked: take it back, or at least out of the area.
    if (fs.Rename(to, from) != 0) fs.Erase(to);
    result.kind = MoveResult::kChanged;
    return result;
  }
  if (platform::KindOfName(fs, from) == platform::NameKind::kMissing) {
    result.kind = MoveResult::kSourceMissing;
    return result;
  }

  // Another file system (or a destination in the way, which the copy
  // replaces): copy through the open file under a temporary name, then
  // give it its own.
  const std::string temporary = TemporaryNameFor(to);
  result.copyStatus = CopyReceivedWithStatus(fs, received, temporary);
  if (result.copyStatus == kCopied && !OpenFileAsChecked(received)) {
    fs.Erase(temporary);
    result.kind = MoveResult::kChanged;
    return result;
  }
  if (result.copyStatus == kCopied) {
    if (fs.FileExists(to)) fs.Erase(to);
    if (fs.Rename(temporary, to) != 0) {
      fs.Erase(temporary);
      result.copyStatus = kCopyDestinationUncreatable;
    }
  }
  if (result.copyStatus != kCopied) {
    result.kind = MoveResult::kCopyFailed;
    return result;
  }
  SyncDirectory(fs, JustDirectory(to));

  // Only the file checked is erased: a name swapped meanwhile keeps its file.
  std::optional<platform::FileInfo> source = platform::StatNoFollow(fs, from);
  if (!source || source->device != received.checked.device || source->inode != received.checked.inode)
    return result;
  result.eraseError = fs.Erase(from);
  if (result.eraseError != 0) result.kind = MoveResult::kEraseFailed;
  return result;
}

}  // namespace quil
