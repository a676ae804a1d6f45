// Platform room: copying a file with its date and attributes (see
// FileSystem::CopyFile in file_system.h). Reads the source, writes the
// destination, and erases a destination it has begun when anything fails,
// so a half copy is never left to look like a good one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/host_path.h"

namespace quil::platform {

namespace {

int CopyContents(File& in, File& out) {
  std::vector<char> buf(64 * 1024);
  for (;;) {
    std::size_t got = 0;
    if (int rc = in.Read(buf.data(), buf.size(), got); rc != kDosOk) return rc;
    if (got == 0) return kDosOk;
    if (int rc = out.Write(buf.data(), got); rc != kDosOk) return rc;
  }
}

// The source's modification time (to the nanosecond), then its read-only
// attribute: the order DOS applies them, since a read-only file's date
// could no longer be set.
int CopyDateAndAttributes(const struct stat& src, File& out) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = src.st_mtim;
  if (futimens(out.Descriptor(), times) != 0) return DosErrorFromErrno(errno);
  if (host::IsReadOnlyMode(src.st_mode)) {
    struct stat st;
    if (fstat(out.Descriptor(), &st) != 0) return DosErrorFromErrno(errno);
    if (fchmod(out.Descriptor(), st.st_mode & 07555) != 0) return DosErrorFromErrno(errno);
  }
  return kDosOk;
}

// Makes the new directory entry durable too; a directory that cannot be
// synced (some file systems refuse) leaves the file itself synced.
void SyncDirectory(const std::string& hostPath) {
  int fd = ::open(host::Parent(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int FileSystem::CopyFile(std::string_view from, std::string_view to) const {
  File in;
  if (int rc = in.Open(*this, from, OpenMode::kRead); rc != kDosOk) return rc;
  struct stat src;
  if (fstat(in.Descriptor(), &src) != 0) return DosErrorFromErrno(errno);
  // Creating the destination empties it; when it is the source itself
  // that would destroy the file being copied.
  if (SameFile(from, to)) return kDosAccessDenied;

  File out;
  if (int rc = out.Create(*this, to); rc != kDosOk) return rc;
  int rc = CopyContents(in, out);
  if (rc == kDosOk) rc = CopyDateAndAttributes(src, out);
  if (rc == kDosOk) rc = out.Sync();
  std::string outPath = out.HostPath();
  int closeRc = out.Close();
  if (rc == kDosOk) rc = closeRc;
  if (rc != kDosOk) {
    PrepareChange(outPath);
    if (::unlink(outPath.c_str()) == 0) NoteRemoved(outPath);
    return rc;
  }
  SyncDirectory(outPath);
  return in.Close();
}

}  // namespace quil::platform
