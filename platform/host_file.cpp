// A whole file at a host path: see host_file.h.
#include "platform/host_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quil::platform {

namespace {

Status WriteAll(int fd, const std::string& hostPath, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      return SystemFailure("write", error, hostPath);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return SystemFailure("close", errno, hostPath);
  return {};
}

}  // namespace

Status WriteHostFile(const std::string& hostPath, std::string_view bytes) {
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return SystemFailure("create", errno, hostPath);
  return WriteAll(fd, hostPath, bytes);
}

Status ReplaceHostFile(const std::string& hostPath, std::string_view bytes) {
  const std::string fresh = hostPath + ".new";
  if (::unlink(fresh.c_str()) != 0 && errno != ENOENT) return SystemFailure("create", errno, fresh);
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return SystemFailure("create", errno, fresh);
  Status written = WriteAll(fd, fresh, bytes);
  if (written.ok() && ::rename(fresh.c_str(), hostPath.c_str()) != 0) written = SystemFailure("rename", errno, hostPath);
  if (!written.ok()) ::unlink(fresh.c_str());
  return written;
}

}  // namespace quil::platform
