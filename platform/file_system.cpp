// Platform room: the DOS file services on host paths (see file_system.h):
// existence and directory entries, directory stamps, directory search,
// erase, file dates, directories, same-file test, free space and the
// open-file limit. Renames and links are in file_rename.cpp, copies in
// file_copy.cpp, directory syncs in directory_sync.cpp.
// Every call resolves its path texts first (path_resolve.cpp); a path that
// does not resolve (unmapped drive) is "path not found" (3), as DOS says
// for a drive it cannot reach.
#include <dirent.h>
#include <fcntl.h>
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

// stat() of a path text. A name the lookup knows to be missing is not
// asked for; one it gave as existing but that is gone is looked up once
// more (another program may have put another spelling in its place).
std::optional<struct stat> StatName(const FileSystem& fs, std::string_view path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::optional<ResolvedName> name = fs.ResolveName(path);
    if (!name || (name->known && !name->exists)) return std::nullopt;
    struct stat st;
    if (::stat(name->hostPath.c_str(), &st) == 0) return st;
    if (errno != ENOENT || !name->exists) return std::nullopt;
    fs.NoteMissing(name->hostPath);
  }
  return std::nullopt;
}

// The entries of a host directory of one kind (S_IFREG, S_IFDIR) whose
// names match `pattern`, sorted by name. Follows symlinks: a link is
// listed as what it leads to.
// The entries of `dir` of the given kind whose names `accept` takes; only
// those are looked at (one stat each).
template <typename Accept>
std::vector<DirEntry> ListHost(const std::optional<std::string>& dir, const Accept& accept, mode_t kind) {
  std::vector<DirEntry> found;
  if (!dir) return found;
  DIR* d = opendir(dir->c_str());
  if (d == nullptr) return found;
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == ".." || !accept(name)) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, 0) != 0 || (st.st_mode & S_IFMT) != kind) continue;
    // The entry's own type, where the directory tells it; else a look.
    bool link = e->d_type == DT_LNK;
    if (e->d_type == DT_UNKNOWN) {
      struct stat own;
      link = fstatat(dirfd(d), e->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
    }
    found.push_back(DirEntry{std::string(name), host::Join(*dir, name), host::InfoFromStat(st), link});
  }
  closedir(d);
  std::sort(found.begin(), found.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return found;
}

}  // namespace

// A kept name may have been taken away by another program since: these
// answers come from the host itself.
bool FileSystem::DirectoryExists(std::string_view path) const {
  std::optional<struct stat> st = StatName(*this, path);
  return st && S_ISDIR(st->st_mode);
}

bool FileSystem::FileExists(std::string_view path) const {
  std::optional<struct stat> st = StatName(*this, path);
  return st && S_ISREG(st->st_mode);
}

std::optional<FileInfo> FileSystem::Stat(std::string_view path) const {
  std::optional<struct stat> st = StatName(*this, path);
  if (!st) return std::nullopt;
  return host::InfoFromStat(*st);
}

std::optional<FileInfo> FileSystem::StatAsSpelled(std::string_view hostPath) const {
  struct stat st;
  if (::stat(std::string(hostPath).c_str(), &st) != 0) return std::nullopt;
  return host::InfoFromStat(st);
}

std::optional<DirectoryStamp> FileSystem::StampOfDirectory(std::string_view directory) const {
  std::optional<struct stat> st = HostStat(Resolve(directory));
  if (!st || !S_ISDIR(st->st_mode)) return std::nullopt;
  DirectoryStamp stamp;
  stamp.device = static_cast<std::uint64_t>(st->st_dev);
  stamp.inode = static_cast<std::uint64_t>(st->st_ino);
  stamp.mtimeSeconds = static_cast<std::int64_t>(st->st_mtim.tv_sec);
  stamp.mtimeNanoseconds = static_cast<std::int64_t>(st->st_mtim.tv_nsec);
  return stamp;
}

