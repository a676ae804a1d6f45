// Platform room: an open host file with DOS results (see file.h). Opens
// go through FileSystem::Resolve, so every file the program opens is found
// case-blind and through the drive map. Locks are open-file-description
// locks: they belong to this open file, not to the process, so two File
// objects conflict with each other just as two stations do.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos_error.h"
#include "platform/file_system.h"
#include "platform/host_path.h"

namespace quil::platform {

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), hostPath_(std::move(other.hostPath_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    hostPath_ = std::move(other.hostPath_);
  }
  return *this;
}

int File::OpenHost(const FileSystem& fs, std::string_view path, int flags) {
  // Opening again lets go of the file open before; a writer that cares
  // how its close went calls Close() itself first.
  if (fd_ >= 0) static_cast<void>(Close());
  int fd = -1;
  std::string hostPath;
  if (int rc = host::OpenCaseBlind(fs, path, flags, 0666, fd, hostPath); rc != kDosOk) return rc;
  fd_ = fd;
  hostPath_ = std::move(hostPath);
  return kDosOk;
}

int File::Open(const FileSystem& fs, std::string_view path, OpenMode mode) {
  int flags = mode == OpenMode::kRead ? O_RDONLY : mode == OpenMode::kWrite ? O_WRONLY : O_RDWR;
  return OpenHost(fs, path, flags);
}

int File::Create(const FileSystem& fs, std::string_view path) {
  return OpenHost(fs, path, O_RDWR | O_CREAT | O_TRUNC);
}

int File::CreateNew(const FileSystem& fs, std::string_view path) {
  return OpenHost(fs, path, O_RDWR | O_CREAT | O_EXCL);
}

int File::OpenAppend(const FileSystem& fs, std::string_view path, bool create) {
  return OpenHost(fs, path, O_WRONLY | O_APPEND | (create ? O_CREAT : 0));
}

int File::Read(void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  auto* p = static_cast<char*>(buffer);
  while (got < n) {
    ssize_t r = ::read(fd_, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return DosErrorFromErrno(errno);
    if (r == 0) break;  // end of file
    got += static_cast<std::size_t>(r);
  }
  return kDosOk;
}

int File::ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  auto* p = static_cast<char*>(buffer);
  while (got < n) {
    ssize_t r = ::pread(fd_, p + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return DosErrorFromErrno(errno);
    if (r == 0) break;  // end of file
    got += static_cast<std::size_t>(r);
  }
  return kDosOk;
}

// A write that stops short without an error is a full disk, which DOS
// reported as a short write; both that and ENOSPC come back as 29.
int File::Write(const void* buffer, std::size_t n) {
  if (fd_ < 0) return kDosInvalidHandle;
  auto* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd_, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return DosErrorFromErrno(errno);
    if (w == 0) return kDosWriteFault;
    done += static_cast<std::size_t>(w);
  }
  return kDosOk;
}

int File::WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) {
  if (fd_ < 0) return kDosInvalidHandle;
  auto* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return DosErrorFromErrno(errno);
    if (w == 0) return kDosWriteFault;
    done += static_cast<std::size_t>(w);
  }
  return kDosOk;
}

int File::Seek(std::uint64_t offset) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

int File::Size(std::uint64_t& size) {
  size = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
  size = static_cast<std::uint64_t>(st.st_size);
  return kDosOk;
}

int File::Truncate(std::uint64_t size) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

