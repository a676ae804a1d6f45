// Platform room: the DOS file services on host paths (see file_system.h):
// existence and directory entries, directory search, rename, erase, file
// dates, directories, same-file test, free space and the open-file limit.
// Every call resolves its path texts first (path_resolve.cpp); a path that
// does not resolve (unmapped drive) is "path not found" (3), as DOS says
// for a drive it cannot reach.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/file_system.h"
#include "platform/host_path.h"

namespace quil::platform {

namespace {

std::optional<struct stat> HostStat(const std::optional<std::string>& host) {
  struct stat st;
  if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
  return st;
}

}  // namespace

bool FileSystem::DirectoryExists(std::string_view path) const {
  std::optional<struct stat> st = HostStat(Resolve(path));
  return st && S_ISDIR(st->st_mode);
}

bool FileSystem::FileExists(std::string_view path) const {
  std::optional<struct stat> st = HostStat(Resolve(path));
  return st && S_ISREG(st->st_mode);
}

std::optional<FileInfo> FileSystem::Stat(std::string_view path) const {
  std::optional<struct stat> st = HostStat(Resolve(path));
  if (!st) return std::nullopt;
  return host::InfoFromStat(*st);
}

std::vector<DirEntry> FileSystem::Find(std::string_view directory,
                                       std::string_view pattern) const {
  std::vector<DirEntry> found;
  std::optional<std::string> dir = Resolve(directory);
  if (!dir) return found;
  DIR* d = opendir(dir->c_str());
  if (d == nullptr) return found;
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == ".." || !WildcardMatch(pattern, name)) continue;
    // Follows symlinks: a link to a regular file is found like the file.
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    found.push_back(DirEntry{std::string(name), host::Join(*dir, name), host::InfoFromStat(st)});
  }
  closedir(d);
  std::sort(found.begin(), found.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return found;
}

int FileSystem::Rename(std::string_view from, std::string_view to) const {
  std::optional<std::string> src = Resolve(from), dst = Resolve(to);
  if (!src || !dst) return kDosPathNotFound;
  // The target may resolve (case-blind) onto the source itself: nothing
  // to do, and the no-replace rename below would refuse it.
  if (*src == *dst) {
    return ::access(src->c_str(), F_OK) == 0 ? kDosOk : host::ErrorFor(ENOENT, *src);
  }
  // DOS never replaces an existing target; Linux rename() would, silently
  // destroying it. RENAME_NOREPLACE keeps the DOS answer (access denied)
  // without a window between a check and the rename.
  PrepareChange(*src);
  PrepareChange(*dst);
  if (renameat2(AT_FDCWD, src->c_str(), AT_FDCWD, dst->c_str(), RENAME_NOREPLACE) == 0) {
    NoteRemoved(*src);
    NoteAdded(*dst);
    return kDosOk;
  }
  int err = errno;
  if (err == EINVAL) {
    // File systems without RENAME_NOREPLACE (some network ones): check,
    // then rename.
    if (::access(dst->c_str(), F_OK) == 0) return kDosAccessDenied;
    if (::rename(src->c_str(), dst->c_str()) == 0) {
      NoteRemoved(*src);
      NoteAdded(*dst);
      return kDosOk;
    }
    err = errno;
  }
  if (err == EEXIST) return kDosAccessDenied;
  return host::ErrorFor(err, ::access(src->c_str(), F_OK) == 0 ? *dst : *src);
}

int FileSystem::Erase(std::string_view path) const {
  std::optional<std::string> target = Resolve(path);
  if (!target) return kDosPathNotFound;
  struct stat st;
  if (lstat(target->c_str(), &st) != 0) return host::ErrorFor(errno, *target);
  // DOS erases files only, and refuses read-only ones.
  if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
  if (!S_ISLNK(st.st_mode) && host::IsReadOnlyMode(st.st_mode)) return kDosAccessDenied;
  PrepareChange(*target);
  if (unlink(target->c_str()) != 0) return host::ErrorFor(errno, *target);
  NoteRemoved(*target);
  return kDosOk;
}

int FileSystem::SetDosTime(std::string_view path, std::uint32_t dosTime) const {
  std::optional<std::string> target = Resolve(path);
  if (!target) return kDosPathNotFound;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // DOS files have no access time to set
  times[1].tv_sec = static_cast<time_t>(UnixTimeOfDos(dosTime));
  times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, target->c_str(), times, 0) != 0) {
    return host::ErrorFor(errno, *target);
  }
  return kDosOk;
}

int FileSystem::MakeDirectory(std::string_view path) const {
  std::optional<std::string> target = Resolve(path);
  if (!target) return kDosPathNotFound;
  PrepareChange(*target);
  if (mkdir(target->c_str(), 0777) == 0) {
    NoteAdded(*target);
    return kDosOk;
  }
  // DOS answers "access denied" for a directory that already exists.
  if (errno == EEXIST) return kDosAccessDenied;
  return host::ErrorFor(errno, *target);
}

bool FileSystem::SameFile(std::string_view a, std::string_view b) const {
  std::optional<struct stat> sa = HostStat(Resolve(a)), sb = HostStat(Resolve(b));
  return sa && sb && sa->st_dev == sb->st_dev && sa->st_ino == sb->st_ino;
}

std::optional<std::uint64_t> FileSystem::FreeSpace(std::string_view directory) const {
  std::optional<std::string> dir = Resolve(directory);
  struct statvfs vfs;
  if (!dir || statvfs(dir->c_str(), &vfs) != 0) return std::nullopt;
  // f_bavail, not f_bfree: the blocks kept for root are not ours to use.
  return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

void RaiseOpenFileLimit(int count) {
  struct rlimit lim;
  if (count <= 0 || getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  rlim_t want = static_cast<rlim_t>(count);
  if (lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur >= want) return;
  // An unprivileged process may go up to the hard limit and no further.
  if (lim.rlim_max != RLIM_INFINITY && want > lim.rlim_max) want = lim.rlim_max;
  lim.rlim_cur = want;
  setrlimit(RLIMIT_NOFILE, &lim);
}

}  // namespace quil::platform