std::vector<DirEntry> FileSystem::Find(std::string_view directory,
                                       std::string_view pattern) const {
  return ListHost(Resolve(directory), [pattern](std::string_view name) { return WildcardMatch(pattern, name); },
                  S_IFREG);
}

std::vector<DirEntry> FileSystem::FindNamed(std::string_view directory,
                                            const std::function<bool(std::string_view)>& accept) const {
  return ListHost(Resolve(directory), accept, S_IFREG);
}

std::vector<DirEntry> FileSystem::FindDirectories(std::string_view directory) const {
  return ListHost(Resolve(directory), [](std::string_view) { return true; }, S_IFDIR);
}

std::vector<DirEntry> FileSystem::FindDirectoriesNamed(std::string_view directory,
                                                       const std::function<bool(std::string_view)>& accept) const {
  return ListHost(Resolve(directory), accept, S_IFDIR);
}

Status FileSystem::Erase(std::string_view path) const {
  std::optional<ResolvedName> name = ResolveName(path);
  if (!name) return Status::Failed("erase", kDosPathNotFound, 0, path);
  const std::string* target = &name->hostPath;
  // DOS erases files only, and refuses read-only ones. A writable file
  // this program made needs no look.
  if (!name->own) {
    struct stat st;
    if (lstat(target->c_str(), &st) != 0) return host::FailureFor("erase", errno, *target);
    if (S_ISDIR(st.st_mode)) return Status::Failed("erase", kDosAccessDenied, 0, *target);
    if (!S_ISLNK(st.st_mode) && host::IsReadOnlyMode(st.st_mode))
      return Status::Failed("erase", kDosAccessDenied, 0, *target);
  }
  PrepareChange(*target);
  if (unlink(target->c_str()) != 0) return host::FailureFor("erase", errno, *target);
  NoteRemoved(*target);
  return {};
}

Status FileSystem::SetDosTime(std::string_view path, std::uint32_t dosTime) const {
  std::optional<std::string> target = Resolve(path);
  if (!target) return Status::Failed("set date", kDosPathNotFound, 0, path);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // DOS files have no access time to set
  times[1].tv_sec = static_cast<time_t>(UnixTimeOfDos(dosTime));
  times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, target->c_str(), times, 0) != 0) {
    return host::FailureFor("set date", errno, *target);
  }
  return {};
}

Status FileSystem::MakeDirectory(std::string_view path) const {
  std::optional<std::string> target = Resolve(path);
  if (!target) return Status::Failed("make directory", kDosPathNotFound, 0, path);
  PrepareChange(*target);
  if (mkdir(target->c_str(), 0777) == 0) {
    NoteAdded(*target);
    return {};
  }
  // DOS answers "access denied" for a directory that already exists.
  if (errno == EEXIST) return Status::Failed("make directory", kDosAccessDenied, EEXIST, *target);
  return host::FailureFor("make directory", errno, *target);
}

Status FileSystem::MakeDirectoryAsSpelled(const std::string& hostPath) const {
  PrepareChange(hostPath);
  if (mkdir(hostPath.c_str(), 0777) == 0) {
    NoteAdded(hostPath);
    return {};
  }
  if (errno == EEXIST) return Status::Failed("make directory", kDosAccessDenied, EEXIST, hostPath);
  return host::FailureFor("make directory", errno, hostPath);
}

Status FileSystem::RemoveDirectory(std::string_view path) const {
  std::optional<std::string> target = Resolve(path);
  if (!target) return Status::Failed("remove directory", kDosPathNotFound, 0, path);
  PrepareChange(*target);
  if (rmdir(target->c_str()) == 0) {
    NoteRemoved(*target);
    return {};
  }
  if (errno == ENOTEMPTY || errno == EEXIST) return Status::Failed("remove directory", kDosAccessDenied, errno, *target);
  return host::FailureFor("remove directory", errno, *target);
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