int File::Sync() {
  if (fd_ < 0) return kDosInvalidHandle;
  if (::fsync(fd_) != 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

int File::Close() {
  if (fd_ < 0) return kDosInvalidHandle;
  // The descriptor is gone after close() whatever it returns; retrying
  // could close a descriptor opened since by someone else.
  int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? kDosOk : DosErrorFromErrno(errno);
}

namespace host {

namespace {

bool RunsPrivileged() {
  static const bool privileged = ::geteuid() == 0;
  return privileged;
}

// DOS opens files only, and refuses to write a read-only one. Without
// privilege the kernel refuses such a write itself; a privileged user's
// open is checked here, so the attribute holds for root too.
int CheckExisting(const ResolvedName& name, int flags) {
  if (name.kind == EntryKind::kDirectory) return kDosAccessDenied;
  bool writing = (flags & O_ACCMODE) != O_RDONLY;
  if (!writing || (flags & O_EXCL) || name.own || !RunsPrivileged()) return kDosOk;
  struct stat st;
  if (::stat(name.hostPath.c_str(), &st) != 0) return kDosOk;  // the open tells
  if (S_ISDIR(st.st_mode) || IsReadOnlyMode(st.st_mode)) return kDosAccessDenied;
  return kDosOk;
}

int OpenError(int err, const std::string& hostPath) {
  // EINVAL from open() is a bad access mode: DOS's "invalid access".
  return err == EINVAL ? kDosInvalidAccess : ErrorFor(err, hostPath);
}

}  // namespace

// A name not known to exist is made with an exclusive create, so that the
// program knows it made it (and the kept entries learn of it) without a
// look before or after. Such a create can succeed beside a spelling in
// another case that another program made meanwhile: the kept entries tell
// (NoteCreated), and the new file is taken away again; the open then goes
// to the other spelling, or reports "exists" when it had to be new.
int OpenCaseBlind(const FileSystem& fs, std::string_view path, int flags, mode_t mode, int& fd,
                  std::string& hostPath) {
  fd = -1;
  // A file that must be new is looked up in the kept entries as they
  // stand: the read after its create tells of a spelling made meanwhile.
  const bool mustBeNew = (flags & O_CREAT) && (flags & O_EXCL);
  for (int attempt = 0;; ++attempt) {
    std::optional<ResolvedName> name = mustBeNew ? fs.ResolveNewName(path) : fs.ResolveName(path);
    if (!name) return kDosPathNotFound;
    const bool retry = attempt < 2;
    if (name->exists) {
      if (int rc = CheckExisting(*name, flags); rc != kDosOk) return rc;
    }
    const bool make = (flags & O_CREAT) && !name->exists;
    if (make) fs.PrepareChange(name->hostPath);
    int opened = ::open(name->hostPath.c_str(), flags | (make ? O_EXCL : 0) | O_CLOEXEC, mode);
    if (opened < 0) {
      int err = errno;
      // Made by someone else since it was looked up, or gone since: look
      // again.
      if (retry && ((err == EEXIST && !(flags & O_EXCL)) || (err == ENOENT && name->exists))) {
        fs.NoteMissing(name->hostPath);
        continue;
      }
      if (err == EEXIST) fs.NoteFound(name->hostPath);
      return OpenError(err, name->hostPath);
    }
    if (make && !fs.NoteCreated(name->hostPath)) {
      ::close(opened);
      if (::unlink(name->hostPath.c_str()) == 0) fs.NoteRemoved(name->hostPath);
      if (flags & O_EXCL) return kDosFileExists;
      if (retry) continue;
      return kDosAccessDenied;
    }
    // Only a name of unknown kind can still be a directory opened for
    // reading (writing one fails in open()).
    if (!make && name->kind != EntryKind::kFile && (flags & O_ACCMODE) == O_RDONLY) {
      struct stat st;
      if (::fstat(opened, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(opened);
        return kDosAccessDenied;
      }
    }
    fd = opened;
    hostPath = std::move(name->hostPath);
    return kDosOk;
  }
}

}  // namespace host

namespace {

int SetLock(int fd, short type, std::uint64_t offset, std::uint64_t length) {
  if (fd < 0) return kDosInvalidHandle;
  // A zero length would mean "to the end of the file, however it grows"
  // to the host; a DOS lock of no bytes locks nothing.
  if (length == 0) return kDosOk;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required for OFD locks
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return kDosOk;
  // Someone else holds a conflicting lock: the DOS lock violation.
  if (errno == EAGAIN || errno == EACCES) return kDosLockViolation;
  return DosErrorFromErrno(errno);
}

}  // namespace

int File::LockRegion(std::uint64_t offset, std::uint64_t length, bool exclusive) {
  return SetLock(fd_, exclusive ? F_WRLCK : F_RDLCK, offset, length);
}

int File::UnlockRegion(std::uint64_t offset, std::uint64_t length) {
  return SetLock(fd_, F_UNLCK, offset, length);
}

int ReadWholeFile(const FileSystem& fs, std::string_view path, std::string& contents) {
  contents.clear();
  File f;
  if (int rc = f.Open(fs, path, OpenMode::kRead); rc != kDosOk) return rc;
  std::uint64_t size = 0;
  if (int rc = f.Size(size); rc != kDosOk) return rc;
  contents.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  if (int rc = f.Read(contents.data(), contents.size(), got); rc != kDosOk) return rc;
  contents.resize(got);
  // The file may have grown since its size was taken; read the rest too.
  char buf[4096];
  do {
    if (int rc = f.Read(buf, sizeof buf, got); rc != kDosOk) return rc;
    contents.append(buf, got);
  } while (got == sizeof buf);
  return f.Close();
}

}  // namespace quil::platform
