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

}  // namespace quil
