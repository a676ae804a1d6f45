// Platform room: making a directory's entries durable (see
// FileSystem::SyncDirectory in file_system.h).
//
// fsync() of a file makes its data durable, not its name: a file made,
// renamed or taken away can still be lost with the directory entry when
// the machine stops before the directory itself is synced. The file layer
// opens files only, so the directory is opened here, read-only.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <unordered_map>

#include "platform/dos_error.h"
#include "platform/file_system.h"
#include "platform/host_path.h"

namespace quil::platform {

namespace host {

int SyncDirectory(const std::string& hostDirectory) {
  int fd = ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrorFor(errno, hostDirectory);
  int rc = kDosOk;
  if (::fsync(fd) != 0) {
    int err = errno;
    // Some file systems cannot sync a directory at all; what they keep of
    // it is as durable as they make it, and asking again cannot help.
    if (err != EINVAL && err != ENOTSUP && err != EOPNOTSUPP) rc = DosErrorFromErrno(err);
  }
  // The descriptor was opened read-only: closing it cannot lose anything.
  static_cast<void>(::close(fd));
  return rc;
}

}  // namespace host

int FileSystem::SyncFileSystemOf(std::string_view path) const {
  std::optional<std::string> host = Resolve(path);
  if (!host) return kDosPathNotFound;
  int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return host::ErrorFor(errno, *host);
  int rc = ::syncfs(fd) == 0 ? kDosOk : DosErrorFromErrno(errno);
  // Opened read-only: closing it cannot lose anything.
  static_cast<void>(::close(fd));
  return rc;
}

int FileSystem::SyncDirectory(std::string_view directory) const {
  std::optional<std::string> dir = Resolve(directory);
  if (!dir) return kDosPathNotFound;
  return host::SyncDirectory(*dir);
}

// A directory or file of each file system committed in this run, held open
// read-only: syncfs() commits the whole file system through any of them.
class SyncHandles {
 public:
  SyncHandles() = default;
  SyncHandles(const SyncHandles&) = delete;
  SyncHandles& operator=(const SyncHandles&) = delete;
  ~SyncHandles() {
    for (const auto& [device, fd] : fds_) static_cast<void>(::close(fd));
  }
  // The handle for `device`, opened on `hostPath` when there is none; -1
  // (errno set) when that open fails.
  int For(std::uint64_t device, const std::string& hostPath) {
    if (auto it = fds_.find(device); it != fds_.end()) return it->second;
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) fds_.emplace(device, fd);
    return fd;
  }

 private:
  std::unordered_map<std::uint64_t, int> fds_;
};

std::shared_ptr<SyncHandles> MakeSyncHandles() { return std::make_shared<SyncHandles>(); }

int FileSystem::SyncFileSystem(std::uint64_t device, std::string_view path) const {
  std::optional<std::string> host = Resolve(path);
  if (!host) return kDosPathNotFound;
  int fd = syncHandles_->For(device, *host);
  if (fd < 0) return host::ErrorFor(errno, *host);
  return ::syncfs(fd) == 0 ? kDosOk : DosErrorFromErrno(errno);
}

}  // namespace quil::platform
