// Platform room: new names for files (see file_system.h): the DOS rename,
// which never replaces, the no-replace rename that tells an existing
// target apart, the replacing rename of a file's new version, and hard
// links.
//
// Linux rename() replaces an existing target silently. RENAME_NOREPLACE
// refuses it without a window between a check and the rename. Some file
// systems (network ones) lack the flag and answer EINVAL; there a hard
// link does the same work, as link() never replaces either: link the new
// name, unlink the old. Only where neither exists is it a check, then a
// rename.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/file_system.h"
#include "platform/host_path.h"

namespace quil::platform {

namespace {

bool HostExists(const std::string& hostPath) { return ::access(hostPath.c_str(), F_OK) == 0; }

// The error of a failed rename or link, on the path it concerns: the
// source while it is missing, else the target.
int NameError(int err, const std::string& src, const std::string& dst) {
  return host::ErrorFor(err, HostExists(src) ? dst : src);
}

}  // namespace

namespace host {

int RenameByLink(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) == 0) return kDosOk;
    int err = errno;
    // The file has both names now. A rename that reports failure must
    // leave it under the old one only, or a caller that tries again under
    // another name would give one file two names (a stored message and
    // the temporary it was written as, say).
    // Should taking it back fail too, both names stay: the rename has
    // failed all the same, and the unlink's error says why.
    static_cast<void>(::unlink(to.c_str()));
    return host::ErrorFor(err, from);
  }
  if (errno == EEXIST) return kDosFileExists;
  // No hard links here either (or `from` is a directory).
  if (HostExists(to)) return kDosFileExists;
  if (::rename(from.c_str(), to.c_str()) == 0) return kDosOk;
  return NameError(errno, from, to);
}

}  // namespace host

namespace {

// A rename of `from` to `to` by `move` (host paths in, a DOS error out),
// with the case-blind memory told before and after. The target may resolve
// (case-blind) onto the source itself: nothing to do, and a no-replace
// rename would refuse it.
template <typename Move>
int RenameResolved(const FileSystem& fs, std::string_view from, std::string_view to, Move move) {
  std::optional<std::string> src = fs.Resolve(from), dst = fs.Resolve(to);
  if (!src || !dst) return kDosPathNotFound;
  if (*src == *dst) return HostExists(*src) ? kDosOk : host::ErrorFor(ENOENT, *src);
  fs.PrepareChange(*src);
  fs.PrepareChange(*dst);
  // A failed rename may still have moved the directories' times on (a link
  // taken back); the cache sees that and reads them again when needed.
  if (int rc = move(*src, *dst); rc != kDosOk) return rc;
  fs.NoteRemoved(*src);
  fs.NoteAdded(*dst);
  return kDosOk;
}

}  // namespace

int FileSystem::RenameNoReplace(std::string_view from, std::string_view to) const {
  return RenameResolved(*this, from, to, [](const std::string& src, const std::string& dst) -> int {
    if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return kDosOk;
    int err = errno;
    if (err == EEXIST) return kDosFileExists;
    return err == EINVAL ? host::RenameByLink(src, dst) : NameError(err, src, dst);
  });
}

int FileSystem::Rename(std::string_view from, std::string_view to) const {
  int rc = RenameNoReplace(from, to);
  // DOS answers "access denied" for a target that exists.
  return rc == kDosFileExists ? kDosAccessDenied : rc;
}

int FileSystem::Link(std::string_view from, std::string_view to) const {
  std::optional<std::string> src = Resolve(from), dst = Resolve(to);
  if (!src || !dst) return kDosPathNotFound;
  PrepareChange(*dst);
  if (::link(src->c_str(), dst->c_str()) != 0) {
    int err = errno;
    return err == EEXIST ? kDosFileExists : NameError(err, *src, *dst);
  }
  NoteAdded(*dst);
  return kDosOk;
}

int FileSystem::ReplaceWith(std::string_view fresh, std::string_view target) const {
  return RenameResolved(*this, fresh, target, [](const std::string& src, const std::string& dst) -> int {
    return ::rename(src.c_str(), dst.c_str()) == 0 ? kDosOk : NameError(errno, src, dst);
  });
}

}  // namespace quil::platform
