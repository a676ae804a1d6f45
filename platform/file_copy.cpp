// Platform room: copying a file with its date and attributes (see
// FileSystem::CopyFile in file_system.h). Reads the source, writes the
// copy, and erases a copy it has begun when anything fails, so a half copy
// is never left to look like a good one.
//
// The steps, each reported as the CopyStep that fails:
//   open the source, read its date and attributes (fstat)
//   create the copy: the target itself, or a hidden temporary beside it
//     (".quil-<pid>-<name>") with CopyOptions::throughTemporary
//   copy the contents, set the date, then the read-only attribute
//   sync and close the copy
//   rename the temporary over the target (throughTemporary only)
//   sync the target's directory
// Through a temporary, the target is replaced by one rename, so it always
// holds either its old contents or the whole copy; a stop of the machine
// before that leaves at most the temporary, whose name no reader takes for
// the target.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/host_path.h"
#include "platform/process.h"

namespace quil::platform {

namespace {

CopyResult Failed(int error, CopyStep step) { return CopyResult{error, step}; }

CopyResult CopyContents(File& in, File& out, std::size_t bufferSize) {
  std::vector<char> buf(bufferSize);
  for (;;) {
    std::size_t got = 0;
    if (int rc = in.Read(buf.data(), buf.size(), got); rc != kDosOk) return Failed(rc, CopyStep::kRead);
    if (got == 0) return {};
    if (int rc = out.Write(buf.data(), got); rc != kDosOk) return Failed(rc, CopyStep::kWrite);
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

// Everything from the contents to the closed, durable copy.
CopyResult WriteCopy(File& in, const struct stat& src, File& out, std::size_t bufferSize) {
  CopyResult r = CopyContents(in, out, bufferSize);
  if (r.error != kDosOk) return r;
  if (int rc = CopyDateAndAttributes(src, out); rc != kDosOk) return Failed(rc, CopyStep::kSetDate);
  if (int rc = out.Sync(); rc != kDosOk) return Failed(rc, CopyStep::kSync);
  if (int rc = out.Close(); rc != kDosOk) return Failed(rc, CopyStep::kClose);
  return {};
}

// Hidden, and particular to this process, so two runs never share one.
std::string TemporaryBeside(const std::string& hostTarget) {
  return host::Join(host::Parent(hostTarget),
                    ".quil-" + std::to_string(CurrentProcessId()) + "-" + host::BaseName(hostTarget));
}

// A target that is there already is replaced only as DOS replaces a file
// it creates: never a directory, never a read-only file.
int MayReplace(const std::string& hostTarget) {
  struct stat st;
  if (::stat(hostTarget.c_str(), &st) != 0) return kDosOk;
  if (S_ISDIR(st.st_mode) || host::IsReadOnlyMode(st.st_mode)) return kDosAccessDenied;
  return kDosOk;
}

// Renames the finished temporary over the target, replacing it.
int Place(const FileSystem& fs, const std::string& temporary, const std::string& target) {
  fs.PrepareChange(temporary);
  fs.PrepareChange(target);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return host::ErrorFor(errno, target);
  fs.NoteRemoved(temporary);
  fs.NoteAdded(target);
  return kDosOk;
}

}  // namespace

int FileSystem::CopyFile(std::string_view from, std::string_view to) const {
  return CopyFile(from, to, CopyOptions{}).error;
}

CopyResult FileSystem::CopyFile(std::string_view from, std::string_view to,
                                const CopyOptions& options) const {
  assert(options.bufferSize > 0);
  File in;
  if (int rc = in.Open(*this, from, OpenMode::kRead); rc != kDosOk) return Failed(rc, CopyStep::kOpenSource);
  struct stat src;
  if (fstat(in.Descriptor(), &src) != 0) return Failed(DosErrorFromErrno(errno), CopyStep::kReadDate);
  // Creating the destination empties it; when it is the source itself
  // that would destroy the file being copied.
  if (SameFile(from, to)) return Failed(kDosAccessDenied, CopyStep::kCreate);
  std::optional<std::string> target = Resolve(to);
  if (!target) return Failed(kDosPathNotFound, CopyStep::kCreate);
  std::string writePath = *target;
  if (options.throughTemporary) {
    if (int rc = MayReplace(*target); rc != kDosOk) return Failed(rc, CopyStep::kCreate);
    writePath = TemporaryBeside(*target);
  }

  File out;
  if (int rc = out.Create(*this, writePath); rc != kDosOk) return Failed(rc, CopyStep::kCreate);
  // The path as created: the target may have been found in another case.
  writePath = out.HostPath();
  CopyResult r = WriteCopy(in, src, out, options.bufferSize);
  if (r.error == kDosOk && options.throughTemporary) {
    if (int rc = Place(*this, writePath, *target); rc != kDosOk) r = Failed(rc, CopyStep::kPlace);
    else writePath = *target;
  }
  if (r.error == kDosOk) {
    if (int rc = host::SyncDirectory(host::Parent(writePath)); rc != kDosOk)
      r = Failed(rc, CopyStep::kSyncDirectory);
  }
  if (r.error != kDosOk) {
    if (out.IsOpen()) static_cast<void>(out.Close());  // the failure told is the one above
    host::RemoveUnfinished(*this, writePath);
    return r;
  }
  // A read-only copy is no longer the writable file its create made.
  if (host::IsReadOnlyMode(src.st_mode)) NoteAdded(writePath);
  // The source was only read: closing it cannot lose anything.
  static_cast<void>(in.Close());
  return {};
}

}  // namespace quil::platform
